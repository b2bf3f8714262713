// The operations that every DialogBackend keeps, written once and run against each toolkit's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/dialog_backend.h"

namespace tarnwick::test {

// What a window told its dialog, one line per notification ("text 1017").
class RecordingEvents final : public DialogEvents {
 public:
  void TextChanged(int32_t id) override { Add("text", id); }
  void Clicked(int32_t id) override { Add("click", id); }
  void SelectionChanged(int32_t id) override { Add("selection", id); }
  void VerticalScroll(int32_t id, int32_t code) override {
    Add("scroll", id, " " + std::to_string(code));
  }
  void SystemCommand(int32_t command) override { Add("system", command); }
  void CloseRequested() override { seen.push_back("close"); }
  void TimerElapsed() override { ++timerCount; }
  void FilesDropped(const std::vector<std::string>& paths) override { drops.push_back(paths); }

  std::vector<std::string> seen;
  int timerCount = 0;
  std::vector<std::vector<std::string>> drops;

 private:
  void Add(const char* what, int32_t id, const std::string& more = "") {
    seen.push_back(std::string(what) + " " + std::to_string(id) + more);
  }
};

// A control's place in its window's client area, in pixels.
struct ControlPlace {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const ControlPlace&) const = default;
};

// The toolkit under the contract: makes its backends and does what only the
// toolkit can (the operator's click, reading a tooltip or a place back).
class BackendHarness {
 public:
  virtual ~BackendHarness() = default;
  // A backend of the toolkit's with no window yet.
  virtual std::unique_ptr<DialogBackend> Make() = 0;
  // Runs the window's thread's events until `done` holds; false once a
  // generous wait has passed, which only a fault takes.
  virtual bool RunEventsUntil(const std::function<bool()>& done) = 0;
  // The operator's click on a button.
  virtual void Click(DialogBackend& backend, int32_t id) = 0;
  // The text shown while the pointer rests on the control.
  virtual std::string ToolTip(DialogBackend& backend, int32_t id) = 0;
  virtual ControlPlace Place(DialogBackend& backend, int32_t id) = 0;
  // Resizes the window by (`wider`, `taller`) pixels.
  virtual void Grow(DialogBackend& backend, int wider, int taller) = 0;
  // Drops `paths` from a file manager over the control `id`, as the
  // toolkit delivers such a drop.
  virtual void DropFiles(DialogBackend& backend, int32_t id,
                         const std::vector<std::string>& paths) = 0;
};

// One operation's contract, checked with the test framework's expectations.
struct ContractCase {
  const char* name;
  void (*run)(BackendHarness& harness);
};

const std::vector<ContractCase>& ContractCases();

}  // namespace tarnwick::test
