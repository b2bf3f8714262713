// The help and version texts of tarnwick-serve; the manual page is made
// from them at build time.
#include <string>

#include "control/program_identity.h"
#include "serve/serve_option_table.h"
#include "serve/serve_options.h"
#include "serve/serve_usage_texts.h"

namespace tarnwick {
namespace {

// Where the options' descriptions start, as GNU programs align them.
constexpr size_t kHelpColumn = 22;

// "  --delay MS          "Delay", 0 to 1000", its further lines under the first.
void AppendRow(const ServeOptionRow& row, std::string* text) {
  std::string left = "  ";
  if (row.usage != nullptr) {
    left += row.usage;
  } else {
    left += std::string("--") + row.name;
    if (row.value != nullptr) {
      left += std::string(" ") + row.value;
    }
  }
  // A left column that reaches the descriptions puts them on the next line.
  if (left.size() + 2 > kHelpColumn) {
    left += "\n";
    left.append(kHelpColumn, ' ');
  } else {
    left.append(kHelpColumn - left.size(), ' ');
  }
  *text += left;
  for (const char* at = row.help; *at != '\0'; ++at) {
    *text += *at;
    if (*at == '\n') {
      text->append(kHelpColumn, ' ');
    }
  }
  *text += "\n";
}

}  // namespace

std::string ServeUsage() {
  std::string text = kServeIntroduction;
  for (const ServeOptionRow& row : ServeOptionRows()) {
    if (row.heading != nullptr) {
      text += std::string("\n") + row.heading + "\n";
    }
    if (row.help != nullptr) {
      AppendRow(row, &text);
    }
  }
  return text + kServeClosing;
}

std::string ServeVersion() {
  return std::string("tarnwick-serve (") + kProductName + ") " + kProductVersion + "\n" +
         kCopyrightLine + "\n" + kLicenceLine + "\n";
}

}  // namespace tarnwick
