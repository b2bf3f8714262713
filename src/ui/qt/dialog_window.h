// DialogWindow: the Qt top-level window of a dialog, which leaves ending to the dialog.
#pragma once

#include <QDialog>
#include <functional>
#include <utility>

namespace tarnwick {

class DialogEvents;

// The top-level window of a dialog. Enter, Escape and the close request go
// to the dialog instead of ending the window: it decides whether to end.
class DialogWindow final : public QDialog {
 public:
  explicit DialogWindow(DialogEvents& events);

  // Runs after every change of the window's size, to place its controls.
  void SetResizeHandler(std::function<void()> handler) { resized = std::move(handler); }
  // From now on, local files dragged anywhere over the window, its edits
  // included, are taken and told as one FilesDropped per drop; other drags
  // (text onto an edit) stay the controls' own.
  void TakeFileDrops();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // The controls' drags of files, before the controls see them.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Takes a drag or drop event that carries local files; false for others.
  bool TakeFileEvent(QEvent* event);

  DialogEvents& events;
  std::function<void()> resized;
  bool takesFiles = false;
};

}  // namespace tarnwick
