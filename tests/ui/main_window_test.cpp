// The main window through its real widgets on the offscreen platform: what
// only Qt's widgets show of it (the title, the address fields, the focus, the
// placement in dialog units), typing and spin arrows reaching the dialog, the
// file dialog's filters, the keys that must not end it, the close, and the
// About entry. The window's logic is dialog_logic_test.cpp's, the backend's
// operations backend_contract.cpp's.
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <cstdio>

#include "control/program_identity.h"
#include "ui/qt/ip_address_edit.h"
#include "ui/resource_ids.h"
#include "window_fixture.h"

using namespace tarnwick;
using namespace tarnwick::test;
using namespace tarnwick::res;

namespace {

// Drives a real main window through its widgets and checks what it shows, what it puts in the
// settings store and what it prints in the log pane. A test that needs particular settings writes
// settings.ini before it builds its WindowUnderTest, because the values are expected on screen
// straight after construction. Clicks and keys then go in as QTest events, so the widgets' own
// handlers run. Results are read back from the widgets, from window.settings and from
// window.prompts, which records messages and stands in for the file and About dialogs. The
// settings file is deleted around each test, so no values carry over.
QString AddressShown(const WindowUnderTest& window, int32_t id) {
  const auto* edit = dynamic_cast<const IpAddressEdit*>(window.Widget(id));
  QStringList parts;
  // The null test sits in the loop condition, so a widget of another type yields an empty string
  // and the caller's comparison fails instead of crashing.
  for (int i = 0; edit != nullptr && i < 4; ++i) {
    parts << edit->Field(i)->text();
  }
  return parts.join(QLatin1Char('.'));
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs init before and cleanup after each test function, and for each data row too. A
  // missing file is fine, since the result of remove is ignored. On POSIX systems remove also
  // deletes an empty folder, which is what the failing-save test leaves in the file's place.
  void init() { std::remove(TestFile("settings.ini").c_str()); }
  void cleanup() { std::remove(TestFile("settings.ini").c_str()); }

  void showsTheTemplateAndTheBannerFirst();
  void typedValuesAreRangeChecked_data();
  void typedValuesAreRangeChecked();
  void spinArrowsStepAndClamp_data();
  void spinArrowsStepAndClamp();
  void browseConfirmedAndCancelled();
  void enterAndEscapeDoNotEndTheWindow();
  void closingSavesTheSettings();
  void aboutEntryShowsTheAboutBox();
};

void MainWindowTest::showsTheTemplateAndTheBannerFirst() {
  WindowUnderTest window;
  QVERIFY(window.created);
  QCOMPARE(window.Window()->windowTitle(), QStringLiteral("Tarnwick v1.0 beta  ::  Orvale"));
  QVERIFY(window.PaneText().startsWith(Banner()));
  // The four fields of each address control.
  QCOMPARE(AddressShown(window, kIdGcAddress), QStringLiteral("192.168.1.32"));
  QCOMPARE(AddressShown(window, kIdPcAddress), QStringLiteral("192.168.1.100"));
  // Disabled and hidden controls are so on screen too.
  QVERIFY(!window.Widget(kIdGcAddress)->isEnabled());
  QVERIFY(!window.Widget(kIdImageName)->isVisible());
  QVERIFY(window.Widget(kIdRomName)->isVisible());
  // The log pane has the focus and takes no typing.
  QCOMPARE(window.Window()->focusWidget(), window.Widget(kIdLog));
  QTest::keyClicks(window.Widget(kIdLog), "typed");
  QVERIFY(!window.PaneText().contains(QStringLiteral("typed")));
  // Placed in dialog units: the Run button sits right of Browse, on the same row.
  const QRect browse = window.Widget(kIdBrowse)->geometry();
  const QRect run = window.Widget(kIdRunRom)->geometry();
  QCOMPARE(run.top(), browse.top());
  QCOMPARE(run.size(), browse.size());
  QVERIFY(run.left() > browse.right());
}

// Keys typed after the text and over it reach the dialog as they are typed;
// a refused value puts the old text back in the edit being typed into.
void MainWindowTest::typedValuesAreRangeChecked_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<QString>("setting");
  QTest::addColumn<QString>("start");
  QTest::addColumn<bool>("replace");  // the typed text replaces the edit's, else follows it
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("shown");

