// One pass of data exchange: integers, texts, check boxes and radio groups to or from the controls.
#include "ui/data_exchange.h"

#include <cctype>
#include <cstdio>

#include "settings/integer_text.h"
#include "ui/dialog_backend.h"

namespace tarnwick {
namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

bool ParseDialogInt(const std::string& text, int32_t* value) {
  if (value == nullptr) {
    return false;
  }
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) {
    ++i;
  }
  // Only blanks may come before the number: the reader would pass over any
  // white space.
  if (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) {
    return false;
  }
  const IntegerText number = ReadInteger(text.c_str() + i, 10);
  if (number.length == 0 || number.beyond32) {
    return false;
  }
  // The position moves past the number so that the blanks after it can be skipped as well.
  i += number.length;
  while (i < text.size() && IsBlank(text[i])) {
    ++i;
  }
  // Leftover characters reject the text, as the "x" in "12x" does; value is written only after
  // this check.
  if (i != text.size()) {
    return false;
  }
  *value = number.value;
  return true;
}

void DataExchange::Int(int32_t id, int32_t& field) {
  if (failed) {
    return;
  }
  if (!saving) {
    // The longest result, "-2147483648", takes 12 characters with its terminating zero.
    char text[16];
    std::snprintf(text, sizeof text, "%d", field);
    backend.SetText(id, text);
    return;
  }
  if (!ParseDialogInt(backend.GetText(id), &field)) {
    backend.MessageBox(kNotAnIntegerMessage);
    backend.SetFocus(id);
    failed = true;
  }
}

void DataExchange::Text(int32_t id, std::string& field) {
  if (failed) {
    return;
  }
  if (saving) {
    field = backend.GetText(id);
  } else {
    backend.SetText(id, field.c_str());
  }
}

void DataExchange::Check(int32_t id, int32_t& field) {
  if (failed) {
    return;
  }
  if (saving) {
    field = backend.GetCheck(id);
  } else {
    backend.SetCheck(id, field);
  }
}

void DataExchange::Radio(int32_t firstId, int32_t& field) {
  if (failed) {
    return;
  }
  if (saving) {
    field = backend.GetRadioIndex(firstId);
  } else {
    backend.SetRadioIndex(firstId, field);
  }
}

void DataExchange::Control(int32_t /*id*/) {}

}  // namespace tarnwick
