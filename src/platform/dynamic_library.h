// DynamicLibrary: a library loaded at run time by its Windows-style name, and its entries.
#pragma once

namespace tarnwick {

// A library loaded at run time. Names are given in the program's own form:
// "x.dll" means the system's "libx.so", looked for in the program directory
// first, then where the system looks for libraries.
class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary();  // frees a library that is still loaded
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // False when the library cannot be found or loaded; true also when loaded.
  bool Load(const char* name);
  bool IsLoaded() const { return handle != nullptr; }
  // The address of an exported function, or none.
  template <typename Function>
  Function Entry(const char* name) const {
    return reinterpret_cast<Function>(FindSymbol(name));
  }
  void Free();

 private:
  void* FindSymbol(const char* name) const;

  void* handle = nullptr;
};

// The file name that Load looks for: "x.dll" becomes "libx.so"; other names
// are kept. Exposed for tests.
bool SystemLibraryName(const char* name, char* buffer, int size);

}  // namespace tarnwick
