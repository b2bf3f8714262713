// The contract cases of a DialogBackend, each over a harness of the toolkit under test.
#include "backend_contract.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "log/message_log.h"
#include "support/temp_dir.h"
#include "ui/dialog_log_pane.h"
#include "ui/dialog_template.h"
#include "ui/resource_ids.h"

namespace tarnwick::test {
namespace {

using namespace res;

// A backend with the window of template `templateId` built, and what it told.
struct Opened {
  std::unique_ptr<DialogBackend> backend;
  RecordingEvents events;
};

std::unique_ptr<Opened> Open(BackendHarness& harness, int32_t templateId = kMainDialog) {
  auto opened = std::make_unique<Opened>();
  opened->backend = harness.Make();
  const DialogTemplate* dialog = FindDialogTemplate(templateId);
  EXPECT_NE(dialog, nullptr);
  const bool created = dialog != nullptr && opened->backend->Create(*dialog, opened->events);
  EXPECT_TRUE(created);
  return created ? std::move(opened) : nullptr;
}

// Runs the window's events for `milliseconds`.
void RunEventsFor(BackendHarness& harness, int milliseconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  harness.RunEventsUntil([until] { return std::chrono::steady_clock::now() >= until; });
}

// Every control of the template is built and reached by its id, enabled and
// shown as the template says, buttons and labels with their captions; the
// building raises no notification.
void ControlsAreBuiltFromTheTemplates(BackendHarness& harness) {
  for (const int32_t templateId : {kMainDialog, kAboutDialog}) {
    SCOPED_TRACE(templateId);
    const std::unique_ptr<Opened> opened = Open(harness, templateId);
    ASSERT_NE(opened, nullptr);
    DialogBackend& backend = *opened->backend;
    EXPECT_TRUE(opened->events.seen.empty());
    for (const ControlTemplate& control : FindDialogTemplate(templateId)->controls) {
      if (control.id < 0) {
        continue;
      }
      SCOPED_TRACE(control.id);
      EXPECT_EQ(backend.IsControlEnabled(control.id), (control.style & kStyleDisabled) == 0);
      EXPECT_EQ(backend.IsControlShown(control.id), (control.style & kStyleHidden) == 0);
      const bool captioned =
          control.kind == ControlKind::Label || control.kind == ControlKind::PushButton ||
          control.kind == ControlKind::CheckBox || control.kind == ControlKind::RadioButton;
      if (captioned) {
        EXPECT_EQ(backend.GetText(control.id), control.caption);
      }
    }
  }
}

// Texts cross as UTF-8, whatever the system's code page; checks, radio
// groups, addresses, enabled and shown states read back as set.
void StatesRoundTrip(BackendHarness& harness) {
  const std::unique_ptr<Opened> opened = Open(harness);
  ASSERT_NE(opened, nullptr);
  DialogBackend& backend = *opened->backend;
  for (const char* text : {"", "5", "C:\\roms\\Grüße – ✓ 游戏.z64"}) {
    EXPECT_TRUE(backend.SetText(kIdRomName, text));
    EXPECT_EQ(backend.GetText(kIdRomName), text);
  }
  EXPECT_TRUE(backend.SetText(kIdRunRom, "&Stop Server"));
  EXPECT_EQ(backend.GetText(kIdRunRom), "&Stop Server");
  EXPECT_TRUE(backend.SetText(kIdStatus, "0.3 MiB served"));
  EXPECT_EQ(backend.GetText(kIdStatus), "0.3 MiB served");
  EXPECT_TRUE(backend.SetCaption("Tarnwick ✓"));
  for (const int32_t state : {1, 0}) {
    EXPECT_TRUE(backend.SetCheck(kIdEcho, state));
    EXPECT_EQ(backend.GetCheck(kIdEcho), state);
  }
  for (const uint32_t address : {0u, 0x7F000001u, 0x0A000001u, 0xC0A80120u, 0xFFFFFFFFu}) {
    uint32_t read = 1;
    EXPECT_TRUE(backend.SetAddress(kIdGcAddress, address));
    EXPECT_TRUE(backend.GetAddress(kIdGcAddress, &read));
    EXPECT_EQ(read, address);
  }
  for (const int32_t index : {0, 3, 1, 2, -1}) {
    EXPECT_TRUE(backend.SetRadioIndex(kIdImageFile, index));
    EXPECT_EQ(backend.GetRadioIndex(kIdImageFile), index);
  }
  // A list's entries replaced, the first selected, without a notification;
  // none selected when there are none.
  const size_t told = opened->events.seen.size();
  const std::vector<std::string> addresses = {"127.0.0.1", "10.0.0.7",
                                              "0.0.0.0: all of this computer's addresses"};
  EXPECT_TRUE(backend.SetListItems(kIdAddressList, addresses));
  EXPECT_EQ(backend.GetListIndex(kIdAddressList), 0);
  EXPECT_EQ(backend.GetListText(kIdAddressList), "127.0.0.1");
  EXPECT_TRUE(backend.SetListItems(kIdAddressList, {"192.168.1.4"}));
  EXPECT_EQ(backend.GetListText(kIdAddressList), "192.168.1.4");
  EXPECT_TRUE(backend.SetListItems(kIdAddressList, {}));
  EXPECT_EQ(backend.GetListIndex(kIdAddressList), -1);
  EXPECT_EQ(opened->events.seen.size(), told);
  for (const bool on : {false, true}) {
    EXPECT_TRUE(backend.EnableControl(kIdCache, on));
    EXPECT_EQ(backend.IsControlEnabled(kIdCache), on);
    // Shown means set to be shown: the window itself is not yet.
    EXPECT_TRUE(backend.ShowControl(kIdBrowse, on));
    EXPECT_EQ(backend.IsControlShown(kIdBrowse), on);
  }
  EXPECT_TRUE(backend.SetFocus(kIdLog));
}

// An id the window lacks, or a kind that lacks the operation, fails.
void OtherIdsAndKindsFail(BackendHarness& harness) {
  const std::unique_ptr<Opened> opened = Open(harness);
  ASSERT_NE(opened, nullptr);
  DialogBackend& backend = *opened->backend;
  uint32_t address = 0;
  EXPECT_FALSE(backend.SetText(9999, "x"));
  EXPECT_EQ(backend.GetText(9999), "");
  EXPECT_EQ(backend.GetCheck(kIdDelay), -1);
  EXPECT_FALSE(backend.SetCheck(kIdRunRom, 1));
  EXPECT_FALSE(backend.SetAddress(kIdDelay, 1));
  EXPECT_FALSE(backend.GetAddress(kIdEcho, &address));
  EXPECT_FALSE(backend.GetAddress(kIdGcAddress, nullptr));
  EXPECT_FALSE(backend.SetRadioIndex(kIdEcho, 0));
  EXPECT_EQ(backend.GetRadioIndex(kIdDiscAspi), -1);
  EXPECT_EQ(backend.GetTextLength(kIdDelay), -1);
  EXPECT_FALSE(backend.SetSelection(kIdDelay, 0, 0));
  EXPECT_FALSE(backend.ReplaceSelection(kIdDelay, "x"));
  EXPECT_FALSE(backend.RemoveLines(kIdDelay, 0, 1));
  EXPECT_FALSE(backend.SetWordWrap(kIdRomName));
  EXPECT_EQ(backend.GetListText(kIdDelay), "");
  EXPECT_FALSE(backend.SetListItems(kIdDelay, {"x"}));
  EXPECT_EQ(backend.GetListIndex(kIdEcho), -1);
  EXPECT_FALSE(backend.EnableControl(9999, true));
  EXPECT_FALSE(backend.IsControlEnabled(9999));
  EXPECT_FALSE(backend.ShowControl(9999, true));
  EXPECT_FALSE(backend.IsControlShown(9999));
  EXPECT_FALSE(backend.SetFocus(9999));
  EXPECT_FALSE(backend.SetToolTip(9999, "x"));
}

// A tooltip keeps its line breaks, on an enabled control and a disabled one,
// and a new one replaces it.
void ToolTipsKeepTheirLines(BackendHarness& harness) {
  const std::unique_ptr<Opened> opened = Open(harness);
  ASSERT_NE(opened, nullptr);
  DialogBackend& backend = *opened->backend;
  ASSERT_FALSE(backend.IsControlEnabled(kIdGcAddress));
  for (const int32_t id : {kIdGcAddress, kIdDelay}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(backend.SetToolTip(id, "Set \"GC Address\"\nin settings.ini"));
    EXPECT_EQ(harness.ToolTip(backend, id), "Set \"GC Address\"\nin settings.ini");
    EXPECT_TRUE(backend.SetToolTip(id, "Another"));
    EXPECT_EQ(harness.ToolTip(backend, id), "Another");
  }
}

// Texts set by the program and the operator's clicks reach the dialog; an
// automatic check box checks itself.
void NotificationsReachTheDialog(BackendHarness& harness) {
  const std::unique_ptr<Opened> opened = Open(harness);
  ASSERT_NE(opened, nullptr);
  DialogBackend& backend = *opened->backend;
  std::vector<std::string>& seen = opened->events.seen;
  ASSERT_TRUE(backend.SetText(kIdDelay, "5"));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "text " + std::to_string(kIdDelay));
  seen.clear();
  // The address control may tell each of its fields' changes.
  ASSERT_TRUE(backend.SetAddress(kIdPcAddress, 0x7F000001u));
  ASSERT_FALSE(seen.empty());
  for (const std::string& event : seen) {
    EXPECT_EQ(event, "text " + std::to_string(kIdPcAddress));
  }
  seen.clear();
  harness.Click(backend, kIdEcho);
  harness.Click(backend, kIdRunRom);
  EXPECT_EQ(seen, (std::vector<std::string>{"click " + std::to_string(kIdEcho),
                                            "click " + std::to_string(kIdRunRom)}));
  EXPECT_EQ(backend.GetCheck(kIdEcho), 1);
  EXPECT_TRUE(backend.AppendSystemMenuItem(kAboutCommand, "&About Tarnwick..."));
}

// The log pane through the log: line breaks are one character each, as are
// "é" and "✓"; every kind of line end shows as a line, an empty one too;
// lines go from the top
// by number, none past the end.
void TheLogPaneAppendsAndRemovesLines(BackendHarness& harness) {
  const std::unique_ptr<Opened> opened = Open(harness);
  ASSERT_NE(opened, nullptr);
  DialogBackend& backend = *opened->backend;
  MessageLog log;
  DialogLogPane pane(backend, kIdLog, log);
  ASSERT_TRUE(backend.SetWordWrap(kIdLog));
  ASSERT_TRUE(log.AttachView(&pane));
  EXPECT_TRUE(log.Printf("one\ntwo\n"));
  EXPECT_EQ(backend.GetText(kIdLog), "one\ntwo\n");
  EXPECT_EQ(backend.GetTextLength(kIdLog), 8);
  EXPECT_TRUE(log.Printf("é✓\n"));
  EXPECT_EQ(backend.GetTextLength(kIdLog), 11);
  EXPECT_EQ(backend.GetText(kIdLog), "one\ntwo\né✓\n");
  EXPECT_TRUE(log.Printf("a\rb\r\n\nc\n"));
  EXPECT_EQ(backend.GetText(kIdLog), "one\ntwo\né✓\na\nb\n\nc\n");

  EXPECT_TRUE(backend.RemoveLines(kIdLog, 1, 2));
  EXPECT_EQ(backend.GetText(kIdLog), "one\na\nb\n\nc\n");
  EXPECT_TRUE(backend.RemoveLines(kIdLog, 5, 3));
  EXPECT_EQ(backend.GetText(kIdLog), "one\na\nb\n\nc\n");
  EXPECT_TRUE(backend.RemoveLines(kIdLog, 0, 2));
  EXPECT_EQ(backend.GetText(kIdLog), "b\n\nc\n");
  EXPECT_EQ(backend.GetTextLength(kIdLog), 5);

  // An empty selection at the start: the text goes there.
  EXPECT_TRUE(backend.SetSelection(kIdLog, 0, 0));
  EXPECT_TRUE(backend.ReplaceSelection(kIdLog, "top\r\n"));
  EXPECT_EQ(backend.GetText(kIdLog), "top\nb\n\nc\n");
  // Positions past the text mean its end.
  EXPECT_TRUE(backend.SetSelection(kIdLog, 1000, 1000));
  EXPECT_TRUE(backend.ReplaceSelection(kIdLog, "end"));
  EXPECT_EQ(backend.GetText(kIdLog), "top\nb\n\nc\nend");

  EXPECT_TRUE(log.Clear());
  EXPECT_EQ(backend.GetTextLength(kIdLog), 0);
  EXPECT_EQ(backend.GetText(kIdLog), "");
  EXPECT_TRUE(log.DetachView());
}

// A worker's lines reach the pane in order once the window's thread runs.
void TheLogPaneTakesAWorkersLines(BackendHarness& harness) {
  const std::unique_ptr<Opened> opened = Open(harness);
  ASSERT_NE(opened, nullptr);
  DialogBackend& backend = *opened->backend;
  MessageLog log;
  DialogLogPane pane(backend, kIdLog, log);
  ASSERT_TRUE(log.AttachView(&pane));
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) {
      log.Printf("worker %d\n", i);
    }
  });
  worker.join();
  std::string expected;
  for (int i = 0; i < 50; ++i) {
    expected += "worker " + std::to_string(i) + "\n";
  }
  EXPECT_TRUE(harness.RunEventsUntil([&] { return backend.GetText(kIdLog) == expected; }))
      << backend.GetText(kIdLog);
  EXPECT_TRUE(log.DetachView());
}

