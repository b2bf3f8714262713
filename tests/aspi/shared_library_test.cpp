// The built library as the program loads it: its name in the program folder,
// its entry points under their exported names.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/dynamic_library.h"
#include "sources/aspi_interface.h"

namespace tarnwick {
namespace {

using namespace aspi;

class LoadedLibrary {
 public:
  LoadedLibrary() {
    char fileName[64];
    if (SystemLibraryName(AspiLibraryName, fileName, sizeof fileName)) {
      const std::string path = std::string(WNASPI32_PROGRAM_DIR) + "/" + fileName;
      handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
  }
  ~LoadedLibrary() {
    if (handle != nullptr) {
      dlclose(handle);
    }
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  void* Symbol(const char* name) const { return handle != nullptr ? dlsym(handle, name) : nullptr; }

  void* handle = nullptr;
};

TEST(SharedLibrary, LoadsFromTheProgramFolderWithBothEntryPoints) {
  const LoadedLibrary library;
  ASSERT_NE(library.handle, nullptr) << dlerror();
  const auto supportInfo =
      reinterpret_cast<GetASPI32SupportInfoEntry>(library.Symbol(GetASPI32SupportInfoName));
  const auto send = reinterpret_cast<SendASPI32CommandEntry>(library.Symbol(SendASPI32CommandName));
  ASSERT_NE(supportInfo, nullptr);
  ASSERT_NE(send, nullptr);

  // Whatever drives this machine has, the answer is one of the two forms.
  const uint32_t info = supportInfo();
  const uint32_t adapters = info & 0xFF;
  if (((info >> 8) & 0xFF) == SS_NO_ADAPTERS) {
    EXPECT_EQ(adapters, 0u);
  } else {
    EXPECT_EQ((info >> 8) & 0xFF, SS_COMP);
    EXPECT_GT(adapters, 0u);
  }
  EXPECT_EQ(info >> 16, 0u);

  EXPECT_EQ(send(nullptr), SS_INVALID_SRB);
  uint8_t header[8] = {SC_HA_INQUIRY};
  EXPECT_EQ(send(header), SS_INVALID_CMD);
  EXPECT_EQ(header[1], SS_INVALID_CMD);
}

}  // namespace
}  // namespace tarnwick
