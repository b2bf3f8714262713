// What only the Win32 backend shows, under Wine's null graphics driver
// (windows made and driven by messages without a display): the classes and
// styles the templates' controls are made of, the resizing frame, the
// system's scroll, list, dialog-key and system-menu messages, the modal loop,
// calls posted to a window that has gone, and the rich edit's own limits.
// The operations every backend keeps are backend_contract.cpp's.
#include <gtest/gtest.h>

// The system's headers before those that build on them.
#include "ui/win32/windows_api.h"

#include <commctrl.h>
#include <richedit.h>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "log/message_log.h"
#include "ui/dialog_log_pane.h"
#include "ui/resource_ids.h"
#include "ui/win32/wide_text.h"
#include "ui/win32/win32_dialog_backend.h"
#include "ui/win32/window_toolkit.h"
#include "win32_window_fixture.h"

namespace tarnwick::test {
namespace {

using namespace res;

class Win32Backend : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string failure;
    ASSERT_TRUE(StartWindowToolkit(&failure)) << failure;
  }

  void Open(int32_t templateId = kMainDialog) {
    const DialogTemplate* dialog = FindDialogTemplate(templateId);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(backend->Create(*dialog, events)) << backend->CreateFailure();
  }

  RecordingPrompts prompts;
  RecordingEvents events;
  std::unique_ptr<Win32DialogBackend> backend = std::make_unique<Win32DialogBackend>(prompts);
};

// The class a control of each kind is made of.
const wchar_t* ClassOfKind(ControlKind kind) {
  switch (kind) {
    case ControlKind::Label:
    case ControlKind::Icon:
      return L"Static";
    case ControlKind::GroupBox:
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
      return L"Button";
    case ControlKind::Edit:
      return L"Edit";
    case ControlKind::RichEdit:
      return L"RichEdit20W";
    case ControlKind::IpAddress:
      return L"SysIPAddress32";
    case ControlKind::ScrollBar:
      return L"ScrollBar";
    case ControlKind::DropDownList:
      return L"ComboBox";
  }
  return L"";
}

// The button style a button kind is made with; -1 for other kinds.
LONG ButtonTypeOf(const ControlTemplate& control) {
  const bool automatic = (control.style & kStyleAuto) != 0;
  switch (control.kind) {
    case ControlKind::GroupBox:
      return BS_GROUPBOX;
    case ControlKind::PushButton:
      return (control.style & kStyleDefault) != 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    case ControlKind::CheckBox:
      return automatic ? BS_AUTOCHECKBOX : BS_CHECKBOX;
    case ControlKind::RadioButton:
      return automatic ? BS_AUTORADIOBUTTON : BS_RADIOBUTTON;
    default:
      return -1;
  }
}

// The window's own children in creation order: the template's controls.
std::vector<HWND> ChildrenOf(HWND window) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

TEST_F(Win32Backend, ControlsAreBuiltFromEveryTemplateWithTheirIdsKindsAndStates) {
  for (const int32_t templateId : {kMainDialog, kAboutDialog}) {
    SCOPED_TRACE(templateId);
    backend = std::make_unique<Win32DialogBackend>(prompts);
    Open(templateId);
    const DialogTemplate& dialog = *FindDialogTemplate(templateId);
    HWND window = backend->Window();
    wchar_t caption[128] = {};
    GetWindowTextW(window, caption, 128);
    EXPECT_EQ(Utf8FromWide(caption), dialog.caption);
    // Not shown before its run.
    EXPECT_FALSE(IsWindowVisible(window));

    // Dialog units as they stand: the client area is the template's size
    // converted by the dialog's own font.
    RECT expected = {0, 0, dialog.width, dialog.height};
    ASSERT_TRUE(MapDialogRect(window, &expected));
    RECT client = {};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, expected.right);
    EXPECT_EQ(client.bottom, expected.bottom);
    LOGFONTW font = {};
    ASSERT_NE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)),
                         sizeof font, &font),
              0);
    EXPECT_EQ(Utf8FromWide(font.lfFaceName), dialog.fontName);

    const std::vector<HWND> children = ChildrenOf(window);
    ASSERT_EQ(children.size(), dialog.controls.size());
    for (size_t i = 0; i < children.size(); ++i) {
      const ControlTemplate& control = dialog.controls[i];
      HWND child = children[i];
      SCOPED_TRACE(control.id);
      SCOPED_TRACE(control.caption);
      EXPECT_EQ(ClassNameOf(child), ClassOfKind(control.kind));
      if (control.id >= 0) {
        EXPECT_EQ(backend->Control(control.id), child);
        EXPECT_EQ(GetDlgCtrlID(child), control.id);
      }
      const LONG style = GetWindowLongW(child, GWL_STYLE);
      EXPECT_EQ((style & WS_TABSTOP) != 0, (control.style & kStyleTabStop) != 0);
      EXPECT_EQ((style & WS_GROUP) != 0, (control.style & kStyleGroup) != 0);
      if (ButtonTypeOf(control) >= 0) {
        EXPECT_EQ(style & BS_TYPEMASK, ButtonTypeOf(control));
      }
      if (control.kind == ControlKind::Edit) {
        EXPECT_EQ((style & ES_NUMBER) != 0, (control.style & kStyleNumber) != 0);
      }
      if (control.kind == ControlKind::Label) {
        // A status line's sunken frame.
        EXPECT_EQ((style & SS_SUNKEN) != 0, (control.style & kStyleSunken) != 0);
      }
      if (control.kind == ControlKind::RichEdit) {
        EXPECT_NE(style & ES_READONLY, 0);
        EXPECT_NE(style & ES_MULTILINE, 0);
      }
      // A group box shows the template's caption with its mnemonic.
      if (control.kind == ControlKind::GroupBox) {
        wchar_t text[128] = {};
        GetWindowTextW(child, text, 128);
        EXPECT_EQ(Utf8FromWide(text), control.caption);
      }
    }
  }
}

