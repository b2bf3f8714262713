// Win32DialogBackend: the dialog layer over the system's dialog manager and its control classes.
#pragma once

#include "ui/win32/windows_api.h"

#include <shellapi.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/dialog_backend.h"
#include "ui/dialog_layout.h"
#include "ui/win32/posted_tasks.h"
#include "ui/win32/tool_tips.h"

namespace tarnwick {

class NativePrompts;

// The dialog layer over the system's own dialogs: the window is made by the
// dialog manager from a template built in memory from the layer's data,
// controls are reached by id with the messages of their classes, and the
// notifications of the window become the dialog's. A modal run is a message
// loop of its own, so the window exists (and is initialised) before it is
// shown. The window's thread is the thread that calls Create.
class Win32DialogBackend final : public DialogBackend {
 public:
  // `owner`: the window this one belongs to, disabled while this one runs
  // modally; none for the main window.
  explicit Win32DialogBackend(NativePrompts& prompts, HWND owner = nullptr);
  // Destroys the window; calls posted to it are dropped.
  ~Win32DialogBackend() override;
  Win32DialogBackend(const Win32DialogBackend&) = delete;
  Win32DialogBackend& operator=(const Win32DialogBackend&) = delete;

  bool Create(const DialogTemplate& dialog, DialogEvents& events) override;
  int32_t RunModal() override;
  void ShowWindow() override;
  void EndDialog(int32_t result) override;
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
  bool SetToolTip(int32_t id, const char* text) override;

  int32_t GetTextLength(int32_t id) override;
  bool SetSelection(int32_t id, int32_t start, int32_t end) override;
  bool ReplaceSelection(int32_t id, const char* text) override;
  bool RemoveLines(int32_t id, int32_t first, int32_t count) override;
  bool SetWordWrap(int32_t id) override;

  int32_t MessageBox(const char* text) override;
  bool OpenFileDialog(const char* filter, const std::string& folder, std::string* path) override;
  bool AcceptFileDrops() override;

  bool StartTimer(int32_t milliseconds) override;
  void StopTimer() override;
  void Post(std::function<void()> task) override;

  // The window and its controls, for the program shell and tests.
  HWND Window() const { return window; }
  HWND Control(int32_t id) const;
  // The text that a control shows under the pointer; empty for none.
  std::string ToolTipText(int32_t id) const;
  // Why Create failed, naming the call and what to check; empty otherwise.
  const std::string& CreateFailure() const { return createFailure; }

 private:
  struct ControlEntry {
    HWND handle = nullptr;
    ControlKind kind = ControlKind::Label;
  };
  // A control that moves or grows with the window, and where it sits at the
  // template's size.
  struct AnchoredControl {
    HWND handle = nullptr;
    uint8_t anchor = kAnchorNone;
    PixelRect atTemplate;
  };
  // The radio buttons of one group, in template order.
  struct RadioGroup {
    int32_t firstId = 0;
    std::vector<HWND> buttons;
  };

  static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  // True when the message was handled here.
  bool Handle(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* result);
  void Command(int32_t id, int32_t code);
  // The files of a drop from a file manager, to the dialog; the drop is
  // released.
  void TakeDrop(HDROP drop);
  // Places the anchored controls for the window's present client size.
  void LayOut();
  void Gone();
  // The control `id` when it is of kind `kind`, else none.
  HWND ControlOf(int32_t id, ControlKind kind) const;
  const ControlEntry* Entry(int32_t id) const;
  RadioGroup* FindRadioGroup(int32_t firstId);
  // Gives the control that SetFocus asked for the focus, once shown.
  void ApplyFocus();
  void EnableOwner();

  NativePrompts& prompts;
  HWND owner;
  HWND window = nullptr;
  DialogEvents* events = nullptr;
  // Off while the dialog manager builds the controls: what they raise then
  // is not the operator's and comes before the dialog is initialised.
  bool notify = false;
  std::unordered_map<int32_t, ControlEntry> controls;
  std::vector<RadioGroup> radioGroups;
  std::vector<AnchoredControl> anchored;
  // The client size at the template's size, and the window's size then:
  // the smallest the operator may make it.
  PixelSize templateClient;
  POINT minimumSize = {0, 0};
  // The commands that AppendSystemMenuItem added, low four bits clear.
  std::vector<int32_t> systemCommands;
  HICON icon = nullptr;
  HWND focus = nullptr;
  bool ended = false;
  bool ownerDisabled = false;
  int32_t result = 0;
  std::string createFailure;
  ToolTips tips;
  PostedTasks posted;
};

}  // namespace tarnwick
