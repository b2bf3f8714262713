// Dialog: a dialog over a backend, its template, data exchange and its window's notifications.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/dialog_backend.h"

namespace tarnwick {

class DataExchange;

// A dialog over a backend: its template, data exchange between its fields and
// controls, and the notifications of its window. Change notifications that
// arrive while data exchange runs are ignored, so loading the fields into the
// controls never runs a change handler. Everything on the window's thread.
class Dialog : public DialogEvents {
 public:
  Dialog(DialogBackend& backend, int32_t templateId);
  virtual ~Dialog() = default;
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Builds the window from the template and initialises it, without showing
  // it. False when the template is unknown or the window cannot be built.
  bool Create();
  // Create, then run the window until it ends; its result, -1 when it could
  // not be created.
  int32_t DoModal();
  // One data exchange pass over every binding: `save` reads the controls into
  // the fields, else the fields are written into the controls. False when a
  // control could not be read.
  bool UpdateData(bool save);
  void EndDialog(int32_t result);

  DialogBackend& Backend() { return backend; }

  // DialogEvents.
  void TextChanged(int32_t id) final;
  void Clicked(int32_t id) final;
  void SelectionChanged(int32_t id) final;
  void VerticalScroll(int32_t id, int32_t code) final;
  void SystemCommand(int32_t command) final;
  void CloseRequested() final;
  void TimerElapsed() final;
  void FilesDropped(const std::vector<std::string>& paths) final;

 protected:
  // Loads the fields into the controls; false when it has set the focus itself.
  virtual bool OnInitDialog();
  virtual void DoDataExchange(DataExchange& exchange);
  // Enter and Escape: save and end with OK; end with Cancel.
  virtual void OnOK();
  virtual void OnCancel();
  virtual void OnTextChange(int32_t id);
  // Ids 1 and 2 go to OnOK and OnCancel.
  virtual void OnClick(int32_t id);
  virtual void OnSelectionChange(int32_t id);
  virtual void OnVerticalScroll(int32_t id, int32_t code);
  virtual void OnSystemCommand(int32_t command);
  // Closing ends the dialog as Cancel does.
  virtual void OnClose();
  virtual void OnTimer() {}
  virtual void OnFilesDropped(const std::vector<std::string>& /*paths*/) {}

  // Runs `change` with change notifications ignored.
  template <typename Change>
  void WithoutNotifications(Change change) {
    ++quiet;
    change();
    --quiet;
  }

 private:
  DialogBackend& backend;
  int32_t templateId;
  // Above 0 while data exchange runs: change notifications are ignored.
  int32_t quiet = 0;
};

}  // namespace tarnwick
