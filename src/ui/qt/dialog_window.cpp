// The Qt dialog's top-level window: Enter, Escape and close go to the dialog; resizes lay out.
#include "ui/qt/dialog_window.h"

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QResizeEvent>
#include <QUrl>
#include <string>
#include <vector>

#include "ui/dialog_backend.h"

namespace tarnwick {
namespace {

// The local files that a drag carries, as native paths in UTF-8; none when
// it carries anything that is not a local file.
std::vector<std::string> LocalFiles(const QMimeData* data) {
  std::vector<std::string> paths;
  if (data == nullptr || !data->hasUrls()) {
    return paths;
  }
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) {
      return {};
    }
    paths.push_back(QDir::toNativeSeparators(url.toLocalFile()).toUtf8().toStdString());
  }
  return paths;
}

}  // namespace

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

void DialogWindow::TakeFileDrops() {
  takesFiles = true;
  setAcceptDrops(true);
  // The edits (and the log's viewport) take drops of their own, and would
  // paste a file's name as text: files are looked at before they are.
  for (QWidget* child : findChildren<QWidget*>()) {
    child->installEventFilter(this);
  }
}

bool DialogWindow::TakeFileEvent(QEvent* event) {
  if (!takesFiles) {
    return false;
  }
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (LocalFiles(drag->mimeData()).empty()) {
        return false;
      }
      drag->setDropAction(Qt::CopyAction);
      drag->accept();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const std::vector<std::string> paths = LocalFiles(drop->mimeData());
      if (paths.empty()) {
        return false;
      }
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      events.FilesDropped(paths);
      return true;
    }
    default:
      return false;
  }
}

void DialogWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!TakeFileEvent(event)) {
    QDialog::dragEnterEvent(event);
  }
}

void DialogWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (!TakeFileEvent(event)) {
    QDialog::dragMoveEvent(event);
  }
}

void DialogWindow::dropEvent(QDropEvent* event) {
  if (!TakeFileEvent(event)) {
    QDialog::dropEvent(event);
  }
}

bool DialogWindow::eventFilter(QObject* watched, QEvent* event) {
  return TakeFileEvent(event) || QDialog::eventFilter(watched, event);
}

void DialogWindow::closeEvent(QCloseEvent* event) {
  // The window goes only when the dialog ends itself.
  event->ignore();
  events.CloseRequested();
}

}  // namespace tarnwick
