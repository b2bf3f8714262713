// The message log against a fake pane: marks, repeats folded, floods, bounds, two threads.
#include "log/message_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tarnwick::test {
namespace {

// A log pane that keeps its text as a rich edit does and records every
// request in order. Requests other than RequestDrain made off the thread that
// created it are counted as faults.
class FakePane : public LogPane {
 public:
  int32_t GetTextLength() override {
    Note("length " + std::to_string(text.size()));
    return static_cast<int32_t>(text.size());
  }
  // Stores the range unchecked, even -1; ReplaceSelection fits it to the text when it is used.
  void SetSelection(int32_t start, int32_t end) override {
    Note("select " + std::to_string(start) + " " + std::to_string(end));
    selectionStart = start;
    selectionEnd = end;
  }
  void ReplaceSelection(const char* replacement, MessageKind kind) override {
    Note(std::string("replace ") + replacement);
    texts.emplace_back(replacement, kind);
    const auto size = static_cast<int32_t>(text.size());
    // The lower bound for the end is the clamped start, so the length passed to replace cannot be
    // negative. With "abc" held, a selection of 3 3 inserts after the c, while -1 0 becomes 0 0
    // and would insert in front of the a. An append therefore has to select the end first.
    const int32_t start = std::clamp(selectionStart, 0, size);
    const int32_t end = std::clamp(selectionEnd, start, size);
    text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), replacement);
  }
  void SetFocus() override { Note("focus"); }
  void SetText(const char* newText) override {
    Note(std::string("text ") + newText);
    text = newText;
  }
  // Leaves no entry in calls, because workers cause this request too and calls is a plain vector
  // with no lock. Only the atomic counter is touched.
  void RequestDrain() override { ++drainRequests; }

  // Serves the drain requests made so far, as the window's event loop would.
  void Pump(MessageLog& log) {
    // The counter is read again on each pass, so a request that DrainPending itself makes is
    // served in the same Pump. The loop ends once a drain asks for nothing more. A drain the test
    // calls directly does not advance served, so a later Pump makes one extra, harmless pass.
    while (served < drainRequests.load()) {
      ++served;
      log.DrainPending();
    }
  }

  std::string text;
  // One entry per request, the name followed by its arguments, such as "select 3 3", so a test can
  // compare a whole sequence at once.
  std::vector<std::string> calls;
  // Every text appended, with its kind.
  std::vector<std::pair<std::string, MessageKind>> texts;
  // Atomic because a worker's Printf can raise it while the window's thread reads it.
  std::atomic<int> drainRequests{0};
  std::atomic<int> offThreadCalls{0};

 private:
  void Note(std::string call) {
    if (std::this_thread::get_id() != owner) {
      ++offThreadCalls;
    }
    calls.push_back(std::move(call));
  }

  // Taken when the pane is constructed, so a test must create the pane on the thread that is to
  // play the window's.
  const std::thread::id owner = std::this_thread::get_id();
  int32_t selectionStart = 0;
  int32_t selectionEnd = 0;
  int served = 0;
};

// Splits at line feeds and leaves them out. An unfinished last line counts, but a final feed adds
// no empty line: "a\nb" gives a and b, "a\n" gives only a.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) {
    lines.push_back(text.substr(start));
  }
  return lines;
}

// Builds the expected lines: Numbered("w", 3) gives w0, w1, w2.
std::vector<std::string> Numbered(const std::string& prefix, int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    lines.push_back(prefix + std::to_string(i));
  }
  return lines;
}

// Keeps the lines of one printer in their order, told by the first character. Empty lines are
// skipped before that character is read.
std::vector<std::string> WithPrefix(const std::vector<std::string>& lines, char prefix) {
  std::vector<std::string> kept;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(kept),
               [prefix](const std::string& line) { return !line.empty() && line[0] == prefix; });
  return kept;
}

