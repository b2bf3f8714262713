#pragma once

#include <QDialog>

namespace tarnwick {

class DialogEvents;

// The top-level window of a dialog. Enter, Escape and the close request go
// to the dialog instead of ending the window: it decides whether to end.
class DialogWindow final : public QDialog {
 public:
  explicit DialogWindow(DialogEvents& events);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  DialogEvents& events;
};

}  // namespace tarnwick
