// The log pane on Qt under a flood of messages from a worker thread: every
// message arrives in order, the pane keeps the last ones, and the window's
// event loop goes on meanwhile.
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <thread>

#include "ui/dialog_log_pane.h"
#include "ui/resource_ids.h"
#include "window_fixture.h"

using namespace tarnwick;
using namespace tarnwick::test;

class LogPaneTest : public QObject {
  Q_OBJECT

 private slots:
  void workerFloodKeepsTheWindowResponsive();
};

void LogPaneTest::workerFloodKeepsTheWindowResponsive() {
  // Just past the pane's bound, by a few of the log's drain batches: enough
  // for the oldest lines to go in more than one drain.
  constexpr int kLines = DialogLogPane::kKeptLines + 4 * static_cast<int>(MessageLog::kDrainBatch);
  WindowUnderTest window;
  QVERIFY(window.created);
  QTest::mouseClick(window.Widget(res::kIdClearLog), Qt::LeftButton);
  std::thread worker([&window] {
    for (int i = 0; i < kLines; ++i) {
      window.log.Printf("line %d\n", i);
    }
  });
  worker.join();
  auto* pane = window.As<QPlainTextEdit>(res::kIdLog);
  // Nothing reaches the pane until the window's thread drains the queue.
  QCOMPARE(pane->blockCount(), 1);

  // A timer armed now fires while most of the flood still waits.
  int linesWhenTimerFired = -1;
  QTimer::singleShot(0, pane, [&] { linesWhenTimerFired = pane->blockCount() - 1; });
  QTRY_VERIFY(linesWhenTimerFired >= 0);
  QVERIFY2(linesWhenTimerFired < kLines, qPrintable(QString::number(linesWhenTimerFired)));

  // The pane keeps the last lines in order, under the line that says so.
  QTRY_VERIFY(window.PaneText().endsWith(QStringLiteral("line %1\n").arg(kLines - 1)));
  constexpr int kKept = DialogLogPane::kKeptLines;
  const QStringList lines = window.PaneText().split(QLatin1Char('\n'));
  QCOMPARE(lines.size(), kKept + 2);  // the note, the lines, the empty one after the last
  QCOMPARE(lines[0],
           QStringLiteral("(Older lines were dropped: the log keeps its last 10000 lines)"));
  for (int i = 0; i < kKept; ++i) {
    QCOMPARE(lines[i + 1], QStringLiteral("line %1").arg(kLines - kKept + i));
  }
  QCOMPARE(pane->blockCount(), kKept + 2);
}

QTEST_MAIN(LogPaneTest)
#include "log_pane_test.moc"
