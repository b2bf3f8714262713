// The process's arguments on Windows: its wide command line split by the shell, in UTF-8.
#include "platform/process_arguments.h"

// The system's header before the shell's, which builds on it.
#include <windows.h>

#include <shellapi.h>

namespace tarnwick {
namespace {

std::string Utf8Of(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) {
    return "";
  }
  std::string converted(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, converted.data(), size, nullptr, nullptr);
  converted.resize(static_cast<size_t>(size) - 1);
  return converted;
}

}  // namespace

std::vector<std::string> ProcessArguments() {
  int count = 0;
  // The wide line, so that a name outside the code page arrives whole.
  wchar_t** split = CommandLineToArgvW(GetCommandLineW(), &count);
  if (split == nullptr) {
    return {};
  }
  std::vector<std::string> arguments;
  for (int index = 1; index < count; ++index) {
    arguments.push_back(Utf8Of(split[index]));
  }
  LocalFree(split);
  return arguments;
}

}  // namespace tarnwick
