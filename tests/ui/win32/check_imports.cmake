# Fails unless PROGRAM imports only libraries that every Windows has: the
# program is statically linked and ships alone.
# usage: cmake -DPROGRAM=EXE -DOBJDUMP=objdump -P check_imports.cmake
cmake_minimum_required(VERSION 3.25)
set(system_libraries
  advapi32.dll comctl32.dll comdlg32.dll gdi32.dll iphlpapi.dll kernel32.dll msvcrt.dll ole32.dll
  shell32.dll user32.dll ws2_32.dll)
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed (status ${status})")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
if(NOT imports)
  message(FATAL_ERROR "${PROGRAM} imports no library: not a program objdump reads?")
endif()
set(foreign "")
foreach(import IN LISTS imports)
  string(REPLACE "DLL Name: " "" library "${import}")
  string(TOLOWER "${library}" library)
  if(NOT library IN_LIST system_libraries)
    list(APPEND foreign ${library})
  endif()
endforeach()
if(foreign)
  message(FATAL_ERROR "${PROGRAM} imports ${foreign}, which Windows does not have: link it "
                      "statically (-static) or add a system library to the list here")
endif()
list(LENGTH imports count)
message(STATUS "${PROGRAM} imports ${count} system libraries only")
