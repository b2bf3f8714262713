# The web page's libraries from Debian: cpp-httplib for HTTP and nlohmann-json
# for JSON, as the targets tarnwick::httplib and tarnwick::json.
#
# Linux links Debian's compiled cpp-httplib (libcpp-httplib-dev) with the
# definitions its header was built with; the arm64 build takes the arm64
# copy of the same package (multiarch).
if(TARGET tarnwick::httplib)
  return()
endif()

find_package(nlohmann_json 3 REQUIRED)
add_library(tarnwick::json ALIAS nlohmann_json::nlohmann_json)

if(WIN32)
  message(FATAL_ERROR "The Windows build's cpp-httplib is not set up yet")
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_library(tarnwick::httplib ALIAS PkgConfig::CPP_HTTPLIB)
endif()
