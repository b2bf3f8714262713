// Loading a library at run time on Linux: "x.dll" as "libx.so", the program's folder first.
#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/program_directory.h"

namespace tarnwick {

bool SystemLibraryName(const char* name, char* buffer, int size) {
  if (name == nullptr || buffer == nullptr || size <= 0) {
    return false;
  }
  const size_t length = std::strlen(name);
  constexpr char kSuffix[] = ".dll";
  constexpr size_t kSuffixLength = sizeof kSuffix - 1;
  int written;
  // Matches the suffix in any case, but needs a stem: "x.DLL" has length 5, so its first character
  // gives "libx.so", while ".dll" is kept.
  if (length > kSuffixLength && strcasecmp(name + length - kSuffixLength, kSuffix) == 0) {
    written = std::snprintf(buffer, static_cast<size_t>(size), "lib%.*s.so",
                            static_cast<int>(length - kSuffixLength), name);
  } else {
    written = std::snprintf(buffer, static_cast<size_t>(size), "%s", name);
  }
  return written > 0 && written < size;
}

DynamicLibrary::~DynamicLibrary() {
  Free();
}

bool DynamicLibrary::Load(const char* name) {
  // A loaded library stays whatever `name` says; another needs Free first.
  if (handle != nullptr) {
    return true;
  }
  char fileName[256];
  // A name with a folder in it is not looked for anywhere else.
  if (!SystemLibraryName(name, fileName, sizeof fileName) ||
      std::strchr(fileName, '/') != nullptr) {
    return false;
  }
  // The program's own folder first, as the original platform searches.
  char directory[4096];
  if (GetProgramDirectory(directory, sizeof directory)) {
    const std::string besideProgram = std::string(directory) + fileName;
    handle = dlopen(besideProgram.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (handle == nullptr) {
    handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
  }
  return handle != nullptr;
}

void* DynamicLibrary::FindSymbol(const char* name) const {
  if (handle == nullptr || name == nullptr) {
    return nullptr;
  }
  return dlsym(handle, name);
}

void DynamicLibrary::Free() {
  if (handle != nullptr) {
    // Addresses taken from the library must not be used after this.
    dlclose(handle);
    handle = nullptr;
  }
}

}  // namespace tarnwick
