// The dialog over its backend: creation, the modal run, data exchange and the default handlers.
#include "ui/dialog.h"

#include "ui/data_exchange.h"

namespace tarnwick {

Dialog::Dialog(DialogBackend& dialogBackend, int32_t dialogTemplateId)
    : backend(dialogBackend), templateId(dialogTemplateId) {}

bool Dialog::Create() {
  const DialogTemplate* dialog = FindDialogTemplate(templateId);
  if (dialog == nullptr || !backend.Create(*dialog, *this)) {
    return false;
  }
  // This comes after the backend has built the window, because loading the fields needs the
  // controls to exist.
  OnInitDialog();
  return true;
}

int32_t Dialog::DoModal() {
  if (!Create()) {
    return -1;
  }
  return backend.RunModal();
}

bool Dialog::UpdateData(bool save) {
  DataExchange exchange(backend, save);
  WithoutNotifications([&] { DoDataExchange(exchange); });
  return !exchange.Failed();
}

void Dialog::EndDialog(int32_t result) {
  backend.EndDialog(result);
}

void Dialog::TextChanged(int32_t id) {
  if (quiet == 0) {
    OnTextChange(id);
  }
}

// Clicks are forwarded even while quiet is above 0, unlike text and selection changes.
void Dialog::Clicked(int32_t id) {
  OnClick(id);
}

void Dialog::SelectionChanged(int32_t id) {
  if (quiet == 0) {
    OnSelectionChange(id);
  }
}

void Dialog::VerticalScroll(int32_t id, int32_t code) {
  OnVerticalScroll(id, code);
}

void Dialog::SystemCommand(int32_t command) {
  OnSystemCommand(command);
}

void Dialog::CloseRequested() {
  OnClose();
}

void Dialog::TimerElapsed() {
  OnTimer();
}

void Dialog::FilesDropped(const std::vector<std::string>& paths) {
  OnFilesDropped(paths);
}

bool Dialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void Dialog::DoDataExchange(DataExchange& /*exchange*/) {}

void Dialog::OnOK() {
  // When a control cannot be read the dialog stays open, so the operator can correct the entry.
  if (UpdateData(true)) {
    EndDialog(kIdOk);
  }
}

void Dialog::OnCancel() {
  EndDialog(kIdCancel);
}

void Dialog::OnTextChange(int32_t /*id*/) {}

void Dialog::OnClick(int32_t id) {
  if (id == kIdOk) {
    OnOK();
  } else if (id == kIdCancel) {
    OnCancel();
  }
}

void Dialog::OnSelectionChange(int32_t /*id*/) {}

void Dialog::OnVerticalScroll(int32_t /*id*/, int32_t /*code*/) {}

void Dialog::OnSystemCommand(int32_t /*command*/) {}

// Going through OnCancel means that a derived dialog's own cancel handling also applies to
// closing.
void Dialog::OnClose() {
  OnCancel();
}

}  // namespace tarnwick
