// "&Run Rom" end to end: the window starts the server on 127.0.0.1, a
// console-sim reads the served disc and checks it byte for byte, and the
// window stops it again; failed starts and the close while serving.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "console_sim.h"
#include "platform/embedded_resource.h"
#include "sources/rom_disc_source.h"
#include "support/rom_disc_fixture.h"
#include "support/temp_dir.h"
#include "ui/resource_ids.h"
#include "window_fixture.h"

using namespace tarnwick;
using namespace tarnwick::test;
using namespace tarnwick::res;

namespace {

// Presses the Run button of a real main window, lets a simulated console read the served disc over
// loopback and compares the bytes with values computed from their offsets. A test writes its
// settings file first, then builds the window, and Start, ReadServed and Stop follow in that
// order. The source files are filled from seeded patterns, so a wrong file or a shifted offset
// shows up as a differing byte. The emulator image is made once and shared by the tests, while
// roms and plain images live in a temporary folder. Further tests cover starts that fail and a
// close while serving.
constexpr uint8_t kImageSeed = 5;
// The emulator image: patterned bytes, then zeros (a hole in the file) up to
// past the rom window, as a real image reaches.
constexpr int32_t kImageSize = 128 * 1024 + 100;
// This must stay above kImageSize. The file is resized to it after the pattern is written, and a
// smaller value would cut patterned bytes off instead of adding zeros.
constexpr int64_t kImageFileSize = RomWindowEnd + 4096;

// Disabled while serving, in this order.
constexpr int32_t kLocked[] = {kIdCache,     kIdCacheSpin, kIdImageName, kIdRomName,  kIdSptiDrive,
                               kIdAspiDrive, kIdBrowse,    kIdImageFile, kIdDiscAspi, kIdDiscSpti};

// Only 127.0.0.1, on a port the system picks.
std::vector<std::pair<const char*, std::string>> LoopbackSettings(int imageType) {
  // The list is returned by value so that callers can append the paths their source needs before
  // writing the file.
  return {{"GC Address", "127.0.0.1"},
          {"PC Address", "127.0.0.1"},
          {"PC Port", "0"},
          {"Cache", "1"},
          {"Delay", "0"},
          {"Echo", "0"},
          {"Image Type", std::to_string(imageType)}};
}

// Reads [offset, offset + length) from the window's server.
std::vector<uint8_t> ReadServed(WindowUnderTest& window, int32_t offset, int32_t length) {
  sim::ConsoleSim console;
  sim::ConsoleSimOptions options;
  // The settings ask for port 0, so the real port is known only from the running server. Call this
  // after Start, and again after a restart.
  options.serverPort = window.dialog.Control().Server().BoundPort();
  options.replyTimeoutMs = 50;
  std::vector<uint8_t> bytes;
  if (!console.Open(options)) {
    qWarning("console-sim: %s", console.Error().c_str());
    return bytes;
  }
  sim::ReadStats stats;
  if (!console.Read(offset, length, 64 * 1024, &bytes, &stats)) {
    // A read that failed part way returns nothing, so its leading bytes cannot pass for a good
    // result.
    bytes.clear();
  }
  return bytes;
}

// The first offset where `bytes`, read at `offset`, differ from the disc's; -1 if none.
int64_t FirstDifferenceAt(const std::vector<uint8_t>& bytes, int32_t offset,
                          const RomDiscFixture& disc) {
  const int64_t index =
      FirstDifference(bytes.data(), RomDiscBytes(disc, offset, static_cast<int64_t>(bytes.size())));
  return index < 0 ? -1 : offset + index;
}

// The emulator image with a rom of `romSize` bytes in its window.
RomDiscFixture RomDisc(int64_t romSize, uint8_t romSeed) {
  return {kImageSize, kImageSeed, romSize, romSeed};
}

QString StatusLine(const WindowUnderTest& window) {
  const auto* status = window.As<QLabel>(kIdStatus);
  // The fallback text makes a missing label fail the comparison with a readable message.
  return status == nullptr ? QStringLiteral("(no status line)") : status->text();
}

bool PayloadsBuiltIn() {
  ResourceBytes bytes;
  // Start uses the answer: without this resource the pane must say that the loader was not sent.
  // The bytes themselves are not used.
  return FindResource(141, &bytes);
}

}  // namespace

class ServingWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void cleanup() { std::remove(TestFile("settings.ini").c_str()); }

  void runRomServesTheChosenSource_data();
  void runRomServesTheChosenSource();
  void aSecondStartServesTheChangedRom();
  void echoTurnedOnWhileServingMarksTheNextRequest();
  void failedStartsPrintTheirReason_data();
  void failedStartsPrintTheirReason();
  void closingWhileServingStopsAndSaves();

 private:
  // Start and Stop are not slots, so Qt Test does not run them as tests. A failed check inside
  // them returns only to the calling test.
  void Start(WindowUnderTest& window);
  void Stop(WindowUnderTest& window);

  // Shared by the tests of this class, so the tests use different file names within it.
  TempDir files;
};

