// The Qt window tests' fixture: scripted prompts and a main window with its folders and log.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "log/message_log.h"
#include "settings/settings_store.h"
#include "support/setting_values.h"
#include "support/temp_dir.h"
#include "ui/main_dialog.h"
#include "ui/qt/modal_prompts.h"
#include "ui/qt/qt_dialog_backend.h"

class QScrollBar;

namespace tarnwick::test {

// Modal prompts that answer at once: message texts are recorded, the file
// dialog gives a preset path or is cancelled, and a modal run hands the shown
// dialog to the test, which ends it.
class ScriptedPrompts final : public ModalPrompts {
 public:
  void MessageBox(QWidget* owner, const QString& title, const QString& text) override;
  bool OpenFileName(QWidget* owner, const QStringList& nameFilters, const QString& folder,
                    QString* path) override;
  int RunDialog(QDialog& dialog) override;

  QStringList messages;
  std::optional<QString> fileAnswer;  // none: the operator cancels
  QList<QStringList> fileFilters;
  QStringList fileFolders;
  std::function<void(QDialog&)> onDialog;
  int dialogRuns = 0;
};

// The folders that the window under test is given: one temporary folder for
// "settings.ini", "n64emu.gcm" and the loader, the same for the whole run.
SessionFolders TestFolders();
// A file in that folder.
std::string TestFile(const char* name);

// Writes "settings.ini" into that folder: the defaults with `values` over them.
bool WriteSettingsFile(const std::vector<std::pair<const char*, std::string>>& values);

// The usage banner as the pane shows it.
QString Banner();

// The main window as the program builds it, shown on the offscreen platform,
// with "settings.ini" from the test's folder.
class WindowUnderTest {
 public:
  WindowUnderTest();
  ~WindowUnderTest();

  QWidget* Widget(int32_t id) const { return backend.Control(id); }
  template <typename T>
  T* As(int32_t id) const {
    return qobject_cast<T*>(backend.Control(id));
  }
  QDialog* Window() const { return backend.Window(); }
  QString PaneText() const;
  // What the log shows after the banner.
  QString LogAfterBanner() const;
  // Lets the window's thread append what the worker has queued.
  void DrainLog();

  MessageLog log;
  SettingsStore settings;
  ScriptedPrompts prompts;
  QtDialogBackend backend{prompts};
  MainDialog dialog{backend, settings, log, TestFolders()};
  bool created = false;
};

// Clicks the upper or the lower arrow of a vertical scroll bar.
void ClickArrow(QScrollBar* bar, bool upper);

}  // namespace tarnwick::test