TEST_F(Win32Backend, TheMainWindowResizesDownToItsTemplateSizeTheAboutBoxNot) {
  Open();
  HWND window = backend->Window();
  EXPECT_NE(GetWindowLongW(window, GWL_STYLE) & WS_THICKFRAME, 0);
  RECT frame = {};
  GetWindowRect(window, &frame);
  MINMAXINFO limits = {};
  SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x, frame.right - frame.left);
  EXPECT_EQ(limits.ptMinTrackSize.y, frame.bottom - frame.top);

  // The About box is not resizable.
  std::unique_ptr<DialogBackend> about = backend->CreateSibling();
  RecordingEvents aboutEvents;
  ASSERT_TRUE(about->Create(*FindDialogTemplate(kAboutDialog), aboutEvents));
  HWND aboutWindow = static_cast<Win32DialogBackend&>(*about).Window();
  EXPECT_EQ(GetWindowLongW(aboutWindow, GWL_STYLE) & WS_THICKFRAME, 0);
}

// Texts reach the system as UTF-16, whatever its code page.
TEST_F(Win32Backend, TheCaptionAndAListsTextCrossAsUtf8) {
  Open();
  EXPECT_TRUE(backend->SetCaption("Tarnwick ✓"));
  wchar_t caption[64] = {};
  GetWindowTextW(backend->Window(), caption, 64);
  EXPECT_EQ(std::wstring(caption), L"Tarnwick \u2713");
  HWND list = backend->Control(kIdAspiDrive);
  SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"1:0:0 \u2713"));
  SendMessageW(list, CB_SETCURSEL, 0, 0);
  EXPECT_EQ(backend->GetListText(kIdAspiDrive), "1:0:0 ✓");
}

TEST_F(Win32Backend, TheSystemsMessagesReachTheDialog) {
  Open();
  HWND window = backend->Window();
  // Building the window raised nothing.
  EXPECT_TRUE(events.seen.empty());

  SendMessageW(window, WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0),
               reinterpret_cast<LPARAM>(backend->Control(kIdFrequencySpin)));
  SendMessageW(window, WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0),
               reinterpret_cast<LPARAM>(backend->Control(kIdFrequencySpin)));
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(kIdSptiDrive, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(backend->Control(kIdSptiDrive)));
  // Enter and Escape: the dialog manager's OK and Cancel commands.
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  EXPECT_EQ(events.seen, (std::vector<std::string>{"scroll 1018 0", "scroll 1018 8",
                                                   "selection 1032", "click 1", "click 2"}));

  // The system menu: the entry appended after a separator, its command
  // raised, the system's own commands left to the system.
  events.seen.clear();
  ASSERT_TRUE(backend->AppendSystemMenuItem(kAboutCommand, "&About Tarnwick..."));
  HMENU menu = GetSystemMenu(window, FALSE);
  const int count = GetMenuItemCount(menu);
  ASSERT_GE(count, 2);
  EXPECT_EQ(GetMenuItemID(menu, count - 1), static_cast<UINT>(kAboutCommand));
  wchar_t entry[64] = {};
  GetMenuStringW(menu, count - 1, entry, 64, MF_BYPOSITION);
  EXPECT_EQ(std::wstring(entry), L"&About Tarnwick...");
  MENUITEMINFOW separator = {};
  separator.cbSize = sizeof separator;
  separator.fMask = MIIM_FTYPE;
  ASSERT_TRUE(GetMenuItemInfoW(menu, count - 2, TRUE, &separator));
  EXPECT_NE(separator.fType & MFT_SEPARATOR, 0u);
  SendMessageW(window, WM_SYSCOMMAND, kAboutCommand, 0);
  SendMessageW(window, WM_SYSCOMMAND, kAboutCommand | 0x3, 0);
  // The window manager's close arrives as SC_CLOSE, then WM_CLOSE.
  SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(events.seen, (std::vector<std::string>{"system 16", "system 19", "close"}));
  // A close request alone ends nothing.
  EXPECT_TRUE(IsWindow(window));
}

