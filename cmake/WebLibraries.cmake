# The web page's libraries from Debian: cpp-httplib for HTTP and nlohmann-json
# for JSON, as the targets tarnwick::httplib and tarnwick::json. Any folder's
# CMakeLists.txt that needs them includes this file; the targets are made once
# and seen by every folder.
#
# Linux links Debian's compiled cpp-httplib (libcpp-httplib-dev) with the
# definitions its header was built with (its pkg-config Cflags), as the
# header's classes differ without them; the arm64 build takes the arm64 copy
# of the same package (multiarch). Debian builds no cpp-httplib for Windows:
# there its Debian source (fetched by scripts/install-deps.sh --windows) is
# split by the source's own split.py into a declarations header and
# httplib.cc, which is built here as a static library.
include_guard(GLOBAL)

if(NOT WIN32)
  find_package(nlohmann_json 3 REQUIRED GLOBAL)
  add_library(tarnwick::json ALIAS nlohmann_json::nlohmann_json)

  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
  add_library(tarnwick::httplib ALIAS PkgConfig::CPP_HTTPLIB)
  return()
endif()

set(web_libraries_dir ${CMAKE_BINARY_DIR}/web-libraries)

# nlohmann-json is header-only and the same for every target; its folder is
# linked into one of the build's own, so that the Windows build does not see
# the rest of this machine's /usr/include.
set(TARNWICK_NLOHMANN_JSON_HEADERS /usr/include/nlohmann CACHE PATH
    "Folder of Debian's nlohmann-json headers (nlohmann-json3-dev)")
if(NOT EXISTS ${TARNWICK_NLOHMANN_JSON_HEADERS}/json.hpp)
  message(FATAL_ERROR "No nlohmann/json.hpp in ${TARNWICK_NLOHMANN_JSON_HEADERS}: install "
                      "nlohmann-json3-dev (scripts/install-deps.sh) or set TARNWICK_NLOHMANN_JSON_HEADERS")
endif()
file(MAKE_DIRECTORY ${web_libraries_dir}/json)
file(CREATE_LINK ${TARNWICK_NLOHMANN_JSON_HEADERS} ${web_libraries_dir}/json/nlohmann SYMBOLIC
     RESULT json_link COPY_ON_ERROR)
if(NOT json_link EQUAL 0)
  message(FATAL_ERROR "Could not link ${TARNWICK_NLOHMANN_JSON_HEADERS} into "
                      "${web_libraries_dir}/json: ${json_link}")
endif()
add_library(tarnwick_json INTERFACE)
target_include_directories(tarnwick_json SYSTEM INTERFACE ${web_libraries_dir}/json)
add_library(tarnwick::json ALIAS tarnwick_json)

# cpp-httplib's source, split at configure time. Its implementation throws and
# catches, so it is built with exceptions, which the program's own code is not:
# the program sees only the declarations.
set(TARNWICK_HTTPLIB_SOURCE /usr/local/src/cpp-httplib CACHE PATH
    "Debian's cpp-httplib source, unpacked with its patches (scripts/install-deps.sh --windows)")
if(NOT EXISTS ${TARNWICK_HTTPLIB_SOURCE}/split.py OR NOT EXISTS ${TARNWICK_HTTPLIB_SOURCE}/httplib.h)
  message(FATAL_ERROR "No cpp-httplib source in ${TARNWICK_HTTPLIB_SOURCE}: run "
                      "scripts/install-deps.sh --windows, or set TARNWICK_HTTPLIB_SOURCE")
endif()
find_program(TARNWICK_PYTHON3 python3 REQUIRED)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${TARNWICK_HTTPLIB_SOURCE}/httplib.h ${TARNWICK_HTTPLIB_SOURCE}/split.py)
# Split afresh each time (split.py skips an output newer than its input, which
# an older source fetched later would be), then copied only where it changed,
# so that a new configure rebuilds nothing.
set(httplib_split ${web_libraries_dir}/httplib-split)
file(REMOVE_RECURSE ${httplib_split})
execute_process(COMMAND ${TARNWICK_PYTHON3} ${TARNWICK_HTTPLIB_SOURCE}/split.py -o ${httplib_split}
                OUTPUT_QUIET RESULT_VARIABLE split_result)
if(NOT split_result EQUAL 0 OR NOT EXISTS ${httplib_split}/httplib.cc)
  message(FATAL_ERROR "split.py of ${TARNWICK_HTTPLIB_SOURCE} failed: ${split_result}")
endif()
foreach(file httplib.h httplib.cc)
  configure_file(${httplib_split}/${file} ${web_libraries_dir}/httplib/${file} COPYONLY)
endforeach()

add_library(tarnwick_httplib STATIC ${web_libraries_dir}/httplib/httplib.cc)
target_include_directories(tarnwick_httplib SYSTEM PUBLIC ${web_libraries_dir}/httplib)
# Plain HTTP on 127.0.0.1 and the local network: none of the CPPHTTPLIB_*
# definitions for TLS or compression, in the header and the library alike. Its
# warnings are the library's own, not the program's.
target_compile_options(tarnwick_httplib PRIVATE -fexceptions -w)
target_link_libraries(tarnwick_httplib PUBLIC ws2_32 Threads::Threads)
add_library(tarnwick::httplib ALIAS tarnwick_httplib)
