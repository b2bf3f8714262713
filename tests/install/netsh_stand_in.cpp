// Stands in for netsh.exe in the setup program's test: appends its command
// line, as UTF-8, to "netsh-calls.txt" beside itself, and then fails, as
// netsh does where the firewall cannot be changed.
#include <windows.h>

#include <cstdio>
#include <string>

int main() {
  wchar_t self[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    return 1;
  }
  std::wstring record(self, length);
  record.erase(record.find_last_of(L'\\') + 1);
  record += L"netsh-calls.txt";
  const wchar_t* line = GetCommandLineW();
  const int size = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) {
    return 1;
  }
  std::string text(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line, -1, text.data(), size, nullptr, nullptr);
  text.back() = '\n';
  std::FILE* file = _wfopen(record.c_str(), L"ab");
  if (file == nullptr) {
    return 1;
  }
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  return 1;
}