TEST_F(Win32Backend, AModalRunEndsWithItsResultAndTheOwnerIsDisabledMeanwhile) {
  Open();
  std::unique_ptr<DialogBackend> about = backend->CreateSibling();
  RecordingEvents aboutEvents;
  ASSERT_TRUE(about->Create(*FindDialogTemplate(kAboutDialog), aboutEvents));
  bool ownerEnabled = true;
  about->Post([&] {
    ownerEnabled = IsWindowEnabled(backend->Window()) != FALSE;
    about->EndDialog(7);
  });
  EXPECT_EQ(about->RunModal(), 7);
  EXPECT_FALSE(ownerEnabled);
  EXPECT_TRUE(IsWindowEnabled(backend->Window()));

  // The owner going takes the running window along: the run ends as a
  // cancel, and neither backend touches its window again.
  about->Post([&] { DestroyWindow(backend->Window()); });
  EXPECT_EQ(about->RunModal(), kIdCancel);
  EXPECT_EQ(backend->Window(), nullptr);
  EXPECT_EQ(static_cast<Win32DialogBackend&>(*about).Window(), nullptr);
  EXPECT_EQ(about->RunModal(), -1);
  EXPECT_FALSE(about->SetText(kIdOk, "x"));
}

TEST_F(Win32Backend, CallsPostedToAWindowThatHasGoneAreDroppedWithTheirCaptures) {
  Open();
  auto capture = std::make_shared<int>(0);
  int ran = 0;
  backend->Post([capture, &ran] { ++ran; });
  EXPECT_EQ(capture.use_count(), 2);
  // A poster that keeps going while the window goes.
  std::atomic<bool> stop{false};
  std::thread poster([&] {
    while (!stop) {
      backend->Post([capture, &ran] { ++ran; });
    }
  });
  Sleep(20);
  DestroyWindow(backend->Window());
  stop = true;
  poster.join();
  backend->Post([capture, &ran] { ++ran; });
  PumpWaiting();
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(capture.use_count(), 1);
}

// The rich edit is read-only for the operator, not for the log, and takes
// more than its own default limit of 32767 characters.
TEST_F(Win32Backend, TheLogPaneIsReadOnlyAndGrowsPastTheRichEditsLimit) {
  Open();
  MessageLog log;
  DialogLogPane pane(*backend, kIdLog, log);
  ASSERT_TRUE(backend->SetWordWrap(kIdLog));
  ASSERT_TRUE(log.AttachView(&pane));
  EXPECT_NE(GetWindowLongW(backend->Control(kIdLog), GWL_STYLE) & ES_READONLY, 0);
  // Numbered, so that no line repeats the one before (which would be counted).
  const std::string line(95, 'x');
  for (int i = 0; i < 400; ++i) {
    log.Printf("%s %03d\n", line.c_str(), i);
  }
  EXPECT_EQ(backend->GetTextLength(kIdLog), 40000);
  EXPECT_TRUE(log.DetachView());
}

// The pane keeps its last lines, counted as the paragraphs they are however
// they wrap, and says so once at the top.
TEST_F(Win32Backend, TheLogPaneKeepsItsLastLinesAndSaysSoOnce) {
  constexpr int kKept = DialogLogPane::kKeptLines;
  Open();
  MessageLog log;
  DialogLogPane pane(*backend, kIdLog, log);
  ASSERT_TRUE(backend->SetWordWrap(kIdLog));
  ASSERT_TRUE(log.AttachView(&pane));
  // Wider than the pane: it shows as several lines.
  log.Printf("%s\n", std::string(400, 'x').c_str());
  for (int i = 0; i < kKept + 5; ++i) {
    log.Printf("line %d\n", i);
  }
  log.Printf("a\rb\r\nc\n");
  // 1 + kKept + 5 + 3 lines: the long one and lines 0 to 7 went.
  std::string expected = "(Older lines were dropped: the log keeps its last 10000 lines)\n";
  for (int i = 8; i < kKept + 5; ++i) {
    expected += "line " + std::to_string(i) + "\n";
  }
  expected += "a\nb\nc\n";
  EXPECT_EQ(backend->GetText(kIdLog), expected);
  EXPECT_TRUE(log.DetachView());
}

}  // namespace
}  // namespace tarnwick::test