int Count(const std::vector<std::string>& calls, const std::string& call) {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

bool PrintNoFormat(MessageLog& log) {
  const char* volatile none = nullptr;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  return log.Printf(none);
#pragma GCC diagnostic pop
}

TEST(MessageLog, DetachedLogDropsMessagesAndLeavesPaneAlone) {
  MessageLog log;
  FakePane pane;
  EXPECT_FALSE(log.Printf("before\n"));
  EXPECT_FALSE(log.Clear());
  log.DrainPending();

  ASSERT_TRUE(log.AttachView(&pane));
  // A null format is refused even with a pane attached, and adds nothing to the text checked at
  // the end.
  EXPECT_FALSE(PrintNoFormat(log));
  EXPECT_TRUE(log.Printf("shown\n"));
  ASSERT_TRUE(log.DetachView());
  // Forgets the requests made while attached, so that an entry found below can only come from
  // after the detach.
  pane.calls.clear();

  EXPECT_FALSE(log.Printf("after\n"));
  EXPECT_FALSE(log.Clear());
  log.DrainPending();
  std::thread worker([&log] { EXPECT_FALSE(log.Printf("worker\n")); });
  worker.join();

  EXPECT_TRUE(pane.calls.empty());
  EXPECT_EQ(pane.text, "shown\n");
  EXPECT_EQ(pane.drainRequests, 0);
}

// Line ends are the pane's business: it gets them as printed.
TEST(MessageLog, PassesLineEndsAsPrinted) {
  const char* const cases[] = {"a\nb", "a\r\nb", "\n\n", "a\rb", "\r\r\n", "\n\r", "plain"};
  for (const char* message : cases) {
    MessageLog log;
    FakePane pane;
    log.AttachView(&pane);
    // Printed through "%s" so that the message is an argument and never read as a format.
    EXPECT_TRUE(log.Printf("%s", message));
    EXPECT_EQ(pane.text, message) << "message: " << testing::PrintToString(message);
  }
}

TEST(MessageLog, ProgressMarksShareOneLine) {
  MessageLog log;
  FakePane pane;
  log.AttachView(&pane);
  log.Printf(".");
  log.Printf(".");
  log.Printf("OK\n");
  log.Printf(".");
  EXPECT_EQ(pane.text, "..OK\n.");
}

// A pane may print the kinds apart: each text keeps the kind it was printed
// with, also through the queue, and marks run together only with marks.
TEST(MessageLog, TextsReachThePaneWithTheirKind) {
  using Texts = std::vector<std::pair<std::string, MessageKind>>;
  constexpr MessageKind kProgress = MessageKind::Progress;
  constexpr MessageKind kFailure = MessageKind::Failure;
  MessageLog log;
  FakePane pane;
  log.AttachView(&pane);
  EXPECT_TRUE(log.Printf("Starting %d\n", 1));
  EXPECT_TRUE(log.Fail("Error %d\n", 2));
  EXPECT_EQ(pane.texts, (Texts{{"Starting 1\n", kProgress}, {"Error 2\n", kFailure}}));

  pane.texts.clear();
  // Five texts come out of six prints: "." and "C" follow each other with the same kind and merge
  // into ".C". The failure "X" ends that run, so the next "." stands alone.
  std::thread worker([&log] {
    log.Printf(".");
    log.Printf("C");
    log.Fail("X");
    log.Printf(".");
    log.Fail("Socket error %d\n", 9);
    log.Printf("done\n");
  });
  worker.join();
  pane.Pump(log);
  EXPECT_EQ(pane.texts, (Texts{{".C", kProgress},
                               {"X", kFailure},
                               {".", kProgress},
                               {"Socket error 9\n", kFailure},
                               {"done\n", kProgress}}));
  EXPECT_EQ(pane.text, "Starting 1\nError 2\n.CX.Socket error 9\ndone\n");
}

// The clock of the logs below, moved by the tests.
std::atomic<int64_t> fakeMilliseconds{0};
MessageLog::Clock::time_point FakeNow() {
  return MessageLog::Clock::time_point(std::chrono::milliseconds(fakeMilliseconds.load()));
}

// A message printed again right after itself is counted; the count comes as
// one line when another message comes, once held a second (at a print or a
// drain), or at the detach. Marks and unfinished lines never fold. Each case
// runs with every print on the window's thread and with every print on a
// worker: the pane shows the same.
TEST(MessageLog, RepeatedLinesFoldIntoACount) {
  // One step: a print, a failure, the clock moved on by `ms`, a drain, a
  // clear or the detach.
  struct Step {
    char op;  // 'p' Printf, 'f' Fail, 't' time, 'd' DrainPending, 'c' Clear, 's' DetachView
    const char* text = "";
    int ms = 0;
  };
  const auto p = [](const char* text) { return Step{'p', text}; };
  const auto f = [](const char* text) { return Step{'f', text}; };
  const Step drain{'d'};
  const Step stop{'s'};
  const auto later = [](int ms) { return Step{'t', "", ms}; };
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::string shown;
  } cases[] = {
      {"twice: the line itself at the stop", {p("a\n"), p("a\n"), stop}, "a\na\n"},
      {"twice: held until then", {p("a\n"), p("a\n")}, "a\n"},
      {"thrice, then another line",
       {p("a\n"), p("a\n"), p("a\n"), p("b\n")},
       "a\nLast message repeated 2 times\nb\n"},
      {"a stop with a count held",
       {p("a\n"), p("a\n"), p("a\n"), p("a\n"), stop},
       "a\nLast message repeated 3 times\n"},
      {"marks end a run, and a run never cuts a line of marks",
       {p("."), p("U\n"), p("U\n"), p("U\n"), p("."), p("C"), p("U\n"), p("."), p("U\n"), p("U\n"),
        p("X"), stop},
       ".U\nLast message repeated 2 times\n.CU\n.U\nU\nX"},
      {"marks and unfinished lines do not fold",
       {p("."), p("."), p("Cache fill, "), p("Cache fill, "), p("DVD Request: 0..."), p("OK\n"),
        p("DVD Request: 0..."), p("OK\n"), stop},
       "..Cache fill, Cache fill, DVD Request: 0...OK\nDVD Request: 0...OK\n"},
      {"a failure is not a repeat of a progress line",
       {p("a\n"), f("a\n"), f("a\n"), f("a\n"), p("a\n"), stop},
       "a\na\nLast message repeated 2 times\na\n"},
      {"line ends alone do not fold", {p("\n"), p("\n"), p("\n"), stop}, "\n\n\n"},
      {"a held count comes at a drain a second on",
       {p("a\n"), p("a\n"), p("a\n"), later(999), drain, later(1), drain},
       "a\nLast message repeated 2 times\n"},
      {"a flood tells its count every second while it lasts",
       {p("a\n"), p("a\n"), later(600), p("a\n"), later(400), p("a\n"), p("a\n"), later(1000),
        p("a\n"), p("b\n")},
       "a\nLast message repeated 3 times\nLast message repeated 2 times\nb\n"},
      {"a clear forgets the line and its count",
       {p("a\n"), p("a\n"), Step{'c'}, p("a\n"), p("a\n"), p("a\n"), stop},
       "a\nLast message repeated 2 times\n"},
  };
  for (const bool fromWorker : {false, true}) {
    for (const auto& c : cases) {
      fakeMilliseconds = 1'000'000;
      MessageLog log(FakeNow);
      FakePane pane;
      log.AttachView(&pane);
      for (const Step& step : c.steps) {
        const auto print = [&log, &step] {
          if (step.op == 'p') {
            log.Printf("%s", step.text);
          } else {
            log.Fail("%s", step.text);
          }
        };
        switch (step.op) {
          case 'p':
          case 'f':
            if (fromWorker) {
              std::thread worker(print);
              worker.join();
            } else {
              print();
            }
            break;
          case 't':
            fakeMilliseconds += step.ms;
            break;
          case 'd':
            pane.Pump(log);
            log.DrainPending();
            break;
          case 'c':
            log.Clear();
            break;
          case 's':
            log.DetachView();
            break;
        }
      }
      pane.Pump(log);
      EXPECT_EQ(pane.text, c.shown) << c.name << (fromWorker ? ", from a worker" : "");
    }
  }
}

