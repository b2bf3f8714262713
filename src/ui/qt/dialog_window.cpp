// The Qt dialog's top-level window: Enter, Escape and close go to the dialog; resizes lay out.
#include "ui/qt/dialog_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QResizeEvent>

#include "ui/dialog_backend.h"

namespace tarnwick {

DialogWindow::DialogWindow(DialogEvents& dialogEvents) : events(dialogEvents) {}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
  const bool plain =
      event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
  if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    // A focused button answers Enter itself; otherwise the default button
    // does, and without one the dialog gets its OK command.
    if (auto* focused = qobject_cast<QPushButton*>(focusWidget());
        focused != nullptr && focused->isEnabled()) {
      focused->click();
      return;
    }
    for (QPushButton* button : findChildren<QPushButton*>()) {
      if (button->isDefault() && button->isVisible() && button->isEnabled()) {
        button->click();
        return;
      }
    }
    events.Clicked(kIdOk);
    return;
  }
  if (plain && event->key() == Qt::Key_Escape) {
    events.Clicked(kIdCancel);
    return;
  }
  QDialog::keyPressEvent(event);
}

void DialogWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (resized) {
    resized();
  }
}

void DialogWindow::closeEvent(QCloseEvent* event) {
  // The window goes only when the dialog ends itself.
  event->ignore();
  events.CloseRequested();
}

}  // namespace tarnwick
