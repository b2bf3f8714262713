#include "ui/data_exchange.h"

#include <cstdio>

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
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const size_t firstDigit = i;
  int64_t magnitude = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > static_cast<int64_t>(INT32_MAX) + 1) {
      return false;
    }
    ++i;
  }
  if (i == firstDigit) {
    return false;
  }
  while (i < text.size() && IsBlank(text[i])) {
    ++i;
  }
  if (i != text.size()) {
    return false;
  }
  const int64_t result = negative ? -magnitude : magnitude;
  if (result > INT32_MAX) {
    return false;
  }
  *value = static_cast<int32_t>(result);
  return true;
}

void DataExchange::Int(int32_t id, int32_t& field) {
  if (failed) {
    return;
  }
  if (!saving) {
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
