// The fake window system: controls as records that raise the native controls' notifications.
#include "fake_backend.h"

#include <algorithm>

namespace tarnwick::test {

// Keeps the addresses of both arguments, so they must outlive the backend's use of them. A radio
// group is keyed by its first button: radios 10 and 11, then a group-style control, then radio 12
// give {10: [10, 11], 12: [12]}.
bool FakeBackend::Create(const DialogTemplate& dialogTemplate, DialogEvents& dialogEvents) {
  dialog = &dialogTemplate;
  events = &dialogEvents;
  caption = dialogTemplate.caption;
  int32_t group = -1;
  for (const ControlTemplate& control : dialogTemplate.controls) {
    // Tested before the id check below, so a control with a negative id still ends the running
    // group although it gets no record.
    if ((control.style & kStyleGroup) != 0) {
      group = -1;
    }
    if (control.id < 0) {
      continue;
    }
    Control& state = controls[control.id];
    state.kind = control.kind;
    state.text = control.caption;
    state.enabled = (control.style & kStyleDisabled) == 0;
    state.shown = (control.style & kStyleHidden) == 0;
    if (control.kind == ControlKind::RadioButton) {
      if (group < 0) {
        group = control.id;
      }
      radioGroups[group].push_back(control.id);
    }
  }
  return true;
}

// The onModal callback takes the place of the message loop. The result is what EndDialog stored,
// or -1 if nothing ended the dialog.
int32_t FakeBackend::RunModal() {
  ++modalRuns;
  if (onModal) {
    onModal(*this);
  }
  return ended.value_or(-1);
}

// The sibling starts without controls but inherits onModal, so one callback can drive nested
// dialogs too. The count goes up on this backend, not on the sibling.
std::unique_ptr<DialogBackend> FakeBackend::CreateSibling() {
  auto sibling = std::make_unique<FakeBackend>();
  sibling->onModal = onModal;
  ++siblingsMade;
  return sibling;
}

bool FakeBackend::SetCaption(const char* text) {
  caption = text;
  return true;
}

bool FakeBackend::SetIcon(int32_t iconId) {
  icon = iconId;
  return true;
}

bool FakeBackend::AppendSystemMenuItem(int32_t command, const char* text) {
  systemMenu.emplace_back(command, text);
  return true;
}

// The pointer stays valid while other controls are added, because map nodes don't move.
FakeBackend::Control* FakeBackend::Find(int32_t id) {
  const auto found = controls.find(id);
  return found == controls.end() ? nullptr : &found->second;
}

bool FakeBackend::SetText(int32_t id, const char* text) {
  Control* control = Find(id);
  if (control == nullptr || text == nullptr) {
    return false;
  }
  // Compared before the assignment. Writing the same text again raises nothing, which lets a
  // handler store its own value back without recursing forever.
  const bool changed = control->text != text;
  control->text = text;
  if (changed && control->kind == ControlKind::Edit) {
    events->TextChanged(id);
  }
  return true;
}

std::string FakeBackend::GetText(int32_t id) {
  Control* control = Find(id);
  return control == nullptr ? std::string() : control->text;
}

bool FakeBackend::SetCheck(int32_t id, int32_t state) {
  Control* control = Find(id);
  if (control == nullptr || control->kind != ControlKind::CheckBox) {
    return false;
  }
  control->check = state != 0 ? 1 : 0;
  return true;
}

// Returns -1 for a missing control or one of another kind, which keeps that case apart from
// unchecked, 0.
int32_t FakeBackend::GetCheck(int32_t id) {
  Control* control = Find(id);
  return control == nullptr || control->kind != ControlKind::CheckBox ? -1 : control->check;
}

// Accepts only the id of a group's first button. An index outside the group, such as -1, clears
// every button.
bool FakeBackend::SetRadioIndex(int32_t firstId, int32_t index) {
  const auto group = radioGroups.find(firstId);
  if (group == radioGroups.end()) {
    return false;
  }
  for (size_t i = 0; i < group->second.size(); ++i) {
    controls[group->second[i]].check = static_cast<int32_t>(i) == index ? 1 : 0;
  }
  return true;
}

int32_t FakeBackend::GetRadioIndex(int32_t firstId) {
  const auto group = radioGroups.find(firstId);
  if (group == radioGroups.end()) {
    return -1;
  }
  for (size_t i = 0; i < group->second.size(); ++i) {
    if (controls[group->second[i]].check != 0) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

// Only the numeric address changes; GetText still returns the record's separate text.
bool FakeBackend::SetAddress(int32_t id, uint32_t address) {
  Control* control = Find(id);
  if (control == nullptr || control->kind != ControlKind::IpAddress) {
    return false;
  }
  const bool changed = control->address != address;
  control->address = address;
  if (changed) {
    events->TextChanged(id);
  }
  return true;
}

bool FakeBackend::GetAddress(int32_t id, uint32_t* address) {
  Control* control = Find(id);
  if (control == nullptr || control->kind != ControlKind::IpAddress || address == nullptr) {
    return false;
  }
  *address = control->address;
  return true;
}

std::string FakeBackend::GetListText(int32_t id) {
  Control* control = Find(id);
  return control == nullptr || control->kind != ControlKind::DropDownList ? std::string()
                                                                          : control->text;
}

bool FakeBackend::SetListItems(int32_t id, const std::vector<std::string>& items) {
  Control* control = Find(id);
  if (control == nullptr || control->kind != ControlKind::DropDownList) {
    return false;
  }
  control->items = items;
  control->selected = items.empty() ? -1 : 0;
  control->text = items.empty() ? std::string() : items.front();
  return true;
}

int32_t FakeBackend::GetListIndex(int32_t id) {
  Control* control = Find(id);
  return control == nullptr || control->kind != ControlKind::DropDownList ? -1 : control->selected;
}

void FakeBackend::Pick(int32_t id, int32_t index) {
  Control* control = Find(id);
  if (control == nullptr || control->kind != ControlKind::DropDownList || index < 0 ||
      static_cast<size_t>(index) >= control->items.size()) {
    return;
  }
  control->selected = index;
  control->text = control->items[static_cast<size_t>(index)];
  events->SelectionChanged(id);
}

bool FakeBackend::EnableControl(int32_t id, bool enable) {
  Control* control = Find(id);
  if (control == nullptr) {
    return false;
  }
  control->enabled = enable;
  return true;
}

bool FakeBackend::IsControlEnabled(int32_t id) {
  Control* control = Find(id);
  return control != nullptr && control->enabled;
}

bool FakeBackend::ShowControl(int32_t id, bool show) {
  Control* control = Find(id);
  if (control == nullptr) {
    return false;
  }
  control->shown = show;
  return true;
}

bool FakeBackend::IsControlShown(int32_t id) {
  Control* control = Find(id);
  return control != nullptr && control->shown;
}

// The id is recorded even when no such control exists; only the return value tells the difference.
bool FakeBackend::SetFocus(int32_t id) {
  focus = id;
  return Find(id) != nullptr;
}

int32_t FakeBackend::GetTextLength(int32_t id) {
  Control* control = Find(id);
  return control == nullptr ? -1 : static_cast<int32_t>(control->text.size());
}

bool FakeBackend::SetSelection(int32_t id, int32_t start, int32_t end) {
  Control* control = Find(id);
  if (control == nullptr) {
    return false;
  }
  // A start of -1 drops the selection, leaving the caret at its old end.
  if (start == -1) {
    control->selectionStart = control->selectionEnd;
    return true;
  }
  const size_t length = control->text.size();
  // Negative or too large positions become the text length, so 0 and -1 on "hello" select 0 to 5,
  // the whole text.
  const auto place = [length](int32_t position) {
    return position < 0 || static_cast<size_t>(position) > length ? length
                                                                  : static_cast<size_t>(position);
  };
  control->selectionStart = place(start);
  control->selectionEnd = place(end);
  return true;
}

bool FakeBackend::ReplaceSelection(int32_t id, const char* text) {
  Control* control = Find(id);
  if (control == nullptr || text == nullptr) {
    return false;
  }
  // The ends may be stored in either order. With 1 and 3 selected in "hello", inserting "XY" gives
  // "hXYlo" and puts the caret at 3. No change event is raised.
  const size_t from = std::min(control->selectionStart, control->selectionEnd);
  const size_t to = std::max(control->selectionStart, control->selectionEnd);
  control->text.replace(from, to - from, text);
  control->selectionStart = control->selectionEnd = from + std::string(text).size();
  return true;
}

bool FakeBackend::RemoveLines(int32_t id, int32_t first, int32_t count) {
  Control* control = Find(id);
  if (control == nullptr || first < 0 || count < 0) {
    return false;
  }
  // Where line `line` begins: after `line` breaks, CR LF counting once.
  const std::string& text = control->text;
  const auto lineStart = [&text](int32_t line) {
    size_t at = 0;
    for (int32_t breaks = 0; breaks < line && at < text.size(); ++breaks) {
      at = text.find_first_of("\r\n", at);
      if (at == std::string::npos) {
        return text.size();
      }
      at += text.compare(at, 2, "\r\n") == 0 ? 2 : 1;
    }
    return std::min(at, text.size());
  };
  const size_t from = lineStart(first);
  const size_t to = lineStart(first + count);
  control->text.erase(from, to - from);
  control->selectionStart = std::min(control->selectionStart, control->text.size());
  control->selectionEnd = std::min(control->selectionEnd, control->text.size());
  return true;
}

bool FakeBackend::SetWordWrap(int32_t id) {
  return Find(id) != nullptr;
}

bool FakeBackend::SetToolTip(int32_t id, const char* text) {
  Control* control = Find(id);
  if (control == nullptr) {
    return false;
  }
  control->toolTip = text;
  return true;
}

int32_t FakeBackend::MessageBox(const char* text) {
  messages.emplace_back(text);
  return 1;
}

bool FakeBackend::OpenFileDialog(const char* filter, const std::string& folder, std::string* path) {
  filters.emplace_back(filter);
  dialogFolders.push_back(folder);
  if (!fileAnswer) {
    return false;
  }
  *path = *fileAnswer;
  return true;
}

bool FakeBackend::AcceptFileDrops() {
  takesDrops = true;
  return true;
}

void FakeBackend::Drop(const std::vector<std::string>& paths) {
  if (takesDrops) {
    events->FilesDropped(paths);
  }
}

bool FakeBackend::StartTimer(int32_t milliseconds) {
  timerInterval = milliseconds;
  return milliseconds > 0;
}

void FakeBackend::StopTimer() {
  timerInterval = 0;
}

// The interval is not used up, so each call fires again until StopTimer clears it.
void FakeBackend::Tick() {
  if (timerInterval > 0) {
    events->TimerElapsed();
  }
}

void FakeBackend::Post(std::function<void()> task) {
  std::lock_guard<std::mutex> guard(postedMutex);
  posted.push_back(std::move(task));
}

// Notifies even if the text is the same as before, unlike SetText, and for a control of any kind.
void FakeBackend::Type(int32_t id, const std::string& text) {
  Control* control = Find(id);
  if (control != nullptr) {
    control->text = text;
    events->TextChanged(id);
  }
}

void FakeBackend::Click(int32_t id) {
  Control* control = Find(id);
  if (control != nullptr && control->kind == ControlKind::CheckBox) {
    control->check = control->check != 0 ? 0 : 1;
  }
  if (control != nullptr && control->kind == ControlKind::RadioButton) {
    // The clicked button can be any member while the map is keyed by the first, so every group is
    // searched.
    for (const auto& [first, members] : radioGroups) {
      for (const int32_t member : members) {
        if (member == id) {
          for (const int32_t other : members) {
            controls[other].check = other == id ? 1 : 0;
          }
        }
      }
    }
  }
  // Raised last, and also for an id that has no control.
  events->Clicked(id);
}

void FakeBackend::Scroll(int32_t id, int32_t code) {
  events->VerticalScroll(id, code);
}

void FakeBackend::Preset(int32_t id, const std::string& text) {
  Control* control = Find(id);
  if (control != nullptr) {
    control->text = text;
  }
}

void FakeBackend::RunAllPosted() {
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(postedMutex);
      if (posted.empty()) {
        return;
      }
    }
    RunPosted();
  }
}

void FakeBackend::RunPosted() {
  std::vector<std::function<void()>> tasks;
  {
    std::lock_guard<std::mutex> guard(postedMutex);
    tasks.swap(posted);
  }
  for (const std::function<void()>& task : tasks) {
    task();
  }
}

}  // namespace tarnwick::test
