// DialogBackend and DialogEvents: what a toolkit backend does for a dialog, and what it tells.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/dialog_template.h"

namespace tarnwick {

// Scroll codes of a vertical scroll notification.
inline constexpr int32_t kScrollLineUp = 0;    // the upper arrow
inline constexpr int32_t kScrollLineDown = 1;  // the lower arrow
inline constexpr int32_t kScrollPageUp = 2;
inline constexpr int32_t kScrollPageDown = 3;
inline constexpr int32_t kScrollThumbPosition = 4;
inline constexpr int32_t kScrollThumbTrack = 5;
inline constexpr int32_t kScrollTop = 6;
inline constexpr int32_t kScrollBottom = 7;
inline constexpr int32_t kScrollEnd = 8;

// What a dialog's window tells its dialog. Raised on the window's thread.
class DialogEvents {
 public:
  // An edit's or address control's text changed, by the operator or not.
  virtual void TextChanged(int32_t id) = 0;
  // A button, check box or radio button was clicked; Enter and Escape arrive
  // as the OK and Cancel commands (ids 1 and 2).
  virtual void Clicked(int32_t id) = 0;
  // The operator picked another entry of a drop-down list.
  virtual void SelectionChanged(int32_t id) = 0;
  virtual void VerticalScroll(int32_t id, int32_t code) = 0;
  // An entry that the dialog added to the system menu was chosen.
  virtual void SystemCommand(int32_t command) = 0;
  // The window is asked to close; it stays unless the dialog ends itself.
  virtual void CloseRequested() = 0;
  // The window's timer ran out (StartTimer).
  virtual void TimerElapsed() = 0;
  // Files were dropped on a window that takes them (AcceptFileDrops): their
  // full paths, in the order the drop gave them, once per drop.
  virtual void FilesDropped(const std::vector<std::string>& paths) = 0;

 protected:
  ~DialogEvents() = default;
};

// The window system under a dialog: builds the window from its template and
// reaches every control by its id. Every operation runs on the window's
// thread except Post. An operation on an id that the window lacks, or of a
// kind that the control lacks, fails (false, -1 or empty).
class DialogBackend {
 public:
  virtual ~DialogBackend() = default;

  // Builds the window and its controls; notifications go to `events`.
  virtual bool Create(const DialogTemplate& dialog, DialogEvents& events) = 0;
  // Shows the window and returns once EndDialog has been called, with its result.
  virtual int32_t RunModal() = 0;
  // Shows the window without waiting.
  virtual void ShowWindow() = 0;
  // Ends the window's run with `result` and hides it.
  virtual void EndDialog(int32_t result) = 0;
  // A backend of the same kind for another dialog.
  virtual std::unique_ptr<DialogBackend> CreateSibling() = 0;

  // Window caption, and icon by resource id.
  virtual bool SetCaption(const char* text) = 0;
  virtual bool SetIcon(int32_t iconId) = 0;
  // Appends a separator and a text entry to the window's system menu; false
  // when the window has none.
  virtual bool AppendSystemMenuItem(int32_t command, const char* text) = 0;

  // A control's text: an edit's content, a button's caption.
  virtual bool SetText(int32_t id, const char* text) = 0;
  virtual std::string GetText(int32_t id) = 0;
  // Check box state: 0 clear, 1 set; -1 for no check box.
  virtual bool SetCheck(int32_t id, int32_t state) = 0;
  virtual int32_t GetCheck(int32_t id) = 0;
  // The radio group that starts at `firstId`: the index of the set button
  // among the group's buttons, -1 when none is set.
  virtual bool SetRadioIndex(int32_t firstId, int32_t index) = 0;
  virtual int32_t GetRadioIndex(int32_t firstId) = 0;
  // An address control's four fields as one address, highest byte first;
  // blank fields read as 0.
  virtual bool SetAddress(int32_t id, uint32_t address) = 0;
  virtual bool GetAddress(int32_t id, uint32_t* address) = 0;
  // A drop-down list's displayed text.
  virtual std::string GetListText(int32_t id) = 0;
  // Replaces a drop-down list's entries with `items`, the first selected
  // (none when there are none); raises no selection change.
  virtual bool SetListItems(int32_t id, const std::vector<std::string>& items) = 0;
  // The index of a drop-down list's selected entry; -1 for none.
  virtual int32_t GetListIndex(int32_t id) = 0;

  virtual bool EnableControl(int32_t id, bool enable) = 0;
  virtual bool IsControlEnabled(int32_t id) = 0;
  virtual bool ShowControl(int32_t id, bool show) = 0;
  // Whether the control is set to be shown (true even while its window is hidden).
  virtual bool IsControlShown(int32_t id) = 0;
  virtual bool SetFocus(int32_t id) = 0;
  // The text shown while the pointer rests on a control, disabled ones too;
  // its line breaks ("\n") are kept, and a line is never wrapped otherwise.
  virtual bool SetToolTip(int32_t id, const char* text) = 0;

  // The log pane (a rich edit): text length, selection, replacement and
  // wrapping. Positions beyond the text mean its end; (-1, 0) removes the
  // selection; an empty range puts the caret there and scrolls it into view.
  virtual int32_t GetTextLength(int32_t id) = 0;
  virtual bool SetSelection(int32_t id, int32_t start, int32_t end) = 0;
  virtual bool ReplaceSelection(int32_t id, const char* text) = 0;
  // Removes `count` lines from line `first` on (counted from 0), each with
  // its line break (CR LF, a lone CR or a lone LF as the text was given);
  // lines past the text's end are none.
  virtual bool RemoveLines(int32_t id, int32_t first, int32_t count) = 0;
  virtual bool SetWordWrap(int32_t id) = 0;

  // A modal message box with an OK button; returns the button's id.
  virtual int32_t MessageBox(const char* text) = 0;
  // A modal open-file dialog with a filter of "name|patterns|...||" form,
  // opened in `folder` (the system's choice when empty or gone). True with
  // the chosen full path when the operator confirms.
  virtual bool OpenFileDialog(const char* filter, const std::string& folder, std::string* path) = 0;
  // Files dropped anywhere on the window from a file manager reach
  // FilesDropped from now on; text dropped on an edit stays the edit's.
  virtual bool AcceptFileDrops() = 0;

  // A timer on the window's thread that raises TimerElapsed every
  // `milliseconds` until StopTimer; starting it again changes the interval.
  virtual bool StartTimer(int32_t milliseconds) = 0;
  virtual void StopTimer() = 0;

  // From any thread: runs `task` soon on the window's thread; dropped when
  // the window has gone by then. Never waits for the window's thread.
  virtual void Post(std::function<void()> task) = 0;
};

}  // namespace tarnwick
