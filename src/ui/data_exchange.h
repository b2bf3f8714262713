// DataExchange: one pass between a dialog's fields and its controls, and the integer edit's reader.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

class DialogBackend;

// The message shown when an integer edit does not hold an integer.
inline constexpr char kNotAnIntegerMessage[] = "Please enter a whole number.";

// Reads `text` as a decimal integer: blanks around it, an optional sign and
// at least one digit, within 32 bits. False, `value` untouched, otherwise.
bool ParseDialogInt(const std::string& text, int32_t* value);

// One pass of data exchange between a dialog's fields and its controls, in
// the order of the calls. Saving reads the controls into the fields; loading
// writes the fields into the controls. A failed read stops the pass: that
// field and the ones after it keep their values.
class DataExchange {
 public:
  DataExchange(DialogBackend& dialogBackend, bool save) : backend(dialogBackend), saving(save) {}

  bool Saving() const { return saving; }
  bool Failed() const { return failed; }

  // An integer shown as decimal text. A text that is not an integer fails the
  // pass with a message and the focus on the control.
  void Int(int32_t id, int32_t& field);
  void Text(int32_t id, std::string& field);
  // A check box's state, 0 or 1.
  void Check(int32_t id, int32_t& field);
  // The index of the set button of the radio group starting at `firstId`.
  void Radio(int32_t firstId, int32_t& field);
  // A control the dialog reaches by its id; no data moves.
  void Control(int32_t id);

 private:
  DialogBackend& backend;
  bool saving;
  bool failed = false;
};

}  // namespace tarnwick
