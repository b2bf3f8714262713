// The main window through its real widgets on the offscreen platform: what
// it shows, the operator's edits, spin arrows, Browse, Echo, the log, the
// About entry and the keys that must not end it.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <cstdio>

#include "control/program_identity.h"
#include "ui/data_exchange.h"
#include "ui/qt/ip_address_edit.h"
#include "ui/resource_ids.h"
#include "window_fixture.h"

using namespace tarnwick;
using namespace tarnwick::test;
using namespace tarnwick::res;

namespace {

QString AddressShown(const WindowUnderTest& window, int32_t id) {
  const auto* edit = dynamic_cast<const IpAddressEdit*>(window.Widget(id));
  QStringList parts;
  for (int i = 0; edit != nullptr && i < 4; ++i) {
    parts << edit->Field(i)->text();
  }
  return parts.join(QLatin1Char('.'));
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { std::remove(TestFile("settings.ini").c_str()); }
  void cleanup() { std::remove(TestFile("settings.ini").c_str()); }

  void showsTheTemplateAndTheBannerFirst();
  void typedValuesAreRangeChecked_data();
  void typedValuesAreRangeChecked();
  void anEmptyEditIsNoInteger();
  void spinArrowsStepAndClamp_data();
  void spinArrowsStepAndClamp();
  void addressesAreShownAsParsed_data();
  void addressesAreShownAsParsed();
  void browseConfirmedAndCancelled();
  void echoAndRomNameGoToTheStore();
  void clearLogEmptiesThePane();
  void enterAndEscapeDoNotEndTheWindow();
  void closingSavesTheSettings();
  void aSaveThatFailsIsToldBeforeTheWindowGoes();
  void aboutEntryShowsTheAboutBox();
};

void MainWindowTest::showsTheTemplateAndTheBannerFirst() {
  WindowUnderTest window;
  QVERIFY(window.created);
  QCOMPARE(window.Window()->windowTitle(), QStringLiteral("Tarnwick v1.0 beta  ::  Orvale"));
  QVERIFY(window.PaneText().startsWith(Banner()));
  QCOMPARE(window.As<QPushButton>(kIdRunRom)->text(), QStringLiteral("&Run Rom"));
  QCOMPARE(window.As<QCheckBox>(kIdEcho)->text(), QStringLiteral("Echo"));
  QVERIFY(window.As<QCheckBox>(kIdEcho)->isChecked());
  QCOMPARE(AddressShown(window, kIdGcAddress), QStringLiteral("192.168.1.32"));
  QCOMPARE(AddressShown(window, kIdPcAddress), QStringLiteral("192.168.1.100"));
  QCOMPARE(window.As<QLineEdit>(kIdGcPort)->text(), QStringLiteral("1190"));
  QCOMPARE(window.As<QLineEdit>(kIdPcPort)->text(), QStringLiteral("5173"));
  QCOMPARE(window.As<QLineEdit>(kIdDelay)->text(), QStringLiteral("20"));
  QCOMPARE(window.As<QLineEdit>(kIdFrequency)->text(), QStringLiteral("16"));
  QCOMPARE(window.As<QLineEdit>(kIdCache)->text(), QStringLiteral("4"));
  for (const int32_t id : {kIdGcAddress, kIdGcPort, kIdPcAddress, kIdPcPort, kIdFolder}) {
    QVERIFY2(!window.Widget(id)->isEnabled(), qPrintable(QString::number(id)));
  }
  // No settings file yet: the pane and the greyed address fields name it and
  // the two addresses to set in it.
  const QString file = QString::fromStdString(TestFile("settings.ini"));
  QVERIFY(window.PaneText().contains(QStringLiteral("Settings file: ") + file + "\n"));
  for (const int32_t id : {kIdGcAddress, kIdPcAddress}) {
    const QString tip = window.Widget(id)->toolTip();
    QVERIFY2(tip.contains(file) && tip.contains(QStringLiteral("\"GC Address\"")) &&
                 tip.contains(QStringLiteral("\"PC Address\"")),
             qPrintable(tip));
    QVERIFY(window.PaneText().contains(tip + "\n"));
  }
  for (const int32_t id : {kIdImageName, kIdSptiDrive, kIdAspiDrive, kIdImageFile, kIdFolder,
                           kIdDiscAspi, kIdDiscSpti}) {
    QVERIFY2(!window.Widget(id)->isVisible(), qPrintable(QString::number(id)));
  }
  for (const int32_t id : {kIdRomName, kIdBrowse, kIdRunRom, kIdLog, kIdDelaySpin}) {
    QVERIFY2(window.Widget(id)->isVisible(), qPrintable(QString::number(id)));
  }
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
  QTest::newRow("delay highest") << kIdDelay << "Delay"
                                 << "100" << false << "0"
                                 << ""
                                 << "1000";
  QTest::newRow("delay lowest") << kIdDelay << "Delay"
                                << "20" << true << "0"
                                << ""
                                << "0";
  QTest::newRow("frequency above") << kIdFrequency << "Frequency"
                                   << "100" << false << "1"
                                   << "Frequency must be between 0 and 1000"
                                   << "100";
  QTest::newRow("frequency highest") << kIdFrequency << "Frequency"
                                     << "100" << false << "0"
                                     << ""
                                     << "1000";
  QTest::newRow("cache above") << kIdCache << "Cache"
                               << "10" << false << "1"
                               << "Cache must be between 0 and 100"
                               << "10";
  QTest::newRow("cache highest") << kIdCache << "Cache"
                                 << "10" << false << "0"
                                 << ""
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
  const std::string name = setting.toStdString();
  QVERIFY(WriteSettingsFile({{name.c_str(), start.toStdString()}}));
  WindowUnderTest window;
  auto* edit = window.As<QLineEdit>(id);
  QCOMPARE(edit->text(), start);

  edit->setFocus();
  QTest::keyClick(edit, replace ? Qt::Key_A : Qt::Key_End,
                  replace ? Qt::ControlModifier : Qt::NoModifier);
  QTest::keyClicks(edit, typed);

  QCOMPARE(window.prompts.messages, message.isEmpty() ? QStringList() : QStringList{message});
  QCOMPARE(edit->text(), shown);
  QCOMPARE(IntSetting(window.settings, name.c_str()), shown.toInt());
}

void MainWindowTest::anEmptyEditIsNoInteger() {
  WindowUnderTest window;
  auto* edit = window.As<QLineEdit>(kIdFrequency);
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyClick(edit, Qt::Key_Backspace);
  QCOMPARE(IntSetting(window.settings, "Frequency"), 1);
  // The edit empties while the focus is elsewhere: the message brings it back.
  window.Widget(kIdLog)->setFocus();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QCOMPARE(window.prompts.messages, QStringList{QString::fromUtf8(kNotAnIntegerMessage)});
  QCOMPARE(window.Window()->focusWidget(), edit);
  QCOMPARE(IntSetting(window.settings, "Frequency"), 1);
  QCOMPARE(edit->text(), QString());
}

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
  QTest::newRow("delay at highest") << kIdDelaySpin << kIdDelay << "Delay"
                                    << "1000" << true << "1000";
  QTest::newRow("cache at lowest") << kIdCacheSpin << kIdCache << "Cache"
                                   << "0" << false << "0";
  QTest::newRow("delay loaded above") << kIdDelaySpin << kIdDelay << "Delay"
                                      << "5000" << false << "1000";
  QTest::newRow("cache loaded below") << kIdCacheSpin << kIdCache << "Cache"
                                      << "-3" << true << "0";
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
  QVERIFY(window.prompts.messages.isEmpty());
}

