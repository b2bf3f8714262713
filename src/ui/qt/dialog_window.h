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

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  DialogEvents& events;
  std::function<void()> resized;
};

}  // namespace tarnwick
