// The dialog layer over the system's own dialogs: template, messages, controls, layout, modal run.
#include "ui/win32/win32_dialog_backend.h"

#include <commctrl.h>
#include <richedit.h>
#include <shellapi.h>

#include "control/program_identity.h"
#include "ui/win32/dialog_template_image.h"
#include "ui/win32/log_control.h"
#include "ui/win32/native_prompts.h"
#include "ui/win32/wide_text.h"

namespace tarnwick {
namespace {

// The window's one timer.
constexpr UINT_PTR kTimerId = 1;

// The log pane holds the whole session: the rich edit's own limit is 32767
// characters, past which appending would cut texts short.
constexpr LPARAM kLogTextLimit = 0x7FFFFFFE;

HINSTANCE ProgramModule() {
  return GetModuleHandleW(nullptr);
}

bool IsButtonKind(ControlKind kind) {
  return kind == ControlKind::PushButton || kind == ControlKind::CheckBox ||
         kind == ControlKind::RadioButton;
}

bool IsTextKind(ControlKind kind) {
  return kind == ControlKind::Edit || kind == ControlKind::RichEdit ||
         kind == ControlKind::IpAddress;
}

// Where a child sits in its parent's client area, in pixels.
PixelRect ClientRectOf(HWND parent, HWND child) {
  RECT rect = {};
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

std::string WindowText(HWND handle) {
  const int length = GetWindowTextLengthW(handle);
  if (length <= 0) {
    return {};
  }
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(handle, text.data(), length + 1);
  return Utf8FromWide(text.c_str(), copied);
}

}  // namespace

Win32DialogBackend::Win32DialogBackend(NativePrompts& nativePrompts, HWND ownerWindow)
    : prompts(nativePrompts), owner(ownerWindow) {}

Win32DialogBackend::~Win32DialogBackend() {
  if (window != nullptr) {
    EnableOwner();
    DestroyWindow(window);
  }
}

bool Win32DialogBackend::Create(const DialogTemplate& dialog, DialogEvents& dialogEvents) {
  if (window != nullptr) {
    createFailure = "the window is already made";
    return false;
  }
  events = &dialogEvents;
  const DialogTemplateImage image(dialog);
  SetLastError(0);
  HWND created = CreateDialogIndirectParamW(ProgramModule(), image.Data(), owner, &Procedure,
                                            reinterpret_cast<LPARAM>(this));
  if (created == nullptr) {
    createFailure =
        std::string("the window \"") + dialog.caption +
        "\" could not be made (CreateDialogIndirectParamW: " + SystemErrorText(GetLastError()) +
        "); its rich edit needs riched20.dll and its address fields the common "
        "controls, which StartWindowToolkit makes ready";
    return false;
  }
  window = created;
  posted.Open(window);

  RadioGroup* group = nullptr;
  for (const ControlTemplate& control : dialog.controls) {
    HWND handle = control.id >= 0 ? GetDlgItem(window, control.id) : nullptr;
    if (handle != nullptr) {
      controls[control.id] = ControlEntry{handle, control.kind};
    }
    // A group runs from a control that starts one to the next that does.
    if ((control.style & kStyleGroup) != 0) {
      group = nullptr;
    }
    if (control.kind == ControlKind::RadioButton && handle != nullptr) {
      if (group == nullptr) {
        radioGroups.push_back(RadioGroup{control.id, {}});
        group = &radioGroups.back();
      }
      group->buttons.push_back(handle);
    }
    if (control.kind == ControlKind::RichEdit && handle != nullptr) {
      SendMessageW(handle, EM_EXLIMITTEXT, 0, kLogTextLimit);
    }
    // Esc in the log is the dialog's Cancel, never a close of the window.
    if (IsTextKind(control.kind) && (control.style & kStyleMultiline) != 0 && handle != nullptr &&
        !KeepEscapeForTheDialog(handle)) {
      createFailure =
          "the text field " + std::to_string(control.id) +
          " could not be subclassed (SetWindowSubclass: " + SystemErrorText(GetLastError()) +
          "), so Esc in it would close the window";
      DestroyWindow(created);
      window = nullptr;
      return false;
    }
    if ((dialog.style & kDialogResizable) != 0 && IsAnchored(control) && handle != nullptr) {
      anchored.push_back({handle, control.anchor, ClientRectOf(window, handle)});
    }
  }
  RECT client = {};
  GetClientRect(window, &client);
  templateClient = {client.right, client.bottom};
  RECT frame = {};
  GetWindowRect(window, &frame);
  minimumSize = {frame.right - frame.left, frame.bottom - frame.top};
  notify = true;
  return true;
}

INT_PTR CALLBACK Win32DialogBackend::Procedure(HWND dialog, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    // The dialog layer sets the focus itself once the window is initialised.
    return TRUE;
  }
  auto* self = reinterpret_cast<Win32DialogBackend*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (self == nullptr) {
    return FALSE;
  }
  INT_PTR result = FALSE;
  if (!self->Handle(message, wParam, lParam, &result)) {
    return FALSE;
  }
  return result;
}

bool Win32DialogBackend::Handle(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR* handled) {
  *handled = TRUE;
  switch (message) {
    case PostedTasks::kRunMessage:
      posted.RunWaiting();
      return true;
    case WM_COMMAND:
      if (notify) {
        Command(LOWORD(wParam), HIWORD(wParam));
      }
      return true;
    case WM_VSCROLL:
      // From a scroll bar control; the window has no scroll bar of its own.
      if (notify && lParam != 0) {
        events->VerticalScroll(GetDlgCtrlID(reinterpret_cast<HWND>(lParam)), LOWORD(wParam));
      }
      return true;
    case WM_SYSCOMMAND: {
      const int32_t command = static_cast<int32_t>(wParam & 0xFFF0);
      for (const int32_t added : systemCommands) {
        if (added == command) {
          events->SystemCommand(static_cast<int32_t>(wParam));
          return true;
        }
      }
      return false;  // moving, minimising, closing: the system's own
    }
    case WM_CLOSE:
      // The dialog decides: the window stays unless it ends itself.
      events->CloseRequested();
      return true;
    case WM_TIMER:
      if (wParam != kTimerId) {
        return false;
      }
      events->TimerElapsed();
      return true;
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED && !anchored.empty()) {
        LayOut();
      }
      return false;
    case WM_GETMINMAXINFO:
      // Never smaller than the template, which holds every control.
      if (!anchored.empty()) {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize = minimumSize;
        return true;
      }
      return false;
    case WM_DROPFILES:
      TakeDrop(reinterpret_cast<HDROP>(wParam));
      return true;
    case WM_QUERYDRAGICON:
      *handled = reinterpret_cast<INT_PTR>(icon);
      return true;
    case WM_DESTROY:
      Gone();
      return false;
    case WM_NCDESTROY:
      // Gone, also when its owner took it along: nothing may reach it now.
      SetWindowLongPtrW(window, DWLP_USER, 0);
      window = nullptr;
      controls.clear();
      radioGroups.clear();
      anchored.clear();
      return false;
    default:
      return false;
  }
}