// Calls posted from another thread run in order on the window's thread.
void PostsRunInOrderOnTheWindowsThread(BackendHarness& harness) {
  const std::unique_ptr<Opened> opened = Open(harness);
  ASSERT_NE(opened, nullptr);
  DialogBackend& backend = *opened->backend;
  constexpr size_t kCalls = 2000;
  std::vector<size_t> ran;
  bool allOnWindowThread = true;
  const std::thread::id windowThread = std::this_thread::get_id();
  std::thread poster([&] {
    for (size_t i = 0; i < kCalls; ++i) {
      backend.Post([&, i] {
        ran.push_back(i);
        allOnWindowThread = allOnWindowThread && std::this_thread::get_id() == windowThread;
      });
    }
  });
  poster.join();
  ASSERT_TRUE(harness.RunEventsUntil([&] { return ran.size() == kCalls; }));
  for (size_t i = 0; i < kCalls; ++i) {
    ASSERT_EQ(ran[i], i);
  }
  EXPECT_TRUE(allOnWindowThread);
}

// The timer ticks until it is stopped.
void TheTimerTicksUntilStopped(BackendHarness& harness) {
  const std::unique_ptr<Opened> opened = Open(harness);
  ASSERT_NE(opened, nullptr);
  DialogBackend& backend = *opened->backend;
  ASSERT_TRUE(backend.StartTimer(10));
  ASSERT_TRUE(harness.RunEventsUntil([&] { return opened->events.timerCount >= 2; }));
  backend.StopTimer();
  RunEventsFor(harness, 0);
  const int stopped = opened->events.timerCount;
  RunEventsFor(harness, 60);
  EXPECT_EQ(opened->events.timerCount, stopped);
}

