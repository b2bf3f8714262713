# What differs between the two Windows packages, read by cpack for each one:
# the ZIP unpacks into a folder named after the version, the setup program is
# Tarnwick-VERSION-setup.exe and installs the files straight into its folder.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "Tarnwick-${CPACK_PACKAGE_VERSION}-setup")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