// A flood costs the queue one text: nothing is left out, and the count is exact.
TEST(MessageLog, AFloodOfOneLineFromAWorkerIsCountedExactly) {
  constexpr int kFlood = 300'000;
  fakeMilliseconds = 0;
  MessageLog log(FakeNow);
  FakePane pane;
  log.AttachView(&pane);
  std::thread worker([&log] {
    for (int i = 0; i < kFlood; ++i) {
      log.Fail("Unknown packet : %04X %04X\n", 7, 0x1234);
    }
    log.Printf(".");
  });
  worker.join();
  pane.Pump(log);
  EXPECT_EQ(pane.text, "Unknown packet : 0007 1234\nLast message repeated 299999 times\n.");
  EXPECT_TRUE(log.DetachView());
}

// Control characters that a caller let through reach the pane spelt out; the
// message's own tabs and line ends stay.
TEST(MessageLog, ControlCharactersInAMessageReachThePaneSpeltOut) {
  MessageLog log;
  FakePane pane;
  log.AttachView(&pane);
  log.Printf("Rom \"%s\"\t(%s)\r\n", "\x1b]0;t\x07",
             "\x9b"
             "2J");
  EXPECT_EQ(pane.text, "Rom \"\\x1b]0;t\\x07\"\t(\\x9b2J)\r\n");
}