void ServingWindowTest::initTestCase() {
  const std::string image = TestFile(EmulatorImageName);
  QVERIFY(WritePatternFile(image, kImageSize, kImageSeed));
  std::error_code error;
  // Growing a file with resize_file makes the added part read as zeros. The overload with an error
  // code reports a failure through it instead of throwing.
  std::filesystem::resize_file(image, kImageFileSize, error);
  QVERIFY(!error);
}

void ServingWindowTest::cleanupTestCase() {
  std::remove(TestFile(EmulatorImageName).c_str());
}

void ServingWindowTest::Start(WindowUnderTest& window) {
  auto* run = window.As<QPushButton>(kIdRunRom);
  // Clearing first leaves only this start's lines in the pane, which the startsWith check below
  // depends on.
  QTest::mouseClick(window.As<QPushButton>(kIdClearLog), Qt::LeftButton);
  QTest::mouseClick(run, Qt::LeftButton);
  QVERIFY(window.dialog.Control().IsRunning());
  QCOMPARE(run->text(), QStringLiteral("&Stop Server"));
  // The title tells what has been served while serving.
  QCOMPARE(
      window.Window()->windowTitle(),
      QStringLiteral("Tarnwick v1.0 beta  ::  Orvale  ::  0.0 MiB served, 0.00 MB/s, 0 resends"));
  // So does the status line, which no window frame cuts short.
  QVERIFY(window.Window()->windowTitle().endsWith(StatusLine(window)));
  QVERIFY(StatusLine(window).startsWith(QStringLiteral("0.0 MiB served, ")));
  // The rom disc tells its rom between the start lines.
  QString started = window.PaneText();
  // The multiline option lets ^ match at each line start, and [^\n]* keeps the match within one
  // line. Only whole lines that begin with Rom and a quote are dropped.
  started.remove(
      QRegularExpression(QStringLiteral("^Rom \"[^\n]*\n"), QRegularExpression::MultilineOption));
  QVERIFY(started.startsWith(QStringLiteral("\nStarting server...\nServer started\n\n")));
  if (!PayloadsBuiltIn()) {
    // Checked on the full pane text, not on the copy with the rom lines removed.
    QVERIFY(window.PaneText().contains(QStringLiteral("Loader not sent: ")));
  }
  for (const int32_t id : kLocked) {
    QVERIFY2(!window.Widget(id)->isEnabled(), qPrintable(QString::number(id)));
  }
  // What the worker reads as it serves stays open to change.
  for (const int32_t id :
       {kIdDelay, kIdDelaySpin, kIdFrequency, kIdFrequencySpin, kIdEcho, kIdClearLog, kIdRunRom}) {
    QVERIFY2(window.Widget(id)->isEnabled(), qPrintable(QString::number(id)));
  }
}

void ServingWindowTest::Stop(WindowUnderTest& window) {
  auto* run = window.As<QPushButton>(kIdRunRom);
  QTest::mouseClick(window.As<QPushButton>(kIdClearLog), Qt::LeftButton);
  // The same button starts and stops, so this click stops the server only because Start has left
  // it running.
  QTest::mouseClick(run, Qt::LeftButton);
  QVERIFY(!window.dialog.Control().IsRunning());
  QCOMPARE(run->text(), QStringLiteral("&Run Rom"));
  QCOMPARE(window.Window()->windowTitle(), QStringLiteral("Tarnwick v1.0 beta  ::  Orvale"));
  // The run's summary stays in the status line until the next start.
  QVERIFY2(StatusLine(window).startsWith(QStringLiteral("Served ")),
           qPrintable(StatusLine(window)));
  // Only the end is compared, as other lines may come before the stop lines.
  QVERIFY(window.PaneText().endsWith(QStringLiteral("\nStopping server...\nServer stopped\n\n")));
  for (const int32_t id : kLocked) {
    QVERIFY2(window.Widget(id)->isEnabled(), qPrintable(QString::number(id)));
  }
  // Enabled again, yet the rom disc view hides the other kinds' controls.
  for (const int32_t id : {kIdImageName, kIdSptiDrive, kIdAspiDrive}) {
    // Enabled and visible are separate states in Qt, so a control can be unlocked and still
    // hidden. Stop runs after image types 0 and 4 alike, and the same controls are expected in
    // both cases.
    QVERIFY2(!window.Widget(id)->isVisible(), qPrintable(QString::number(id)));
  }
  QVERIFY(window.Widget(kIdRomName)->isVisible());
  QVERIFY(window.Widget(kIdBrowse)->isVisible());
}

