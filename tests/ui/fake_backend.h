// FakeBackend: a window system in memory that records each control's text, state and notifications.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ui/dialog_backend.h"

namespace tarnwick::test {

// A window system in memory: every control of the template is a record of
// its text, check, address, enabled and shown state. Like the native
// controls, setting an edit's or address control's text to something new
// raises a text change notification.
class FakeBackend final : public DialogBackend {
 public:
  bool Create(const DialogTemplate& dialog, DialogEvents& events) override;
  int32_t RunModal() override;
  void ShowWindow() override {}
  void EndDialog(int32_t result) override { ended = result; }
  std::unique_ptr<DialogBackend> CreateSibling() override;

  bool SetCaption(const char* text) override;
  bool SetIcon(int32_t iconId) override;
  bool AppendSystemMenuItem(int32_t command, const char* text) override;

  bool SetText(int32_t id, const char* text) override;
  std::string GetText(int32_t id) override;
  bool SetCheck(int32_t id, int32_t state) override;
  int32_t GetCheck(int32_t id) override;
  bool SetRadioIndex(int32_t firstId, int32_t index) override;
  int32_t GetRadioIndex(int32_t firstId) override;
  bool SetAddress(int32_t id, uint32_t address) override;
  bool GetAddress(int32_t id, uint32_t* address) override;
  std::string GetListText(int32_t id) override;
  bool SetListItems(int32_t id, const std::vector<std::string>& items) override;
  int32_t GetListIndex(int32_t id) override;

  bool EnableControl(int32_t id, bool enable) override;
  bool IsControlEnabled(int32_t id) override;
  bool ShowControl(int32_t id, bool show) override;
  bool IsControlShown(int32_t id) override;
  bool SetFocus(int32_t id) override;

  int32_t GetTextLength(int32_t id) override;
  bool SetSelection(int32_t id, int32_t start, int32_t end) override;
  bool ReplaceSelection(int32_t id, const char* text) override;
  bool RemoveLines(int32_t id, int32_t first, int32_t count) override;
  bool SetWordWrap(int32_t id) override;
  bool SetToolTip(int32_t id, const char* text) override;

  int32_t MessageBox(const char* text) override;
  bool OpenFileDialog(const char* filter, const std::string& folder, std::string* path) override;
  bool AcceptFileDrops() override;
  bool StartTimer(int32_t milliseconds) override;
  void StopTimer() override;
  void Post(std::function<void()> task) override;

  // What the operator would do: the notifications of the real window.
  void Type(int32_t id, const std::string& text);  // new edit text, then its notification
  void Click(int32_t id);
  void Scroll(int32_t id, int32_t code);
  // Picks entry `index` of a drop-down list, then its notification.
  void Pick(int32_t id, int32_t index);
  // Files dropped from a file manager: told only when the window takes them.
  void Drop(const std::vector<std::string>& paths);
  // Sets a control's text without a notification (a state to start from).
  void Preset(int32_t id, const std::string& text);
  void RunPosted();
  // Runs posted tasks, and those they post, until none waits.
  void RunAllPosted();
  // The timer running out once, as the real window's would.
  void Tick();

  struct Control {
    ControlKind kind = ControlKind::Label;
    std::string text;
    int32_t check = 0;
    uint32_t address = 0;
    bool enabled = true;
    bool shown = true;
    std::string toolTip;
    size_t selectionStart = 0;
    size_t selectionEnd = 0;
    // A drop-down list's entries and the selected one (-1: none).
    std::vector<std::string> items;
    int32_t selected = -1;
  };
  Control* Find(int32_t id);

  const DialogTemplate* dialog = nullptr;
  DialogEvents* events = nullptr;
  std::string caption;
  int32_t icon = 0;
  std::vector<std::pair<int32_t, std::string>> systemMenu;
  std::map<int32_t, Control> controls;
  // Radio groups by first id: the ids of their buttons in order.
  std::map<int32_t, std::vector<int32_t>> radioGroups;
  int32_t focus = 0;
  std::vector<std::string> messages;
  std::vector<std::string> filters;
  // The folder each open-file dialog opened in.
  std::vector<std::string> dialogFolders;
  bool takesDrops = false;
  std::optional<std::string> fileAnswer;  // none: the operator cancels
  // Posted from any thread, as a worker's log drains are.
  std::mutex postedMutex;
  std::vector<std::function<void()>> posted;
  std::optional<int32_t> ended;
  int32_t modalRuns = 0;
  int32_t timerInterval = 0;  // 0: no timer runs
  // Backends made for other dialogs so far.
  int32_t siblingsMade = 0;
  // What a modal run does before it returns, for the dialog being run.
  std::function<void(FakeBackend&)> onModal;
};

}  // namespace tarnwick::test