// A modal run of another dialog ends with the result it is ended with.
void AModalRunEndsWithItsResult(BackendHarness& harness) {
  const std::unique_ptr<Opened> opened = Open(harness);
  ASSERT_NE(opened, nullptr);
  std::unique_ptr<DialogBackend> about = opened->backend->CreateSibling();
  ASSERT_NE(about, nullptr);
  RecordingEvents aboutEvents;
  ASSERT_TRUE(about->Create(*FindDialogTemplate(kAboutDialog), aboutEvents));
  about->Post([&] { about->EndDialog(7); });
  EXPECT_EQ(about->RunModal(), 7);
  // A backend without a window runs nothing.
  EXPECT_EQ(harness.Make()->RunModal(), -1);
}

// The window's extra room goes by the template's anchors; the rest keep
// their places.
void ExtraRoomGoesByTheAnchors(BackendHarness& harness) {
  const std::unique_ptr<Opened> opened = Open(harness);
  ASSERT_NE(opened, nullptr);
  DialogBackend& backend = *opened->backend;
  const DialogTemplate& dialog = *FindDialogTemplate(kMainDialog);
  std::vector<ControlPlace> before;
  for (const ControlTemplate& control : dialog.controls) {
    before.push_back(control.id < 0 ? ControlPlace{} : harness.Place(backend, control.id));
  }
  const ControlPlace romBefore = harness.Place(backend, kIdRomName);
  const ControlPlace browseBefore = harness.Place(backend, kIdBrowse);
  constexpr int kWider = 120;
  constexpr int kTaller = 90;
  harness.Grow(backend, kWider, kTaller);
  // The rom's path takes the width; Browse moves along at its side.
  const ControlPlace rom = harness.Place(backend, kIdRomName);
  const ControlPlace browse = harness.Place(backend, kIdBrowse);
  EXPECT_EQ(rom.right - romBefore.right, kWider);
  EXPECT_EQ(rom.left, romBefore.left);
  EXPECT_EQ(browse.left - rom.right, browseBefore.left - romBefore.right);
  bool anchored = false;
  for (size_t i = 0; i < dialog.controls.size(); ++i) {
    const ControlTemplate& control = dialog.controls[i];
    if (control.id < 0) {
      continue;
    }
    SCOPED_TRACE(control.id);
    ControlPlace expected = before[i];
    if ((control.anchor & kAnchorGrowWidth) != 0) {
      expected.right += kWider;
    }
    if ((control.anchor & kAnchorGrowHeight) != 0) {
      expected.bottom += kTaller;
    }
    if ((control.anchor & kAnchorFollowRight) != 0) {
      expected.left += kWider;
      expected.right += kWider;
    }
    if ((control.anchor & kAnchorFollowBottom) != 0) {
      expected.top += kTaller;
      expected.bottom += kTaller;
    }
    anchored = anchored || control.anchor != kAnchorNone;
    EXPECT_EQ(harness.Place(backend, control.id), expected);
  }
  EXPECT_TRUE(anchored);
}