void ServingWindowTest::runRomServesTheChosenSource_data() {
  QTest::addColumn<int>("imageType");
  QTest::newRow("image file") << 0;
  QTest::newRow("rom disc") << 4;
}

void ServingWindowTest::runRomServesTheChosenSource() {
  QFETCH(int, imageType);
  const std::string image = files.File("plain.gcm");
  const std::string rom = files.File("game.z64");
  constexpr int32_t kRomSize = 100000;
  constexpr uint8_t kPlainSeed = 3;
  constexpr uint8_t kRomSeed = 9;
  QVERIFY(WritePatternFile(image, 300000, kPlainSeed));
  QVERIFY(test::WriteRomFile(rom, kRomSize, kRomSeed));
  auto settings = LoopbackSettings(imageType);
  settings.emplace_back("Image Name", image);
  settings.emplace_back("N64 Rom Name", rom);
  QVERIFY(WriteSettingsFile(settings));

  WindowUnderTest window;
  Start(window);
  if (QTest::currentTestFailed()) {
    return;
  }
  if (imageType == 0) {
    const std::vector<uint8_t> bytes = ReadServed(window, 0, 300000);
    QCOMPARE(bytes.size(), size_t{300000});
    QCOMPARE(FirstDifferenceAt(bytes, 0, {300000, kPlainSeed, 0, 0}), int64_t{-1});
    // 300,000 bytes served; the title and the status line catch up within a refresh.
    QTRY_VERIFY(window.Window()->windowTitle().contains(QStringLiteral("  ::  0.3 MiB served, ")));
    QTRY_VERIFY(StatusLine(window).startsWith(QStringLiteral("0.3 MiB served, ")));
    QVERIFY(window.Window()->windowTitle().endsWith(StatusLine(window)));
  } else {
    const RomDiscFixture expected = RomDisc(kRomSize, kRomSeed);
    const std::vector<uint8_t> start = ReadServed(window, 0, kImageSize);
    QCOMPARE(start.size(), size_t{kImageSize});
    QCOMPARE(FirstDifferenceAt(start, 0, expected), int64_t{-1});
    // Across the window's start, the rom's end and the 0xFF fill after it.
    const int32_t from = RomWindowStart - 4096;
    const int32_t length = 4096 + kRomSize + 8192;
    const std::vector<uint8_t> window_bytes = ReadServed(window, from, length);
    QCOMPARE(window_bytes.size(), size_t(length));
    QCOMPARE(FirstDifferenceAt(window_bytes, from, expected), int64_t{-1});
  }
  Stop(window);
}

// The worker takes what the window changes while it serves, without a restart.
void ServingWindowTest::echoTurnedOnWhileServingMarksTheNextRequest() {
  const std::string image = files.File("echoed.gcm");
  QVERIFY(WritePatternFile(image, 64 * 1024, 4));
  auto settings = LoopbackSettings(0);
  settings.emplace_back("Image Name", image);
  QVERIFY(WriteSettingsFile(settings));

  WindowUnderTest window;
  Start(window);
  if (QTest::currentTestFailed()) {
    return;
  }
  QCOMPARE(ReadServed(window, 0, 1024).size(), size_t{1024});
  window.DrainLog();
  QVERIFY2(!window.PaneText().endsWith(QStringLiteral(".")), qPrintable(window.PaneText()));
  QTest::mouseClick(window.As<QCheckBox>(kIdEcho), Qt::LeftButton);
  QVERIFY(window.As<QCheckBox>(kIdEcho)->isChecked());
  QCOMPARE(ReadServed(window, 0, 1024).size(), size_t{1024});
  window.DrainLog();
  QVERIFY2(window.PaneText().endsWith(QStringLiteral(".")), qPrintable(window.PaneText()));
  Stop(window);
}

void ServingWindowTest::aSecondStartServesTheChangedRom() {
  const std::string first = files.File("first.v64");
  const std::string second = files.File("second.v64");
  QVERIFY(test::WriteRomFile(first, 5000, 11));
  QVERIFY(test::WriteRomFile(second, 7000, 12));
  auto settings = LoopbackSettings(4);
  settings.emplace_back("N64 Rom Name", first);
  QVERIFY(WriteSettingsFile(settings));

  WindowUnderTest window;
  Start(window);
  std::vector<uint8_t> bytes = ReadServed(window, RomWindowStart, 8192);
  QCOMPARE(bytes.size(), size_t{8192});
  QCOMPARE(FirstDifferenceAt(bytes, RomWindowStart, RomDisc(5000, 11)), int64_t{-1});
  Stop(window);

  // The operator types the other rom's path over the first.
  auto* romEdit = window.As<QLineEdit>(kIdRomName);
  romEdit->selectAll();
  QTest::keyClicks(romEdit, QString::fromStdString(second));
  QCOMPARE(TextSetting(window.settings, "N64 Rom Name"), second);
  Start(window);
  bytes = ReadServed(window, RomWindowStart, 8192);
  QCOMPARE(bytes.size(), size_t{8192});
  QCOMPARE(FirstDifferenceAt(bytes, RomWindowStart, RomDisc(7000, 12)), int64_t{-1});
  Stop(window);
}