// The length is asked twice because the append changes it: 3 before "de" goes in, 5 afterwards,
// and the caret must go to the new end. An empty message runs through the same steps. The exact
// comparison also shows that AttachView makes no recorded request.
TEST(MessageLog, AppendsAtTheEndAndMovesTheCaretThere) {
  const struct {
    const char* message;
    std::vector<std::string> calls;
  } cases[] = {
      {"de",
       {"length 3", "select 3 3", "replace de", "select -1 0", "length 5", "focus", "select 5 5"}},
      {"",
       {"length 3", "select 3 3", "replace ", "select -1 0", "length 3", "focus", "select 3 3"}},
  };
  for (const auto& c : cases) {
    MessageLog log;
    FakePane pane;
    // Set directly rather than through SetText, so calls is still empty when the print starts.
    pane.text = "abc";
    log.AttachView(&pane);
    EXPECT_TRUE(log.Printf("%s", c.message));
    EXPECT_EQ(pane.calls, c.calls) << "message: \"" << c.message << "\"";
    EXPECT_EQ(pane.text, std::string("abc") + c.message);
  }
}

TEST(MessageLog, ClearEmptiesPaneAndDropsQueuedMessages) {
  MessageLog log;
  FakePane pane;
  log.AttachView(&pane);
  log.Printf("one\n");
  std::thread worker([&log] { EXPECT_TRUE(log.Printf("queued\n")); });
  worker.join();

  EXPECT_TRUE(log.Clear());
  EXPECT_EQ(pane.calls.back(), "text ");
  EXPECT_EQ(pane.text, "");
  log.Printf("two");
  // The worker's drain request is still waiting here. Serving it must find nothing, since Clear
  // dropped "queued" along with the shown text.
  pane.Pump(log);
  EXPECT_EQ(pane.text, "two");
}

// At most 1023 characters of the formatted message are kept, and Printf still reports success. The
// limit is on the whole result, not on one argument: 700 plus 700 characters leave 700 plus 323.
// "%1500d" makes 1499 spaces and then the 7, so the digit is cut off.
TEST(MessageLog, CutsLongMessagesToFit) {
  const std::string x2000(2000, 'x');
  const std::string x1023(1023, 'x');
  const std::string x1024(1024, 'x');
  const std::string half(700, 'y');
  const std::string feeds(1100, '\n');
  const struct {
    const char* name;
    std::function<bool(MessageLog&)> print;
    std::string stored;
  } cases[] = {
      {"long argument", [&](MessageLog& l) { return l.Printf("%s", x2000.c_str()); }, x1023},
      {"1023 characters", [&](MessageLog& l) { return l.Printf("%s", x1023.c_str()); }, x1023},
      {"1024 characters", [&](MessageLog& l) { return l.Printf("%s", x1024.c_str()); }, x1023},
      {"two arguments", [&](MessageLog& l) { return l.Printf("%s%s", half.c_str(), half.c_str()); },
       half + std::string(323, 'y')},
      {"wide field", [](MessageLog& l) { return l.Printf("%1500d", 7); }, std::string(1023, ' ')},
      {"line feeds", [&](MessageLog& l) { return l.Printf("%s", feeds.c_str()); },
       std::string(1023, '\n')},
  };
  for (const auto& c : cases) {
    MessageLog log;
    FakePane pane;
    log.AttachView(&pane);
    EXPECT_TRUE(c.print(log)) << c.name;
    EXPECT_EQ(pane.text, c.stored) << c.name;
  }
}