void MainWindowTest::addressesAreShownAsParsed_data() {
  QTest::addColumn<QString>("setting");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("shown");  // empty: refused, the default is shown and kept

  QTest::newRow("plain") << "GC Address"
                         << "10.0.0.1"
                         << "10.0.0.1";
  QTest::newRow("leading zeros") << "GC Address"
                                 << "192.168.001.032"
                                 << "192.168.1.32";
  QTest::newRow("pc address") << "PC Address"
                              << "127.0.0.010"
                              << "127.0.0.10";
  QTest::newRow("part above 255") << "GC Address"
                                  << "127.0.0.257" << QString();
  QTest::newRow("hexadecimal part") << "GC Address"
                                    << "0x0A.0.0.1" << QString();
  QTest::newRow("three parts") << "GC Address"
                               << "192.168.1" << QString();
  QTest::newRow("text after") << "PC Address"
                              << "1.2.3.4 junk" << QString();
}

// The file's address is shown as read, and the setting keeps the file's
// text; one that is no IPv4 address leaves the default, and the log says so.
void MainWindowTest::addressesAreShownAsParsed() {
  QFETCH(QString, setting);
  QFETCH(QString, text);
  QFETCH(QString, shown);
  const std::string name = setting.toStdString();
  QVERIFY(WriteSettingsFile({{name.c_str(), text.toStdString()}}));
  WindowUnderTest window;
  const bool console = setting == QStringLiteral("GC Address");
  const int32_t id = console ? kIdGcAddress : kIdPcAddress;
  if (!shown.isEmpty()) {
    QCOMPARE(AddressShown(window, id), shown);
    QCOMPARE(QString::fromStdString(TextSetting(window.settings, name.c_str())), text);
    QCOMPARE(window.LogAfterBanner(), QString());
    return;
  }
  const QString fallback =
      console ? QStringLiteral("192.168.1.32") : QStringLiteral("192.168.1.100");
  QCOMPARE(AddressShown(window, id), fallback);
  QCOMPARE(QString::fromStdString(TextSetting(window.settings, name.c_str())), fallback);
  QCOMPARE(window.LogAfterBanner(),
           "\"" + setting + "\" in settings file \"" +
               QString::fromStdString(TestFile("settings.ini")) + "\" is \"" + text +
               "\", which is not an IPv4 address (four numbers from 0 to 255 with dots between, "
               "such as 192.168.1.32); using " +
               fallback + " instead\n");
}

