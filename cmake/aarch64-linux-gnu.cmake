# Cross-build for 64-bit ARM Linux (a Raspberry Pi or another arm64 board)
# with Debian's crossbuild-essential-arm64 and the arm64 libraries installed
# beside the native ones (multiarch: libarchive-dev:arm64 and
# libcpp-httplib-dev:arm64, which bring libc6:arm64 and libstdc++6:arm64, and
# nlohmann-json3-dev, the same for every architecture). The programs run here
# under qemu-user, which finds their loader and libraries in the multiarch
# folders, as on a board.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(TARNWICK_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${TARNWICK_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TARNWICK_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${TARNWICK_CROSS_TRIPLET})

# Libraries and headers from the cross sysroot and the multiarch folders;
# programs (help2man, bash) are this machine's own.
set(CMAKE_FIND_ROOT_PATH /usr/${TARNWICK_CROSS_TRIPLET} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the arm64 packages' files, not this machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${TARNWICK_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)

# Tests, discovery and build-time helpers run the arm64 programs through
# qemu-user. Not with the cross sysroot as its -L prefix: its older C library
# hangs at the first thread under Debian 12's qemu-aarch64 (7.2), the
# multiarch one does not.
find_program(TARNWICK_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 NO_CMAKE_FIND_ROOT_PATH)
if(TARNWICK_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TARNWICK_QEMU_AARCH64})
endif()

# The Debian package's architecture follows the target, not this machine.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