TEST(MessageLog, MessagesFromBothThreadsAppearOnceInOrder) {
  constexpr int kWorkerLines = 3000;
  constexpr int kWindowLines = 300;
  MessageLog log;
  FakePane pane;
  log.AttachView(&pane);

  std::thread worker([&log] {
    for (int i = 0; i < kWorkerLines; ++i) {
      EXPECT_TRUE(log.Printf("w%d\n", i));
    }
  });
  for (int i = 0; i < kWindowLines; ++i) {
    log.Printf("m%d\n", i);
    // Pumping on every third line only leaves worker messages queued at some of the window's
    // prints, so both ways into the pane get mixed.
    if (i % 3 == 0) {
      pane.Pump(log);
    }
  }
  worker.join();
  // Printed after every worker Printf returned: it must come after them.
  log.Printf("last\n");
  pane.Pump(log);

  const auto lines = Lines(pane.text);
  // 3000 + 300 + 1 lines. How the two threads interleave is left open; only the order within each
  // prefix is checked.
  ASSERT_EQ(lines.size(), size_t{kWorkerLines + kWindowLines + 1});
  EXPECT_EQ(lines.back(), "last");
  EXPECT_EQ(WithPrefix(lines, 'w'), Numbered("w", kWorkerLines));
  EXPECT_EQ(WithPrefix(lines, 'm'), Numbered("m", kWindowLines));
  EXPECT_EQ(pane.offThreadCalls, 0);
}

TEST(MessageLog, WorkerFloodNeitherWaitsForNorFreezesTheWindow) {
  constexpr int kFlood = 10000;
  MessageLog log;
  FakePane pane;
  log.AttachView(&pane);

  // The window's thread serves nothing while the worker prints.
  std::thread worker([&log] {
    for (int i = 0; i < kFlood; ++i) {
      log.Printf("w%d\n", i);
    }
  });
  worker.join();
  EXPECT_TRUE(pane.calls.empty());
  // One request stands for all 10000 messages. Further prints do not ask again while it is
  // unserved.
  EXPECT_EQ(pane.drainRequests, 1);

  // One drain appends a part and asks again for the rest.
  log.DrainPending();
  const size_t firstBatch = Lines(pane.text).size();
  EXPECT_GT(firstBatch, 0u);
  EXPECT_LT(firstBatch, size_t{kFlood});
  EXPECT_EQ(pane.drainRequests, 2);

  pane.Pump(log);
  EXPECT_EQ(Lines(pane.text), Numbered("w", kFlood));
  // Drained worker messages must not take the focus; only a print on the window's thread does, as
  // the count of 1 further down shows.
  EXPECT_EQ(Count(pane.calls, "focus"), 0);

  // A window's message first appends everything queued before it.
  std::thread more([&log] {
    for (int i = kFlood; i < kFlood + 600; ++i) {
      log.Printf("w%d\n", i);
    }
  });
  more.join();
  log.Printf("main\n");
  auto expected = Numbered("w", kFlood + 600);
  expected.push_back("main");
  EXPECT_EQ(Lines(pane.text), expected);
  EXPECT_EQ(Count(pane.calls, "focus"), 1);
  // Serves the request left over from the second worker, whose messages the window's print already
  // appended. Nothing may appear twice.
  pane.Pump(log);
  EXPECT_EQ(Lines(pane.text), expected);
  EXPECT_EQ(pane.offThreadCalls, 0);
}

