// The Qt window tests' fixture: prompts that answer at once and a main window under test.
#include "window_fixture.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

namespace tarnwick::test {

// Runs the Qt main window without an operator. ScriptedPrompts notes what it is asked and answers
// from members that the test presets, and WindowUnderTest creates and shows the dialog over those
// prompts. Settings written by WriteSettingsFile land in the same temporary folder that
// TestFolders hands to the dialog. PaneText and LogAfterBanner read the log pane back as plain
// text.
void ScriptedPrompts::MessageBox(QWidget* /*owner*/, const QString& /*title*/,
                                 const QString& text) {
  messages << text;
}

bool ScriptedPrompts::OpenFileName(QWidget* /*owner*/, const QStringList& nameFilters,
                                   const QString& folder, QString* path) {
  fileFilters << nameFilters;
  fileFolders << folder;
  if (!fileAnswer) {
    return false;
  }
  *path = *fileAnswer;
  return true;
}

int ScriptedPrompts::RunDialog(QDialog& dialog) {
  ++dialogRuns;
  dialog.show();
  // The callback acts on the shown dialog directly, without a nested event loop.
  if (onDialog) {
    onDialog(dialog);
  }
  // A dialog the test left open is ended, so that nothing waits on it.
  if (dialog.isVisible()) {
    // -1 is neither QDialog::Rejected (0) nor QDialog::Accepted (1), so a forced end can be told
    // from an answer.
    dialog.done(-1);
  }
  return dialog.result();
}

namespace {

const TempDir& TestFolder() {
  // Built on first use and kept until the process ends, so all callers see one folder.
  static const TempDir folder;
  return folder;
}

}  // namespace

SessionFolders TestFolders() {
  const std::string folder = TestFolder().Folder();
  return {folder, folder, folder};
}

std::string TestFile(const char* name) {
  return TestFolder().File(name);
}

bool WriteSettingsFile(const std::vector<std::pair<const char*, std::string>>& values) {
  SettingsStore store;
  AddDefaultSettings(store);
  for (const auto& [name, value] : values) {
    store.Set(name, value.c_str());
  }
  return store.Save(TestFile("settings.ini").c_str());
}

QString Banner() {
  return QStringLiteral(
      "1) Select the Nintendo 64 rom to run\n"
      "2) Click on 'Run Rom' to Start Server and then Send Loader\n\n");
}

WindowUnderTest::WindowUnderTest() {
  created = dialog.Create();
  if (created) {
    backend.ShowWindow();
    QApplication::setActiveWindow(backend.Window());
    QApplication::processEvents();
  }
}

WindowUnderTest::~WindowUnderTest() = default;

QString WindowUnderTest::PaneText() const {
  const auto* pane = As<QPlainTextEdit>(1034);
  // A missing pane reads like an empty one.
  return pane == nullptr ? QString() : pane->toPlainText();
}

QString WindowUnderTest::LogAfterBanner() const {
  QString text = PaneText();
  if (text.startsWith(Banner())) {
    text = text.mid(Banner().size());
  }
  // The settings file's line and a first start's guide follow the banner.
  for (const QString& start :
       {QStringLiteral("Settings file: "), QStringLiteral("No settings file yet: ")}) {
    // Each start is tried once and in this order, so a settings line followed by a first start's
    // guide loses both.
    if (text.startsWith(start)) {
      const qsizetype end = text.indexOf(QLatin1Char('\n'));
      // Without a line break the rest of the text is that line, and nothing remains.
      text = end < 0 ? QString() : text.mid(end + 1);
    }
  }
  return text;
}

void WindowUnderTest::DrainLog() {
  QApplication::processEvents();
}

void ClickArrow(QScrollBar* bar, bool upper) {
  // Filled by hand from the bar's public getters, because QScrollBar's initStyleOption is
  // protected.
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = bar->orientation();
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.sliderPosition = bar->sliderPosition();
  option.sliderValue = bar->value();
  option.singleStep = bar->singleStep();
  option.pageStep = bar->pageStep();
  option.subControls = QStyle::SC_All;
  // The rectangle is in the bar's own coordinates, which mouseClick takes as they are.
  const QRect arrow = bar->style()->subControlRect(
      QStyle::CC_ScrollBar, &option,
      upper ? QStyle::SC_ScrollBarSubLine : QStyle::SC_ScrollBarAddLine, bar);
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, arrow.center());
}

}  // namespace tarnwick::test