void MainWindowTest::browseConfirmedAndCancelled() {
  WindowUnderTest window;
  auto* browse = window.As<QPushButton>(kIdBrowse);
  const uint64_t before = window.settings.Version();
  QTest::mouseClick(browse, Qt::LeftButton);
  QCOMPARE(window.prompts.fileFilters.size(), 1);
  QCOMPARE(window.prompts.fileFilters[0],
           (QStringList{QStringLiteral("Rom Files (*.rom *.v64 *.n64 *.d64 *.z64 *.zip *.7z *.gz)"),
                        QStringLiteral("All Files (*)")}));
  QCOMPARE(window.settings.Version(), before);
  QCOMPARE(window.As<QLineEdit>(kIdRomName)->text(), QString());

  window.prompts.fileAnswer = QStringLiteral("/home/player/roms/Some Game.z64");
  QTest::mouseClick(browse, Qt::LeftButton);
  QCOMPARE(TextSetting(window.settings, "N64 Rom Name"), "/home/player/roms/Some Game.z64");
  QCOMPARE(window.As<QLineEdit>(kIdRomName)->text(),
           QStringLiteral("/home/player/roms/Some Game.z64"));
}

void MainWindowTest::echoAndRomNameGoToTheStore() {
  WindowUnderTest window;
  auto* echo = window.As<QCheckBox>(kIdEcho);
  QTest::mouseClick(echo, Qt::LeftButton);
  QCOMPARE(IntSetting(window.settings, "Echo"), 0);
  QTest::mouseClick(echo, Qt::LeftButton);
  QCOMPARE(IntSetting(window.settings, "Echo"), 1);

  QTest::keyClicks(window.Widget(kIdRomName), "/roms/a.v64");
  QCOMPARE(TextSetting(window.settings, "N64 Rom Name"), "/roms/a.v64");
}