void ServingWindowTest::failedStartsPrintTheirReason_data() {
  QTest::addColumn<int>("imageType");
  QTest::addColumn<bool>("romExists");
  QTest::addColumn<QString>("reason");
  // Type 1 is known but cannot be served, while 9 is not a known type at all, hence the two
  // different reasons.
  QTest::newRow("folder") << 1 << true << "Unsupported image type\n";
  QTest::newRow("unknown") << 9 << true << "Unknown image type\n";
  // "{rom}" stands for the rom's path.
  QTest::newRow("missing rom") << 4 << false
                               << "Error opening N64 Rom file\nThe rom {rom} (\"N64 Rom Name\") "
                                  "could not be opened (No such file or directory)\n";
}

void ServingWindowTest::failedStartsPrintTheirReason() {
  QFETCH(int, imageType);
  QFETCH(bool, romExists);
  QFETCH(QString, reason);
  const std::string rom = files.File(romExists ? "present.z64" : "absent.z64");
  // The path is known only at run time, as it lies in the temporary folder, so the data row
  // carries a placeholder.
  reason.replace(QStringLiteral("{rom}"), QString::fromStdString(rom));
  if (romExists) {
    // For types 1 and 9 the rom is really there, so the refusal can come only from the type.
    QVERIFY(test::WriteRomFile(rom, 4096, 1));
  }
  auto settings = LoopbackSettings(imageType);
  settings.emplace_back("N64 Rom Name", rom);
  QVERIFY(WriteSettingsFile(settings));

  WindowUnderTest window;
  auto* run = window.As<QPushButton>(kIdRunRom);
  QTest::mouseClick(run, Qt::LeftButton);
  // The whole log after the banner is compared, so an extra or missing line fails too.
  QCOMPARE(window.LogAfterBanner(), QStringLiteral("\nStarting server...\n") + reason +
                                        QStringLiteral("Error starting server...\n\n"));
  QVERIFY(!window.dialog.Control().IsRunning());
  QCOMPARE(run->text(), QStringLiteral("&Run Rom"));
  // A failed start must not leave the controls locked, or the operator could not correct the
  // cause.
  for (const int32_t id : {kIdCache, kIdCacheSpin, kIdRomName, kIdBrowse}) {
    QVERIFY2(window.Widget(id)->isEnabled(), qPrintable(QString::number(id)));
  }
  // Types 1 and 9 leave no source behind; a rom that is not there leaves the
  // unopened rom disc.
  QCOMPARE(window.dialog.Control().CurrentSource() != nullptr, imageType == 4);
}

void ServingWindowTest::closingWhileServingStopsAndSaves() {
  const std::string rom = files.File("served.n64");
  QVERIFY(test::WriteRomFile(rom, 2048, 4));
  auto settings = LoopbackSettings(4);
  settings.emplace_back("N64 Rom Name", rom);
  QVERIFY(WriteSettingsFile(settings));

  WindowUnderTest window;
  Start(window);
  // Delay stays open while serving: the change reaches the store and the file.
  QTest::keyClicks(window.Widget(kIdDelay), "7");
  // The edit held 0 before the key. The value is compared as an integer, so a leading zero in the
  // text makes no difference.
  QCOMPARE(IntSetting(window.settings, "Delay"), 7);
  // The window is closed without pressing Stop first, so the close itself has to end the server
  // and release the source.
  window.Window()->close();
  QVERIFY(!window.Window()->isVisible());
  QVERIFY(!window.dialog.Control().IsRunning());
  QVERIFY(window.dialog.Control().CurrentSource() == nullptr);
  // Unlike the button, closing prints no stop lines in the pane.
  QVERIFY(!window.PaneText().contains(QStringLiteral("Stopping server")));
  QVERIFY(!window.PaneText().contains(QStringLiteral("Server stopped")));
  // A separate store reads the file back, which shows that the changed delay was saved and that
  // the untouched rom name and address were kept.
  SettingsStore saved;
  QVERIFY(saved.Load(TestFile("settings.ini").c_str()));
  QCOMPARE(IntSetting(saved, "Delay"), 7);
  QCOMPARE(TextSetting(saved, "N64 Rom Name"), rom);
  QCOMPARE(TextSetting(saved, "PC Address"), std::string("127.0.0.1"));
}

QTEST_MAIN(ServingWindowTest)
#include "serving_window_test.moc"
