// ModalPrompts: the Qt backend's modal parts, which tests replace with prompts that answer at once.
#pragma once

#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

namespace tarnwick {

// The modal parts of the Qt backend: message boxes, the open-file dialog and
// the modal run of a dialog window. Tests put in their own, which answer at
// once, so that no test waits on a modal window.
class ModalPrompts {
 public:
  virtual ~ModalPrompts() = default;

  // Shows `text` with an OK button; returns once it is answered.
  virtual void MessageBox(QWidget* owner, const QString& title, const QString& text) = 0;
  // Asks for a file to open, starting in `folder` (Qt's choice when empty);
  // true with its full path when confirmed.
  virtual bool OpenFileName(QWidget* owner, const QStringList& nameFilters, const QString& folder,
                            QString* path) = 0;
  // Shows `dialog` and returns its result once it has ended.
  virtual int RunDialog(QDialog& dialog) = 0;
};

// The real ones: QMessageBox, QFileDialog and QDialog::exec.
class QtModalPrompts final : public ModalPrompts {
 public:
  void MessageBox(QWidget* owner, const QString& title, const QString& text) override;
  bool OpenFileName(QWidget* owner, const QStringList& nameFilters, const QString& folder,
                    QString* path) override;
  int RunDialog(QDialog& dialog) override;
};

}  // namespace tarnwick
