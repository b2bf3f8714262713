// The main window on the Win32 backend under Wine's null graphics driver:
// its icons, the About box from the system menu, the prompts in the system's
// form, the window manager's close and Esc that closes nothing, and the
// resources that tarnwick.exe carries. The window's logic is
// dialog_logic_test.cpp's.
#include <gtest/gtest.h>

// The system's headers before those that build on them.
#include "ui/win32/windows_api.h"

#include <commctrl.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include "control/program_identity.h"
#include "log/message_log.h"
#include "settings/address_text.h"
#include "settings/settings_store.h"
#include "support/held_port.h"
#include "support/setting_values.h"
#include "support/temp_dir.h"
#include "ui/main_dialog.h"
#include "ui/resource_ids.h"
#include "ui/win32/wide_text.h"
#include "ui/win32/win32_dialog_backend.h"
#include "ui/win32/window_toolkit.h"
#include "win32_window_fixture.h"

namespace tarnwick::test {
namespace {

using namespace res;

class Win32MainWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string failure;
    ASSERT_TRUE(StartWindowToolkit(&failure)) << failure;
  }

  void Open() { ASSERT_TRUE(dialog.Create()) << backend.CreateFailure(); }

  TempDir folder;
  MessageLog log;
  SettingsStore settings;
  RecordingPrompts prompts;
  Win32DialogBackend backend{prompts};
  MainDialog dialog{backend, settings, log,
                    SessionFolders{folder.Folder(), folder.Folder(), folder.Folder()}};
};