// A window's thread that falls behind costs bounded memory: marks go first
// and are counted, failures stay until the whole bound, and one line says what
// was left out once the queue has drained. The bounds are the test's own,
// small ones, and the floods just pass them.
TEST(MessageLog, AQueueThatIsNotDrainedStaysBounded) {
  constexpr MessageLog::QueueBounds kBounds{16 << 10, 64 << 10};
  // Twice the marks' bound in marks, and 128 errors among them.
  constexpr int kMarks = 2 * static_cast<int>(kBounds.marks);
  constexpr int kErrorEvery = kMarks / 128;
  // Each costs more than 16 bytes: twice the whole bound.
  constexpr int kFloodMessages = 2 * static_cast<int>(kBounds.all) / 16;
  MessageLog log(kBounds);
  FakePane pane;
  log.AttachView(&pane);
  std::thread worker([&log] {
    for (int i = 0; i < kMarks; ++i) {
      log.Printf(".");
      if (i % kErrorEvery == 0) {
        log.Printf("Error %d\n", i);
      }
    }
    // Past the whole bound even failures are counted.
    for (int i = 0; i < kFloodMessages; ++i) {
      log.Printf("Error flood %d\n", i);
    }
  });
  worker.join();
  pane.Pump(log);

  EXPECT_LT(pane.text.size(), kBounds.all + kBounds.marks);
  const auto lines = Lines(pane.text);
  std::vector<std::string> errors;
  for (const std::string& line : lines) {
    const size_t at = line.find("Error ");
    if (at != std::string::npos && line.find("flood") == std::string::npos) {
      errors.push_back(line.substr(at));
    }
  }
  ASSERT_EQ(errors.size(), size_t{kMarks / kErrorEvery});
  for (size_t i = 0; i < errors.size(); ++i) {
    EXPECT_EQ(errors[i], "Error " + std::to_string(i * kErrorEvery));
  }
  ASSERT_FALSE(lines.empty());
  const std::string& note = lines.back();
  EXPECT_NE(note.find("progress marks and "), std::string::npos) << note;
  EXPECT_NE(note.find("messages left out: the log could not keep up)"), std::string::npos) << note;
  EXPECT_EQ(note.find("(0 progress marks"), std::string::npos) << note;
  EXPECT_EQ(note.find(" 0 messages"), std::string::npos) << note;

  // Drained, the log takes everything again.
  std::thread later([&log] { log.Printf("after\n"); });
  later.join();
  pane.Pump(log);
  EXPECT_EQ(Lines(pane.text).back(), "after");
  EXPECT_EQ(pane.offThreadCalls, 0);
}

// A window that fell behind a worker catches up in a few requests, not one
// for each text: the close, which appends all that waits, stays quick.
TEST(MessageLog, QueuedTextsReachThePaneInFewRequests) {
  constexpr int kFlood = 20000;
  MessageLog log;
  FakePane pane;
  log.AttachView(&pane);
  std::thread worker([&log] {
    for (int i = 0; i < kFlood; ++i) {
      log.Fail("w%d\n", i);
    }
  });
  worker.join();
  ASSERT_TRUE(log.DetachView());
  EXPECT_EQ(Lines(pane.text), Numbered("w", kFlood));
  EXPECT_LE(pane.texts.size(), 10u);
  EXPECT_EQ(pane.offThreadCalls, 0);
}

TEST(MessageLog, DetachWhileWorkerPrints) {
  MessageLog log;
  auto pane = std::make_unique<FakePane>();
  log.AttachView(pane.get());

  std::atomic<int> accepted{0};
  std::thread worker([&log, &accepted] {
    // Keeps printing well after the pane is gone.
    for (int i = 0, dropped = 0; dropped < 2000; ++i) {
      if (log.Printf("%d\n", i)) {
        ++accepted;
      } else {
        ++dropped;
      }
    }
  });
  // Detach with messages both appended and still queued.
  while (accepted < 1000) {
    std::this_thread::yield();
  }
  log.DrainPending();
  // DetachView appends what is still queued before it returns; the drain above need not have shown
  // everything.
  EXPECT_TRUE(log.DetachView());
  const auto shown = Lines(pane->text);
  EXPECT_EQ(pane->offThreadCalls, 0);
  // Destroyed while the worker may still be printing, so from here on the log must not touch the
  // pane. The text and the fault count were read before this.
  pane.reset();  // the window lets its pane go
  worker.join();

  // Every accepted message reached the pane, in order, and nothing after.
  EXPECT_EQ(shown, Numbered("", accepted));
  EXPECT_GT(accepted, 0);
}

TEST(MessageLog, AttachViewMovesOutputToTheNewPane) {
  MessageLog log;
  FakePane first;
  FakePane second;
  log.AttachView(&first);
  log.Printf("a\n");
  std::thread worker([&log] { log.Printf("q\n"); });
  worker.join();
  EXPECT_EQ(first.drainRequests, 1);

  // "q" is still queued for the first pane, whose request is never served. The log has to ask the
  // new pane for a drain, or the message could wait there until the next print.
  log.AttachView(&second);
  EXPECT_EQ(second.drainRequests, 1);
  // Printing on the window's thread appends the queued "q" first, so no Pump is needed.
  log.Printf("b\n");
  EXPECT_EQ(first.text, "a\n");
  EXPECT_EQ(second.text, "q\nb\n");
}

}  // namespace
}  // namespace tarnwick::test
