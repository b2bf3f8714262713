// The open-file dialog's filter: its entries parsed from "name|pattern||" text, and the rom filter.
#pragma once

#include <string>
#include <vector>

namespace tarnwick {

// One entry of an open-file dialog's filter.
struct FileFilterEntry {
  std::string name;                   // "Rom Files"
  std::vector<std::string> patterns;  // "*.rom", "*.v64", ...
};

// Splits a filter of the form "name|pattern;pattern|name|pattern||" into its
// entries. An entry without patterns is dropped; so is everything after the
// empty name that ends the list.
std::vector<FileFilterEntry> ParseFileFilter(const char* filter);

// The filter of the rom's Browse: the rom extensions, and the archives' when
// `archives` (the build can unpack them), then every file.
std::string RomFileFilter(bool archives);

}  // namespace tarnwick
