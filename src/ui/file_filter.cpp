// Parses an open-file dialog's filter text into its entries, and the rom file's filter.
#include "ui/file_filter.h"

#include <utility>

namespace tarnwick {
namespace {

// Splits `text` at every `separator`; empty pieces are kept.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    const size_t found = text.find(separator, start);
    // For the last piece found is npos, and substr cuts the huge count to the end of the text.
    pieces.push_back(text.substr(start, found - start));
    if (found == std::string::npos) {
      return pieces;
    }
    start = found + 1;
  }
}

}  // namespace

std::vector<FileFilterEntry> ParseFileFilter(const char* filter) {
  std::vector<FileFilterEntry> entries;
  if (filter == nullptr) {
    return entries;
  }
  const std::vector<std::string> pieces = Split(filter, '|');
  // Pieces are taken in pairs, name then patterns; a final piece without a partner is not read.
  for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
    // "A|*.a||" splits into "A", "*.a" and two empty pieces, so the loop stops at index 2.
    if (pieces[i].empty()) {
      break;  // "||" ends the list
    }
    FileFilterEntry entry;
    entry.name = pieces[i];
    for (const std::string& pattern : Split(pieces[i + 1], ';')) {
      if (!pattern.empty()) {
        entry.patterns.push_back(pattern);
      }
    }
    if (!entry.patterns.empty()) {
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

std::string RomFileFilter(bool archives) {
  std::string filter = "Rom Files|*.rom;*.v64;*.n64;*.d64;*.z64";
  if (archives) {
    // These are added before the next bar so that they join the "Rom Files" patterns.
    filter += ";*.zip;*.7z;*.gz";
  }
  return filter + "|All Files|*.*||";
}

}  // namespace tarnwick