  QTest::newRow("delay above") << kIdDelay << "Delay"
                               << "100" << false << "1"
                               << "Delay must be between 0 and 1000"
                               << "100";
  QTest::newRow("cache lowest") << kIdCache << "Cache"
                                << "4" << true << "0"
                                << ""
                                << "0";
}

void MainWindowTest::typedValuesAreRangeChecked() {
  QFETCH(int, id);
  QFETCH(QString, setting);
  QFETCH(QString, start);
  QFETCH(bool, replace);
  QFETCH(QString, typed);
  QFETCH(QString, message);
  QFETCH(QString, shown);
  // The settings list takes a plain char pointer, so this string has to outlive its uses below.
  const std::string name = setting.toStdString();
  QVERIFY(WriteSettingsFile({{name.c_str(), start.toStdString()}}));
  WindowUnderTest window;
  auto* edit = window.As<QLineEdit>(id);
  // Confirms the starting text first, since the typed character only makes the intended number
  // when added to it.
  QCOMPARE(edit->text(), start);

  edit->setFocus();
  // Ctrl+A selects the old text so that the next key overwrites it. End only moves the caret
  // behind the last digit.
  QTest::keyClick(edit, replace ? Qt::Key_A : Qt::Key_End,
                  replace ? Qt::ControlModifier : Qt::NoModifier);
  QTest::keyClicks(edit, typed);

  // The whole list is compared, so a second prompt for the same keystroke would fail as well.
  QCOMPARE(window.prompts.messages, message.isEmpty() ? QStringList() : QStringList{message});
  QCOMPARE(edit->text(), shown);
  QCOMPARE(IntSetting(window.settings, name.c_str()), shown.toInt());
}

// The scroll bar's upper and lower arrows are the spin's steps.
void MainWindowTest::spinArrowsStepAndClamp_data() {
  QTest::addColumn<int>("spin");
  QTest::addColumn<int>("edit");
  QTest::addColumn<QString>("setting");
  QTest::addColumn<QString>("start");
  QTest::addColumn<bool>("upper");
  QTest::addColumn<QString>("shown");

  QTest::newRow("frequency up") << kIdFrequencySpin << kIdFrequency << "Frequency"
                                << "16" << true << "17";
  QTest::newRow("frequency down") << kIdFrequencySpin << kIdFrequency << "Frequency"
                                  << "16" << false << "15";
}

void MainWindowTest::spinArrowsStepAndClamp() {
  QFETCH(int, spin);
  QFETCH(int, edit);
  QFETCH(QString, setting);
  QFETCH(QString, start);
  QFETCH(bool, upper);
  QFETCH(QString, shown);
  const std::string name = setting.toStdString();
  QVERIFY(WriteSettingsFile({{name.c_str(), start.toStdString()}}));
  WindowUnderTest window;
  // Loaded values are shown as they are, out of range or not.
  QCOMPARE(window.As<QLineEdit>(edit)->text(), start);
  ClickArrow(window.As<QScrollBar>(spin), upper);
  QCOMPARE(window.As<QLineEdit>(edit)->text(), shown);
  QCOMPARE(IntSetting(window.settings, name.c_str()), shown.toInt());
  // Clamping by an arrow is silent, unlike a typed value that is out of range.
  QVERIFY(window.prompts.messages.isEmpty());
}

// The dialog's filter as Qt's file dialog takes it; the chosen path comes back.
void MainWindowTest::browseConfirmedAndCancelled() {
  WindowUnderTest window;
  auto* browse = window.As<QPushButton>(kIdBrowse);
  QTest::mouseClick(browse, Qt::LeftButton);
  QCOMPARE(window.prompts.fileFilters.size(), 1);
  QCOMPARE(window.prompts.fileFilters[0],
           (QStringList{QStringLiteral("Rom Files (*.rom *.v64 *.n64 *.d64 *.z64 *.zip *.7z *.gz)"),
                        QStringLiteral("All Files (*)")}));
  QCOMPARE(window.As<QLineEdit>(kIdRomName)->text(), QString());

  window.prompts.fileAnswer = QStringLiteral("/home/player/roms/Some Game.z64");
  QTest::mouseClick(browse, Qt::LeftButton);
  QCOMPARE(window.As<QLineEdit>(kIdRomName)->text(),
           QStringLiteral("/home/player/roms/Some Game.z64"));
}

