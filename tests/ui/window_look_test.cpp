// How the main window looks through its real widgets on the offscreen
// platform: resizing, the status line, the tooltips, the log's caret and the
// group boxes' titles.
#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <cstdio>
#include <map>

#include "ui/qt/window_style.h"
#include "ui/resource_ids.h"
#include "window_fixture.h"

using namespace tarnwick;
using namespace tarnwick::test;
using namespace tarnwick::res;

namespace {

// Every control of the window with an id, by id.
std::map<int32_t, QRect> Geometries(const WindowUnderTest& window) {
  std::map<int32_t, QRect> placed;
  for (int32_t id = kIdGcAddress; id <= kIdStatus; ++id) {
    if (const QWidget* widget = window.Widget(id)) {
      placed[id] = widget->geometry();
    }
  }
  return placed;
}

// The first row from the top at which column x of `image` differs from
// `background`; -1 when none does.
int FirstMarkedRow(const QImage& image, int x, QRgb background) {
  for (int y = 0; y < image.height(); ++y) {
    if (image.pixel(x, y) != background) {
      return y;
    }
  }
  return -1;
}

}  // namespace

class WindowLookTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init() { std::remove(TestFile("settings.ini").c_str()); }
  void cleanup() { std::remove(TestFile("settings.ini").c_str()); }

  void resizingGrowsTheLogPaneAndTheRomsPath_data();
  void resizingGrowsTheLogPaneAndTheRomsPath();
  void theStatusLineSaysNothingIsServedAtFirst();
  void pacingControlsExplainThemselves();
  void theReadOnlyLogShowsNoCaret();
  void groupBoxTitlesSitOnTheirFrames();
};

void WindowLookTest::initTestCase() {
  // The style the program sets.
  std::unique_ptr<QStyle> style = CreateWindowStyle();
  QVERIFY(style != nullptr);
  QApplication::setStyle(style.release());
}

void WindowLookTest::resizingGrowsTheLogPaneAndTheRomsPath_data() {
  QTest::addColumn<int>("extraWidth");
  QTest::addColumn<int>("extraHeight");
  QTest::newRow("template size") << 0 << 0;
  QTest::newRow("wider") << 120 << 0;
  QTest::newRow("taller") << 0 << 90;
  QTest::newRow("both") << 200 << 150;
  QTest::newRow("smaller than the template") << -100 << -80;
}

void WindowLookTest::resizingGrowsTheLogPaneAndTheRomsPath() {
  QFETCH(int, extraWidth);
  QFETCH(int, extraHeight);
  WindowUnderTest window;
  QDialog* dialog = window.Window();
  const QSize initial = dialog->size();
  // The template's size is the smallest the window takes.
  QCOMPARE(dialog->minimumSize(), initial);
  QVERIFY(dialog->maximumSize().width() > initial.width());
  const std::map<int32_t, QRect> before = Geometries(window);

  dialog->resize(initial + QSize(extraWidth, extraHeight));
  const QSize grown(initial.width() + std::max(0, extraWidth),
                    initial.height() + std::max(0, extraHeight));
  QTRY_COMPARE(dialog->size(), grown);
  const int dx = grown.width() - initial.width();
  const int dy = grown.height() - initial.height();

  const std::map<int32_t, QRect> after = Geometries(window);
  for (const auto& [id, rect] : before) {
    QRect expected = rect;
    if (id == kIdLog) {
      expected.adjust(0, 0, dx, dy);
    } else if (id == kIdStatus) {
      expected.adjust(0, dy, dx, dy);
    } else if (id == kIdRomName) {
      expected.adjust(0, 0, dx, 0);
    } else if (id == kIdBrowse || id == kIdRunRom) {
      expected.translate(dx, 0);
    }
    QVERIFY2(after.at(id) == expected, qPrintable(QString::number(id)));
  }
  // The status line stays under the pane and inside the window.
  const QRect log = after.at(kIdLog);
  const QRect status = after.at(kIdStatus);
  QVERIFY(status.top() > log.bottom());
  QVERIFY(status.bottom() < dialog->height());
  QCOMPARE(dialog->height() - status.bottom(), initial.height() - before.at(kIdStatus).bottom());
}

void WindowLookTest::theStatusLineSaysNothingIsServedAtFirst() {
  WindowUnderTest window;
  auto* status = window.As<QLabel>(kIdStatus);
  QVERIFY(status != nullptr);
  QVERIFY(status->isVisible());
  QCOMPARE(status->text(), QStringLiteral("Not serving"));
  QVERIFY(status->frameShape() != QFrame::NoFrame);
  QVERIFY(!status->wordWrap());
  // The title stays the template's.
  QCOMPARE(window.Window()->windowTitle(), QStringLiteral("Tarnwick v1.0 beta  ::  Orvale"));
}

void WindowLookTest::pacingControlsExplainThemselves() {
  WindowUnderTest window;
  const struct {
    int32_t id;
    const char* unit;
  } cases[] = {
      {kIdDelay, "milliseconds"},
      {kIdDelaySpin, "milliseconds"},
      {kIdFrequency, "blocks between pauses"},
      {kIdFrequencySpin, "blocks between pauses"},
      {kIdCache, "MiB"},
      {kIdCacheSpin, "MiB"},
      {kIdEcho, "log"},
  };
  for (const auto& c : cases) {
    const QString tip = window.Widget(c.id)->toolTip();
    QVERIFY2(tip.contains(QLatin1String(c.unit)), qPrintable(QString::number(c.id) + ": " + tip));
  }
  QVERIFY(window.Widget(kIdDelay)->toolTip().contains(QStringLiteral("0.8 MB/s")));
}

void WindowLookTest::theReadOnlyLogShowsNoCaret() {
  WindowUnderTest window;
  auto* log = window.As<QPlainTextEdit>(kIdLog);
  QVERIFY(log != nullptr);
  QCOMPARE(window.Window()->focusWidget(), log);
  QCOMPARE(log->cursorWidth(), 0);
  // The keys still select, for copying.
  QVERIFY(log->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
  QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier);
  QVERIFY(log->textCursor().hasSelection());
}

void WindowLookTest::groupBoxTitlesSitOnTheirFrames() {
  WindowUnderTest window;
  const QList<QGroupBox*> boxes = window.Window()->findChildren<QGroupBox*>();
  QCOMPARE(boxes.size(), 4);
  for (QGroupBox* box : boxes) {
    const QImage image = box->grab().toImage();
    const int titleHeight = box->fontMetrics().height();
    // Right of every title the top row is the window's background, and the
    // frame's top line is the first thing drawn below it, within the
    // title's height.
    const int right = image.width() - image.width() / 8;
    const QRgb background = image.pixel(right, 0);
    const int line = FirstMarkedRow(image, right, background);
    QVERIFY2(line > 0 && line < titleHeight,
             qPrintable(box->title() + ": line at " + QString::number(line)));
    // The title is drawn above that line somewhere left of the middle.
    bool titleDrawn = false;
    for (int x = 0; x < image.width() / 2 && !titleDrawn; ++x) {
      const int row = FirstMarkedRow(image, x, background);
      titleDrawn = row >= 0 && row < line;
    }
    QVERIFY2(titleDrawn, qPrintable(box->title()));
  }
}

QTEST_MAIN(WindowLookTest)
#include "window_look_test.moc"