void Win32DialogBackend::Command(int32_t id, int32_t code) {
  const ControlEntry* entry = Entry(id);
  if (entry == nullptr) {
    // Enter and Escape without an OK or Cancel button of the template's.
    if ((id == kIdOk || id == kIdCancel) && code == BN_CLICKED) {
      events->Clicked(id);
    }
    return;
  }
  if (entry->kind == ControlKind::RichEdit && code == EN_SETFOCUS &&
      (GetWindowLongW(entry->handle, GWL_STYLE) & ES_READONLY) != 0) {
    // Nothing can be typed into the read-only log: a blinking caret would
    // only suggest it. The keys still select and copy.
    HideCaret(entry->handle);
    return;
  }
  if (IsTextKind(entry->kind) && code == EN_CHANGE) {
    events->TextChanged(id);
  } else if (IsButtonKind(entry->kind) && code == BN_CLICKED) {
    events->Clicked(id);
  } else if (entry->kind == ControlKind::DropDownList && code == CBN_SELCHANGE) {
    events->SelectionChanged(id);
  }
}

void Win32DialogBackend::LayOut() {
  RECT area = {};
  GetClientRect(window, &area);
  const PixelSize client{area.right, area.bottom};
  HDWP moves = BeginDeferWindowPos(static_cast<int>(anchored.size()));
  for (const AnchoredControl& control : anchored) {
    const PixelRect rect = AnchoredRect(control.anchor, control.atTemplate, templateClient, client);
    if (moves != nullptr) {
      moves = DeferWindowPos(moves, control.handle, nullptr, rect.x, rect.y, rect.width,
                             rect.height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  if (moves != nullptr) {
    EndDeferWindowPos(moves);
  }
  // What the moved controls uncovered is the dialog's to paint again.
  InvalidateRect(window, nullptr, TRUE);
  tips.Place(window);
}

void Win32DialogBackend::Gone() {
  // Nothing posted may reach the window once it is being destroyed.
  posted.Close();
  KillTimer(window, kTimerId);
  tips.Destroy();
  notify = false;
}

int32_t Win32DialogBackend::RunModal() {
  if (window == nullptr) {
    return -1;
  }
  ended = false;
  // As the system's own modal dialogs do: the owner takes no input meanwhile.
  if (owner != nullptr && IsWindowEnabled(owner) != FALSE) {
    EnableWindow(owner, FALSE);
    ownerDisabled = true;
  }
  ShowWindow();
  // A window destroyed meanwhile (its owner went) ends the run as a cancel.
  result = kIdCancel;
  MSG message;
  while (!ended && window != nullptr) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      // A quit request is for the loop outside this one as well.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (got == -1) {
      break;
    }
    if (IsDialogMessageW(window, &message) == FALSE) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  EnableOwner();
  if (window != nullptr) {
    ::ShowWindow(window, SW_HIDE);
  }
  return result;
}

void Win32DialogBackend::ShowWindow() {
  if (window == nullptr) {
    return;
  }
  ::ShowWindow(window, SW_SHOW);
  ApplyFocus();
}

void Win32DialogBackend::EndDialog(int32_t dialogResult) {
  if (window == nullptr) {
    return;
  }
  result = dialogResult;
  ended = true;
  // The owner first, so that it takes the activation when this one hides.
  EnableOwner();
  ::ShowWindow(window, SW_HIDE);
  // Wakes a modal loop that waits for a message.
  PostMessageW(window, WM_NULL, 0, 0);
}

void Win32DialogBackend::EnableOwner() {
  if (ownerDisabled) {
    EnableWindow(owner, TRUE);
    ownerDisabled = false;
  }
}

std::unique_ptr<DialogBackend> Win32DialogBackend::CreateSibling() {
  return std::make_unique<Win32DialogBackend>(prompts, window);
}

bool Win32DialogBackend::SetCaption(const char* text) {
  if (window == nullptr || text == nullptr) {
    return false;
  }
  return SetWindowTextW(window, WideFromUtf8(text).c_str()) != FALSE;
}

bool Win32DialogBackend::SetIcon(int32_t iconId) {
  if (window == nullptr) {
    return false;
  }
  // Shared: the system keeps the icons for the program's life.
  const auto load = [iconId](int widthMetric, int heightMetric) {
    return static_cast<HICON>(LoadImageW(ProgramModule(), MAKEINTRESOURCEW(iconId), IMAGE_ICON,
                                         GetSystemMetrics(widthMetric),
                                         GetSystemMetrics(heightMetric), LR_SHARED));
  };
  HICON big = load(SM_CXICON, SM_CYICON);
  HICON small = load(SM_CXSMICON, SM_CYSMICON);
  if (big == nullptr || small == nullptr) {
    return false;
  }
  icon = big;
  SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
  return true;
}

bool Win32DialogBackend::AppendSystemMenuItem(int32_t command, const char* text) {
  if (window == nullptr || text == nullptr) {
    return false;
  }
  HMENU menu = GetSystemMenu(window, FALSE);
  if (menu == nullptr) {
    return false;
  }
  if (AppendMenuW(menu, MF_SEPARATOR, 0, nullptr) == FALSE ||
      AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(command), WideFromUtf8(text).c_str()) ==
          FALSE) {
    return false;
  }
  systemCommands.push_back(command & 0xFFF0);
  return true;
}

const Win32DialogBackend::ControlEntry* Win32DialogBackend::Entry(int32_t id) const {
  const auto found = controls.find(id);
  return found == controls.end() ? nullptr : &found->second;
}

HWND Win32DialogBackend::Control(int32_t id) const {
  const ControlEntry* entry = Entry(id);
  return entry == nullptr ? nullptr : entry->handle;
}

HWND Win32DialogBackend::ControlOf(int32_t id, ControlKind kind) const {
  const ControlEntry* entry = Entry(id);
  return entry == nullptr || entry->kind != kind ? nullptr : entry->handle;
}

bool Win32DialogBackend::SetText(int32_t id, const char* text) {
  const ControlEntry* entry = Entry(id);
  if (entry == nullptr || text == nullptr) {
    return false;
  }
  switch (entry->kind) {
    case ControlKind::IpAddress:
    case ControlKind::ScrollBar:
    case ControlKind::DropDownList:
    case ControlKind::Icon:
      return false;
    default:
      return SetWindowTextW(entry->handle, WideFromUtf8(text).c_str()) != FALSE;
  }
}

std::string Win32DialogBackend::GetText(int32_t id) {
  const ControlEntry* entry = Entry(id);
  if (entry == nullptr) {
    return {};
  }
  switch (entry->kind) {
    case ControlKind::RichEdit:
      return LogText(entry->handle);
    case ControlKind::IpAddress:
    case ControlKind::ScrollBar:
    case ControlKind::DropDownList:
    case ControlKind::Icon:
      return {};
    default:
      return WindowText(entry->handle);
  }
}

bool Win32DialogBackend::SetCheck(int32_t id, int32_t state) {
  HWND box = ControlOf(id, ControlKind::CheckBox);
  if (box == nullptr) {
    return false;
  }
  SendMessageW(box, BM_SETCHECK, state != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
  return true;
}

int32_t Win32DialogBackend::GetCheck(int32_t id) {
  HWND box = ControlOf(id, ControlKind::CheckBox);
  if (box == nullptr) {
    return -1;
  }
  return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

Win32DialogBackend::RadioGroup* Win32DialogBackend::FindRadioGroup(int32_t firstId) {
  for (RadioGroup& group : radioGroups) {
    if (group.firstId == firstId) {
      return &group;
    }
  }
  return nullptr;
}

bool Win32DialogBackend::SetRadioIndex(int32_t firstId, int32_t index) {
  RadioGroup* group = FindRadioGroup(firstId);
  if (group == nullptr) {
    return false;
  }
  // An index outside the group clears every button.
  for (size_t i = 0; i < group->buttons.size(); ++i) {
    const bool set = static_cast<int32_t>(i) == index;
    SendMessageW(group->buttons[i], BM_SETCHECK, set ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return true;
}

int32_t Win32DialogBackend::GetRadioIndex(int32_t firstId) {
  RadioGroup* group = FindRadioGroup(firstId);
  if (group == nullptr) {
    return -1;
  }
  for (size_t i = 0; i < group->buttons.size(); ++i) {
    if (SendMessageW(group->buttons[i], BM_GETCHECK, 0, 0) == BST_CHECKED) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

bool Win32DialogBackend::SetAddress(int32_t id, uint32_t address) {
  HWND control = ControlOf(id, ControlKind::IpAddress);
  if (control == nullptr) {
    return false;
  }
  SendMessageW(control, IPM_SETADDRESS, 0, static_cast<LPARAM>(address));
  return true;
}

bool Win32DialogBackend::GetAddress(int32_t id, uint32_t* address) {
  HWND control = ControlOf(id, ControlKind::IpAddress);
  if (control == nullptr || address == nullptr) {
    return false;
  }
  // Blank fields read as 0; the count of filled fields is not needed.
  DWORD value = 0;
  SendMessageW(control, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&value));
  *address = value;
  return true;
}

std::string Win32DialogBackend::GetListText(int32_t id) {
  // A drop-down list's window text is its selected entry's.
  HWND list = ControlOf(id, ControlKind::DropDownList);
  return list == nullptr ? std::string() : WindowText(list);
}

bool Win32DialogBackend::SetListItems(int32_t id, const std::vector<std::string>& items) {
  HWND list = ControlOf(id, ControlKind::DropDownList);
  if (list == nullptr) {
    return false;
  }
  // Messages sent by the program raise no CBN_SELCHANGE.
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  for (const std::string& item : items) {
    const std::wstring wide = WideFromUtf8(item.c_str());
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  }
  SendMessageW(list, CB_SETCURSEL, items.empty() ? static_cast<WPARAM>(-1) : 0, 0);
  return true;
}

int32_t Win32DialogBackend::GetListIndex(int32_t id) {
  HWND list = ControlOf(id, ControlKind::DropDownList);
  if (list == nullptr) {
    return -1;
  }
  const LRESULT index = SendMessageW(list, CB_GETCURSEL, 0, 0);
  return index == CB_ERR ? -1 : static_cast<int32_t>(index);
}

bool Win32DialogBackend::EnableControl(int32_t id, bool enable) {
  HWND control = Control(id);
  if (control == nullptr) {
    return false;
  }
  EnableWindow(control, enable ? TRUE : FALSE);
  return true;
}

bool Win32DialogBackend::IsControlEnabled(int32_t id) {
  HWND control = Control(id);
  return control != nullptr && IsWindowEnabled(control) != FALSE;
}

bool Win32DialogBackend::ShowControl(int32_t id, bool show) {
  HWND control = Control(id);
  if (control == nullptr) {
    return false;
  }
  ::ShowWindow(control, show ? SW_SHOWNA : SW_HIDE);
  return true;
}

bool Win32DialogBackend::IsControlShown(int32_t id) {
  // Its own style, not IsWindowVisible: true while the window is hidden too.
  HWND control = Control(id);
  return control != nullptr && (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

bool Win32DialogBackend::SetFocus(int32_t id) {
  HWND control = Control(id);
  if (control == nullptr) {
    return false;
  }
  // A window not shown yet takes the focus when it is: setting it now would
  // activate the hidden window.
  focus = control;
  if (IsWindowVisible(window) != FALSE) {
    ApplyFocus();
  }
  return true;
}

void Win32DialogBackend::ApplyFocus() {
  // Straight to the control: the dialog manager's own focus move would
  // select an edit's whole text.
  if (focus != nullptr) {
    ::SetFocus(focus);
    focus = nullptr;
  }
}

bool Win32DialogBackend::SetToolTip(int32_t id, const char* text) {
  HWND control = Control(id);
  if (control == nullptr) {
    return false;
  }
  return tips.Set(window, control, WideFromUtf8(text));
}

std::string Win32DialogBackend::ToolTipText(int32_t id) const {
  HWND control = Control(id);
  return control == nullptr ? std::string() : Utf8FromWide(tips.TextOf(window, control));
}

int32_t Win32DialogBackend::GetTextLength(int32_t id) {
  HWND pane = ControlOf(id, ControlKind::RichEdit);
  return pane == nullptr ? -1 : LogTextLength(pane);
}

bool Win32DialogBackend::SetSelection(int32_t id, int32_t start, int32_t end) {
  HWND pane = ControlOf(id, ControlKind::RichEdit);
  if (pane == nullptr) {
    return false;
  }
  LogSelect(pane, start, end);
  return true;
}

bool Win32DialogBackend::ReplaceSelection(int32_t id, const char* text) {
  HWND pane = ControlOf(id, ControlKind::RichEdit);
  if (pane == nullptr || text == nullptr) {
    return false;
  }
  LogReplaceSelection(pane, text);
  return true;
}

bool Win32DialogBackend::RemoveLines(int32_t id, int32_t first, int32_t count) {
  HWND pane = ControlOf(id, ControlKind::RichEdit);
  if (pane == nullptr) {
    return false;
  }
  LogRemoveLines(pane, first, count);
  return true;
}

bool Win32DialogBackend::SetWordWrap(int32_t id) {
  HWND pane = ControlOf(id, ControlKind::RichEdit);
  if (pane == nullptr) {
    return false;
  }
  // No target device and line width 0: lines wrap at the pane's edge.
  SendMessageW(pane, EM_SETTARGETDEVICE, 0, 0);
  return true;
}

int32_t Win32DialogBackend::MessageBox(const char* text) {
  // The title is the program's, as the framework's message boxes have it.
  return prompts.MessageBox(window, WideFromUtf8(kProductName),
                            WideFromUtf8(text == nullptr ? "" : text));
}

bool Win32DialogBackend::OpenFileDialog(const char* filter, const std::string& folder,
                                        std::string* path) {
  if (path == nullptr) {
    return false;
  }
  std::wstring chosen;
  if (!prompts.OpenFileName(window, OpenFileFilter(filter), WideFromUtf8(folder), &chosen)) {
    return false;
  }
  *path = Utf8FromWide(chosen);
  return true;
}

bool Win32DialogBackend::AcceptFileDrops() {
  if (window == nullptr) {
    return false;
  }
  // Files dropped on a control that takes none come to the window.
  DragAcceptFiles(window, TRUE);
  return true;
}

void Win32DialogBackend::TakeDrop(HDROP drop) {
  std::vector<std::string> paths;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT index = 0; index < count; ++index) {
    const UINT length = DragQueryFileW(drop, index, nullptr, 0);
    std::wstring path(length + 1, L'\0');
    const UINT copied = DragQueryFileW(drop, index, path.data(), length + 1);
    path.resize(copied);
    paths.push_back(Utf8FromWide(path));
  }
  DragFinish(drop);
  if (!paths.empty()) {
    events->FilesDropped(paths);
  }
}

bool Win32DialogBackend::StartTimer(int32_t milliseconds) {
  if (window == nullptr || milliseconds <= 0) {
    return false;
  }
  // Setting the same timer again changes its interval.
  return SetTimer(window, kTimerId, static_cast<UINT>(milliseconds), nullptr) != 0;
}

void Win32DialogBackend::StopTimer() {
  if (window != nullptr) {
    KillTimer(window, kTimerId);
  }
}

void Win32DialogBackend::Post(std::function<void()> task) {
  posted.Post(std::move(task));
}

}  // namespace tarnwick
