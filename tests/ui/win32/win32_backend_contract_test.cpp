// The DialogBackend contract on the Win32 backend, under Wine's null graphics driver.
#include <gtest/gtest.h>

// The system's headers before those that build on them.
#include "ui/win32/windows_api.h"

#include <shlobj.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backend_contract.h"
#include "ui/win32/wide_text.h"
#include "ui/win32/win32_dialog_backend.h"
#include "ui/win32/window_toolkit.h"
#include "win32_window_fixture.h"

namespace tarnwick::test {
namespace {

// The cast is unchecked: it holds only for a Win32DialogBackend, which is what Make() builds.
Win32DialogBackend& Win32(DialogBackend& backend) {
  return static_cast<Win32DialogBackend&>(backend);
}

class Win32Harness final : public BackendHarness {
 public:
  std::unique_ptr<DialogBackend> Make() override {
    return std::make_unique<Win32DialogBackend>(prompts);
  }
  bool RunEventsUntil(const std::function<bool()>& done) override { return PumpUntil(done); }
  void Click(DialogBackend& backend, int32_t id) override {
    // Sent, not posted, so the button has handled the click before this returns.
    SendMessageW(Win32(backend).Control(id), BM_CLICK, 0, 0);
  }
  std::string ToolTip(DialogBackend& backend, int32_t id) override {
    return Win32(backend).ToolTipText(id);
  }
  ControlPlace Place(DialogBackend& backend, int32_t id) override {
    RECT rect = {};
    GetWindowRect(Win32(backend).Control(id), &rect);
    // GetWindowRect gives screen coordinates; a RECT converts as two points, its corners. With the
    // client area's origin at 100,50, a control at 110,70 lands at 10,20.
    MapWindowPoints(nullptr, Win32(backend).Window(), reinterpret_cast<POINT*>(&rect), 2);
    return {rect.left, rect.top, rect.right, rect.bottom};
  }
  void Grow(DialogBackend& backend, int wider, int taller) override {
    HWND window = Win32(backend).Window();
    RECT frame = {};
    GetWindowRect(window, &frame);
    // The size covers the whole frame, so the growth is added to the outer width and height;
    // SWP_NOMOVE makes the zero position ignored.
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left + wider,
                 frame.bottom - frame.top + taller, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The drop as the shell hands it over: a DROPFILES block of wide paths,
  // sent to the window, since the controls take no files of their own. The
  // receiver releases it.
  void DropFiles(DialogBackend& backend, int32_t /*id*/,
                 const std::vector<std::string>& paths) override {
    std::wstring names;
    for (const std::string& path : paths) {
      names += WideFromUtf8(path);
      names += L'\0';
    }
    // Each name ends in a NUL and one more ends the list: "a" and "b" become a, NUL, b, NUL, NUL,
    // five units. An empty path would end it early.
    names += L'\0';
    // GHND gives a movable, zeroed block, so the header fields not set below stay zero.
    HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
    ASSERT_NE(block, nullptr);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
    // The byte offset from the block's start to the names, which follow the header directly.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(),
                names.size() * sizeof(wchar_t));
    GlobalUnlock(block);
    SendMessageW(Win32(backend).Window(), WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
  }

 private:
  // Handed to each backend that Make() builds, so the harness must outlive them.
  RecordingPrompts prompts;
};

class Win32BackendContract : public ::testing::TestWithParam<ContractCase> {
 protected:
  static void SetUpTestSuite() {
    std::string failure;
    ASSERT_TRUE(StartWindowToolkit(&failure)) << failure;
  }
};

TEST_P(Win32BackendContract, Holds) {
  // A new harness for each case, so no recorded prompts carry over.
  Win32Harness harness;
  GetParam().run(harness);
}

// One test per contract row; gtest needs the row names unique, of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Win32, Win32BackendContract, ::testing::ValuesIn(ContractCases()),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace tarnwick::test
