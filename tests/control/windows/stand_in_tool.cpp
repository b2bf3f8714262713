// Stands in for the upload tool: writes its argument and working folder to
// "launched.txt" in that folder, and ends.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  char directory[MAX_PATH + 1] = {};
  GetCurrentDirectoryA(sizeof directory, directory);
  std::FILE* record = std::fopen("launched.txt.new", "wb");
  if (record == nullptr) {
    return 1;
  }
  std::fprintf(record, "%d|%s|%s", argc, argc > 1 ? argv[1] : "", directory);
  std::fclose(record);
  // Renamed whole, so that the test never reads half a record.
  return MoveFileA("launched.txt.new", "launched.txt") != 0 ? 0 : 1;
}
