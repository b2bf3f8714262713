// The Qt backend's own modal prompts: message box, open-file dialog, a dialog's modal run.
#include "ui/qt/modal_prompts.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace tarnwick {

void QtModalPrompts::MessageBox(QWidget* owner, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, owner);
  box.exec();
}

bool QtModalPrompts::OpenFileName(QWidget* owner, const QStringList& nameFilters,
                                  const QString& folder, QString* path) {
  QFileDialog dialog(owner);
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
    dialog.setDirectory(folder);
  }
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // The chosen name need not exist yet.
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters(nameFilters);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return false;
  }
  *path = QDir::toNativeSeparators(QFileInfo(dialog.selectedFiles().first()).absoluteFilePath());
  return true;
}

int QtModalPrompts::RunDialog(QDialog& dialog) {
  return dialog.exec();
}

}  // namespace tarnwick
