// FormattedText: printf-style formatting into a string, for the texts that control builds.
#pragma once

#include <string>

namespace tarnwick {

// The text `format` makes of the arguments, as printf would print it, at any length.
std::string FormattedText(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace tarnwick