// Files dropped from a file manager reach the dialog once per drop with
// their paths whole, over an edit as over a button; the edit does not take
// them as text.
void DroppedFilesReachTheDialogOnce(BackendHarness& harness) {
  const std::unique_ptr<Opened> opened = Open(harness);
  ASSERT_NE(opened, nullptr);
  DialogBackend& backend = *opened->backend;
  ASSERT_TRUE(backend.AcceptFileDrops());
  const TempDir folder;
  const std::string game = folder.File("Some Game \xc3\xa9.z64");
  const std::string archive = folder.File("other.zip");
  harness.DropFiles(backend, kIdRomName, {game});
  harness.DropFiles(backend, kIdBrowse, {game, archive});
  EXPECT_EQ(opened->events.drops, (std::vector<std::vector<std::string>>{{game}, {game, archive}}));
  EXPECT_EQ(backend.GetText(kIdRomName), "");
  EXPECT_TRUE(opened->events.seen.empty());
}

}  // namespace

const std::vector<ContractCase>& ContractCases() {
  static const std::vector<ContractCase> cases = {
      {"ControlsAreBuiltFromTheTemplates", ControlsAreBuiltFromTheTemplates},
      {"StatesRoundTrip", StatesRoundTrip},
      {"OtherIdsAndKindsFail", OtherIdsAndKindsFail},
      {"ToolTipsKeepTheirLines", ToolTipsKeepTheirLines},
      {"NotificationsReachTheDialog", NotificationsReachTheDialog},
      {"TheLogPaneAppendsAndRemovesLines", TheLogPaneAppendsAndRemovesLines},
      {"TheLogPaneTakesAWorkersLines", TheLogPaneTakesAWorkersLines},
      {"PostsRunInOrderOnTheWindowsThread", PostsRunInOrderOnTheWindowsThread},
      {"TheTimerTicksUntilStopped", TheTimerTicksUntilStopped},
      {"AModalRunEndsWithItsResult", AModalRunEndsWithItsResult},
      {"ExtraRoomGoesByTheAnchors", ExtraRoomGoesByTheAnchors},
      {"DroppedFilesReachTheDialogOnce", DroppedFilesReachTheDialogOnce},
  };
  return cases;
}

}  // namespace tarnwick::test