// Icon 135 from the resources linked in, as both window icons.
TEST_F(Win32MainWindow, OpensWithTheProgramsIconAsBothWindowIcons) {
  Open();
  EXPECT_NE(SendMessageW(backend.Window(), WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_NE(SendMessageW(backend.Window(), WM_GETICON, ICON_SMALL, 0), 0);
}

TEST_F(Win32MainWindow, TheSystemMenusAboutEntryShowsTheAboutBox) {
  Open();
  bool shown = false;
  bool iconShown = false;
  std::string version;
  // Runs inside the About box's modal loop: the main window's calls still run.
  backend.Post([&] {
    HWND about = FindWindowW(nullptr, L"About Tarnwick");
    shown = about != nullptr && IsWindowVisible(about) != FALSE;
    HWND icon = about == nullptr ? nullptr : GetWindow(about, GW_CHILD);
    iconShown = icon != nullptr && SendMessageW(icon, STM_GETICON, 0, 0) != 0;
    wchar_t line[64] = {};
    GetDlgItemTextW(about, kIdAboutVersion, line, 64);
    version = Utf8FromWide(line);
    if (about != nullptr) {
      PostMessageW(about, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
  });
  SendMessageW(backend.Window(), WM_SYSCOMMAND, kAboutCommand, 0);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(iconShown);
  EXPECT_EQ(version, "Version 1.0.0.0");
  EXPECT_EQ(FindWindowW(nullptr, L"About Tarnwick"), nullptr);
}

TEST_F(Win32MainWindow, PromptsGetTheProgramsTextsInTheSystemsForm) {
  Open();
  // A value out of range: the message box over the window, the old value back.
  backend.SetText(kIdDelay, "1001");
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0], L"Delay must be between 0 and 1000");
  EXPECT_EQ(prompts.titles[0], L"Tarnwick");
  EXPECT_EQ(backend.GetText(kIdDelay), "20");
  EXPECT_EQ(IntSetting(settings, "Delay"), 20);

  // Browse: the filter as NUL-separated pairs; a wide path comes back as UTF-8.
  prompts.chosen = L"C:\\roms\\Gr\u00fc\u00dfe.z64";
  SendMessageW(backend.Control(kIdBrowse), BM_CLICK, 0, 0);
  ASSERT_EQ(prompts.filters.size(), 1u);
  const std::wstring filter = prompts.filters[0];
  constexpr wchar_t kExpected[] = L"Rom Files\0*.rom;*.v64;*.n64;*.d64;*.z64\0All Files\0*.*\0";
  // With the literal's own closing NUL: the list ends in two.
  const std::wstring expected(kExpected, sizeof kExpected / sizeof kExpected[0]);
  EXPECT_EQ(filter, expected);
  EXPECT_EQ(TextSetting(settings, "N64 Rom Name"), "C:\\roms\\Grüße.z64");
  EXPECT_EQ(backend.GetText(kIdRomName), "C:\\roms\\Grüße.z64");
}

TEST_F(Win32MainWindow, TheWindowManagersCloseSavesTheSettingsAndEndsTheRun) {
  Open();
  backend.SetText(kIdFrequency, "17");
  backend.Post([&] { SendMessageW(backend.Window(), WM_SYSCOMMAND, SC_CLOSE, 0); });
  EXPECT_EQ(backend.RunModal(), kIdCancel);
  SettingsStore saved;
  ASSERT_TRUE(saved.Load(folder.File("settings.ini").c_str()));
  EXPECT_EQ(IntSetting(saved, "Frequency"), 17);
  // The pane is detached: the log prints nowhere now.
  EXPECT_FALSE(log.Printf("after the close\n"));
}

// The focus starts in the log; Esc there, by either way a key reaches the
// log, neither closes the window nor stops serving. The close still does both.
TEST_F(Win32MainWindow, EscapeInTheLogLeavesTheWindowServingAndTheCloseStillCloses) {
  const std::string image = folder.File("escape.gcm");
  {
    std::FILE* file = std::fopen(image.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::vector<char> bytes(4096, 'x');
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  settings.Set("PC Address", "127.0.0.1");
  settings.Set("PC Port", "0");
  settings.Set("Image Type", "0");
  settings.Set("Image Name", image.c_str());
  Open();
  SendMessageW(backend.Control(kIdRunRom), BM_CLICK, 0, 0);
  ASSERT_TRUE(dialog.Control().IsRunning());
  HWND pane = backend.Control(kIdLog);

  struct Way {
    const char* name;
    void (*press)(HWND);
  };
  const Way ways[] = {
      // Through the modal loop's dialog manager, as a typed key comes.
      {"posted to the log",
       [](HWND control) {
         PostMessageW(control, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
         PostMessageW(control, WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0010001u));
       }},
      // Past the dialog manager, straight to the control.
      {"sent to the log",
       [](HWND control) {
         SendMessageW(control, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
         SendMessageW(control, WM_CHAR, 0x1B, 0x00010001);
         SendMessageW(control, WM_KEYUP, VK_ESCAPE, static_cast<LPARAM>(0xC0010001u));
       }},
  };
  std::vector<std::string> survived;
  size_t next = 0;
  // Each press, then a look once what the press posted has been handled;
  // after the last, the window manager's close.
  std::function<void()> press = [&] {
    if (next == std::size(ways)) {
      SendMessageW(backend.Window(), WM_CLOSE, 0, 0);
      return;
    }
    SetFocus(pane);
    ways[next].press(pane);
    backend.Post([&] {
      backend.Post([&] {
        if (IsWindowVisible(backend.Window()) != FALSE && dialog.Control().IsRunning()) {
          survived.push_back(ways[next].name);
        }
        ++next;
        press();
      });
    });
  };
  backend.Post(press);
  EXPECT_EQ(backend.RunModal(), kIdCancel);
  EXPECT_EQ(survived, (std::vector<std::string>{"posted to the log", "sent to the log"}));
  EXPECT_EQ(next, std::size(ways));
  EXPECT_FALSE(dialog.Control().IsRunning());
}

// The console found, as the server's worker tells it (under Wine every
// loopback sender looks like 127.0.0.1, so no second console can knock): the
// offer bar in the status line's place, its answer saved and given to the
// server; and a "PC Address" this computer lacks offers its addresses.
TEST_F(Win32MainWindow, OffersShowInTheStatusLinesPlaceAndTheirAnswersAreSaved) {
  Open();
  backend.ShowWindow();
  const auto visible = [&](int32_t id) { return IsWindowVisible(backend.Control(id)) != FALSE; };
  EXPECT_TRUE(visible(kIdStatus));
  EXPECT_FALSE(visible(kIdOfferAccept));
  // From another thread, as the worker's word comes.
  const uint32_t console = ToNetworkOrder(0xC0A8002Au);  // 192.168.0.42
  std::thread worker([&] { dialog.Control().Advice().TellIgnoredSender(console, 0); });
  worker.join();
  ASSERT_TRUE(PumpUntil([&] { return visible(kIdOfferAccept); }));
  EXPECT_FALSE(visible(kIdStatus));
  EXPECT_TRUE(visible(kIdConsoleOffer));
  EXPECT_TRUE(visible(kIdOfferDismiss));
  EXPECT_NE(backend.GetText(kIdConsoleOffer).find("192.168.0.42"), std::string::npos);
  EXPECT_EQ(backend.GetText(kIdOfferAccept), "Answer this console");

  SendMessageW(backend.Control(kIdOfferAccept), BM_CLICK, 0, 0);
  EXPECT_FALSE(visible(kIdOfferAccept));
  EXPECT_TRUE(visible(kIdStatus));
  EXPECT_EQ(dialog.Control().Server().ConsoleAddress(), console);
  SettingsStore saved;
  ASSERT_TRUE(saved.Load(folder.File("settings.ini").c_str()));
  EXPECT_EQ(TextSetting(saved, "GC Address"), "192.168.0.42");
  uint32_t shown = 0;
  ASSERT_TRUE(backend.GetAddress(kIdGcAddress, &shown));
  EXPECT_EQ(shown, 0xC0A8002Au);

  if (!UnassignedAddressIsRefused()) {
    std::printf("%s\n", kUnassignedAddressBound);
    dialog.PrepareClose();
    return;
  }
  // 192.0.2.1 is never any computer's; nothing is sent to it.
  saved.Set("PC Address", "192.0.2.1");
  saved.Set("PC Port", "0");
  saved.Set("Image Type", "0");
  ASSERT_TRUE(saved.Save(folder.File("settings.ini").c_str()));
  settings.Set("PC Address", "192.0.2.1");
  settings.Set("PC Port", "0");
  settings.Set("Image Type", "0");
  const std::string image = folder.File("bound.gcm");
  {
    std::FILE* file = std::fopen(image.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::vector<char> bytes(4096, 'x');
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  settings.Set("Image Name", image.c_str());
  SendMessageW(backend.Control(kIdRunRom), BM_CLICK, 0, 0);
  ASSERT_FALSE(dialog.Control().IsRunning());
  EXPECT_TRUE(visible(kIdAddressList));
  EXPECT_TRUE(visible(kIdAddressOffer));
  EXPECT_EQ(backend.GetText(kIdOfferAccept), "Use this address");
  // The first entry is loopback's when nothing comes before it; chosen by
  // its text either way.
  HWND list = backend.Control(kIdAddressList);
  const LRESULT loopback = SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(L"127.0.0.1"));
  ASSERT_NE(loopback, CB_ERR);
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(loopback), 0);
  SendMessageW(backend.Control(kIdOfferAccept), BM_CLICK, 0, 0);
  EXPECT_FALSE(visible(kIdAddressList));
  EXPECT_EQ(TextSetting(settings, "PC Address"), "127.0.0.1");
  EXPECT_TRUE(dialog.Control().IsRunning());
  SettingsStore again;
  ASSERT_TRUE(again.Load(folder.File("settings.ini").c_str()));
  EXPECT_EQ(TextSetting(again, "PC Address"), "127.0.0.1");
  dialog.PrepareClose();
}

TEST(Win32Resources, TheProgramsResourcesMatchItsData) {
  wchar_t about[64] = {};
  ASSERT_GT(LoadStringW(GetModuleHandleW(nullptr), kAboutString, about, 64), 0);
  EXPECT_EQ(Utf8FromWide(about), FindStringResource(kAboutString));
  for (const int size : {16, 32, 48, 256}) {
    SCOPED_TRACE(size);
    HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgramIcon), IMAGE_ICON,
                             size, size, 0);
    ASSERT_NE(icon, nullptr);
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(static_cast<HICON>(icon), &info));
    BITMAP bitmap = {};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, size);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(static_cast<HICON>(icon));
  }
}

// A text of the version block of the program file `path` (this program's own
// when null); empty when missing.
std::string VersionText(const wchar_t* name, const wchar_t* path = nullptr) {
  wchar_t own[MAX_PATH] = {};
  if (path == nullptr) {
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    path = own;
  }
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
  std::vector<unsigned char> block(size);
  if (size == 0 || GetFileVersionInfoW(path, 0, size, block.data()) == FALSE) {
    return {};
  }
  const std::wstring key = std::wstring(L"\\StringFileInfo\\040904E4\\") + name;
  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueW(block.data(), key.c_str(), &value, &length) == FALSE || length == 0) {
    return {};
  }
  return Utf8FromWide(static_cast<const wchar_t*>(value), static_cast<int>(length) - 1);
}