void MainWindowTest::clearLogEmptiesThePane() {
  WindowUnderTest window;
  window.log.Printf("a\nb");
  window.log.Printf("c\r\nd\n\ne\rf");
  QCOMPARE(window.LogAfterBanner(), QStringLiteral("a\nbc\nd\n\ne\nf"));
  QTest::mouseClick(window.As<QPushButton>(kIdClearLog), Qt::LeftButton);
  QCOMPARE(window.PaneText(), QString());
  window.log.Printf(".");
  window.log.Printf(".");
  window.log.Printf("OK\n");
  QCOMPARE(window.PaneText(), QStringLiteral("..OK\n"));
}

void MainWindowTest::enterAndEscapeDoNotEndTheWindow() {
  WindowUnderTest window;
  window.Widget(kIdDelay)->setFocus();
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
  QVERIFY(!QFile::exists(QString::fromStdString(TestFile("settings.ini"))));
  QVERIFY(window.log.Printf("still attached\n"));
}

void MainWindowTest::closingSavesTheSettings() {
  WindowUnderTest window;
  QTest::mouseClick(window.As<QCheckBox>(kIdEcho), Qt::LeftButton);
  window.Window()->close();
  QVERIFY(!window.Window()->isVisible());
  QCOMPARE(window.Window()->result(), kIdCancel);
  SettingsStore saved;
  QVERIFY(saved.Load(TestFile("settings.ini").c_str()));
  QCOMPARE(IntSetting(saved, "Echo"), 0);
  QVERIFY(!window.log.Printf("after the close\n"));
}

void MainWindowTest::aSaveThatFailsIsToldBeforeTheWindowGoes() {
  // A folder in the file's place: refused at the start, never replaced.
  const std::string path = TestFile("settings.ini");
  QVERIFY(QDir().mkdir(QString::fromStdString(path)));
  WindowUnderTest window;
  const QString notLoaded = QStringLiteral(
                                "Settings not loaded: settings file \"%1\" is a folder, "
                                "not a regular file\n")
                                .arg(QString::fromStdString(path));
  QCOMPARE(window.LogAfterBanner(), notLoaded);
  window.Window()->close();
  QVERIFY(!window.Window()->isVisible());
  const QString notSaved =
      QStringLiteral("Settings not saved: cannot save settings to \"%1\": it is not a regular file")
          .arg(QString::fromStdString(path));
  QCOMPARE(window.prompts.messages, QStringList{notSaved});
  QCOMPARE(window.LogAfterBanner(), notLoaded + notSaved + QLatin1Char('\n'));
  QVERIFY(QFileInfo(QString::fromStdString(path)).isDir());
}

void MainWindowTest::aboutEntryShowsTheAboutBox() {
  WindowUnderTest window;
  const QList<QAction*> actions = window.Window()->actions();
  QCOMPARE(window.Window()->contextMenuPolicy(), Qt::ActionsContextMenu);
  QVERIFY(actions.size() >= 2);
  QVERIFY(actions[actions.size() - 2]->isSeparator());
  QAction* about = actions.last();
  QCOMPARE(about->text(), QStringLiteral("&About Tarnwick..."));

  QString caption;
  QStringList texts;
  window.prompts.onDialog = [&](QDialog& dialog) {
    caption = dialog.windowTitle();
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
      if (!label->text().isEmpty()) {
        texts << label->text();
      }
    }
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("id1"));
    QVERIFY(ok != nullptr);
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());
    QTest::mouseClick(ok, Qt::LeftButton);
  };
  about->trigger();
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
    QTest::keyClick(&dialog, Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), kIdOk);
  };
  about->trigger();
  QCOMPARE(window.prompts.dialogRuns, 2);
}

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
