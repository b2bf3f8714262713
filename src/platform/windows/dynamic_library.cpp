// Loading a library at run time on Windows: the program's folder, then the system's, never PATH.
#include "platform/dynamic_library.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/program_directory.h"
#include "platform/windows/wide_path.h"

namespace tarnwick {

// Windows loads libraries by their own names.
bool SystemLibraryName(const char* name, char* buffer, int size) {
  if (name == nullptr || buffer == nullptr || size <= 0) {
    return false;
  }
  const int written = std::snprintf(buffer, static_cast<size_t>(size), "%s", name);
  return written > 0 && written < size;
}

DynamicLibrary::~DynamicLibrary() {
  Free();
}

bool DynamicLibrary::Load(const char* name) {
  if (handle != nullptr) {
    return true;
  }
  char fileName[256];
  // A name with a folder or drive in it is not looked for anywhere else.
  if (!SystemLibraryName(name, fileName, sizeof fileName) ||
      std::strpbrk(fileName, "\\/:") != nullptr) {
    return false;
  }
  // The program's own folder first, as the system itself searches; then the
  // system's folders, but never the working folder or PATH, from which any
  // file of that name could be planted.
  // Room for a folder of MAX_PATH characters in UTF-8, up to 3 bytes each.
  char directory[3 * MAX_PATH + 1];
  if (GetProgramDirectory(directory, sizeof directory)) {
    const std::string besideProgram = std::string(directory) + fileName;
    handle = LoadLibraryW(WidePath(besideProgram).c_str());
  }
  if (handle == nullptr) {
    handle = LoadLibraryExW(WidePath(fileName).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  return handle != nullptr;
}

void* DynamicLibrary::FindSymbol(const char* name) const {
  if (handle == nullptr || name == nullptr) {
    return nullptr;
  }
  const FARPROC entry = GetProcAddress(static_cast<HMODULE>(handle), name);
  void* address = nullptr;
  static_assert(sizeof address == sizeof entry);
  std::memcpy(&address, &entry, sizeof address);
  return address;
}

void DynamicLibrary::Free() {
  if (handle != nullptr) {
    FreeLibrary(static_cast<HMODULE>(handle));
    handle = nullptr;
  }
}

}  // namespace tarnwick