void MainWindowTest::enterAndEscapeDoNotEndTheWindow() {
  WindowUnderTest window;
  window.Widget(kIdDelay)->setFocus();
  // By default a QDialog lets Enter press a default button and Escape close the dialog. The window
  // has to suppress both, whether the key reaches an edit, the pane or the window itself.
  QTest::keyClick(window.Widget(kIdDelay), Qt::Key_Return);
  QTest::keyClick(window.Widget(kIdLog), Qt::Key_Escape);
  QTest::keyClick(window.Window(), Qt::Key_Escape);
  QVERIFY(window.Window()->isVisible());
  // No button took the Enter meant for the edit.
  QVERIFY(window.PaneText().startsWith(Banner()));
  // A focused button answers Enter.
  window.Widget(kIdClearLog)->setFocus();
  QTest::keyClick(window.Widget(kIdClearLog), Qt::Key_Return);
  QCOMPARE(window.PaneText(), QString());
  QVERIFY(window.prompts.messages.isEmpty());
  // Settings are saved on closing, so a file here would show that the window had ended after all.
  QVERIFY(!QFile::exists(QString::fromStdString(TestFile("settings.ini"))));
  // Printf returns true while the log still has its window. After a close it returns false, which
  // closingSavesTheSettings checks.
  QVERIFY(window.log.Printf("still attached\n"));
}

void MainWindowTest::closingSavesTheSettings() {
  WindowUnderTest window;
  QTest::mouseClick(window.As<QCheckBox>(kIdEcho), Qt::LeftButton);
  window.Window()->close();
  QVERIFY(!window.Window()->isVisible());
  QCOMPARE(window.Window()->result(), kIdCancel);
  // A fresh store is loaded, so the 0 can only come from the file and not from the window's
  // memory.
  SettingsStore saved;
  QVERIFY(saved.Load(TestFile("settings.ini").c_str()));
  QCOMPARE(IntSetting(saved, "Echo"), 0);
  QVERIFY(!window.log.Printf("after the close\n"));
}

void MainWindowTest::aboutEntryShowsTheAboutBox() {
  WindowUnderTest window;
  const QList<QAction*> actions = window.Window()->actions();
  // With this policy Qt builds the context menu from the window's own action list, so the order of
  // the actions is the order of the entries.
  QCOMPARE(window.Window()->contextMenuPolicy(), Qt::ActionsContextMenu);
  // Guards the index size() - 2 on the next line.
  QVERIFY(actions.size() >= 2);
  QVERIFY(actions[actions.size() - 2]->isSeparator());
  QAction* about = actions.last();
  QCOMPARE(about->text(), QStringLiteral("&About Tarnwick..."));

  QString caption;
  QStringList texts;
  // The callback acts as the operator while the dialog is up. It fills caption and texts by
  // reference, so both are declared before it and are checked only after trigger() returns.
  window.prompts.onDialog = [&](QDialog& dialog) {
    caption = dialog.windowTitle();
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
      // Labels without text are skipped, so that the list holds only the lines to be read.
      if (!label->text().isEmpty()) {
        texts << label->text();
      }
    }
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("id1"));
    // Inside the lambda a failed QVERIFY leaves only the lambda. The test is still marked as
    // failed, but the code after trigger() goes on.
    QVERIFY(ok != nullptr);
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());
    QTest::mouseClick(ok, Qt::LeftButton);
  };
  about->trigger();
  // The count shows that the dialog ran exactly once.
  QCOMPARE(window.prompts.dialogRuns, 1);
  QCOMPARE(caption, QStringLiteral("About Tarnwick"));
  // The icon's line, then the version, what the program is for, and who may
  // do what with it.
  const QStringList expected = {QStringLiteral("Tarnwick v1.0 beta"),
                                QStringLiteral("Version ") + QLatin1String(kProductVersion),
                                QString::fromUtf8(kPurposeLine), QString::fromUtf8(kCopyrightLine),
                                QString::fromUtf8(kLicenceLine)};
  QCOMPARE(texts, expected);

  // Enter ends the About box through its default button.
  window.prompts.onDialog = [](QDialog& dialog) {
    // The key goes to the dialog and not to the button, so it works only if OK is the default
    // button.
    QTest::keyClick(&dialog, Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), kIdOk);
  };
  about->trigger();
  QCOMPARE(window.prompts.dialogRuns, 2);
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