TEST(Win32Resources, TheVersionBlockTellsWhatTheProgramsTell) {
  EXPECT_EQ(VersionText(L"ProductName"), kProductName);
  EXPECT_EQ(VersionText(L"FileDescription"), kProductName);
  EXPECT_EQ(VersionText(L"ProductVersion"), kProductVersion);
  EXPECT_EQ(VersionText(L"FileVersion"), kProductVersion);
  EXPECT_EQ(VersionText(L"LegalCopyright"), kCopyrightLine);
  EXPECT_EQ(VersionText(L"OriginalFilename"), "Tarnwick.exe");
}

// The three programs of the package as built: each with the version block,
// the icon, and a manifest that makes UTF-8 its narrow code page.
TEST(Win32Resources, EveryProgramOfThePackageCarriesItsVersionIconAndManifest) {
  const struct {
    const wchar_t* path;
    const char* file;
  } programs[] = {{TARNWICK_WINDOW_EXE, "Tarnwick.exe"},
                  {TARNWICK_SERVE_EXE, "tarnwick-serve.exe"},
                  {TARNWICK_CONSOLE_SIM_EXE, "console-sim.exe"}};
  for (const auto& program : programs) {
    SCOPED_TRACE(program.file);
    EXPECT_EQ(VersionText(L"ProductName", program.path), kProductName);
    EXPECT_EQ(VersionText(L"ProductVersion", program.path), kProductVersion);
    EXPECT_EQ(VersionText(L"FileVersion", program.path), kProductVersion);
    EXPECT_EQ(VersionText(L"LegalCopyright", program.path), kCopyrightLine);
    EXPECT_EQ(VersionText(L"OriginalFilename", program.path), program.file);
    EXPECT_EQ(VersionText(L"InternalName", program.path), program.file);
    EXPECT_NE(VersionText(L"FileDescription", program.path), "");

    HMODULE file = LoadLibraryExW(program.path, nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(file, nullptr);
    EXPECT_NE(FindResourceW(file, MAKEINTRESOURCEW(kProgramIcon), RT_GROUP_ICON), nullptr);
    HRSRC manifest = FindResourceW(file, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(manifest, nullptr);
    HGLOBAL loaded = LoadResource(file, manifest);
    const auto* bytes = static_cast<const char*>(LockResource(loaded));
    ASSERT_NE(bytes, nullptr);
    const std::string text(bytes, SizeofResource(file, manifest));
    EXPECT_NE(text.find(">UTF-8</activeCodePage>"), std::string::npos) << text;
    FreeLibrary(file);
  }
}

}  // namespace
}  // namespace tarnwick::test
