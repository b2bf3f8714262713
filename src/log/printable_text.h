// Text from outside the program, made safe to print in the log.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// `text` (a file or entry name, a path, a setting's value, anything a file or
// a datagram supplied) as it may be printed: it can neither drive a terminal
// (move its cursor, set its title) nor begin a line of its own. A C0 control
// (tab and line ends included), DEL, and a byte that is not part of
// well-formed UTF-8 read as "\xHH"; a C1 control, a line or paragraph
// separator and a bidirectional override or isolate read as "\uHHHH". Every
// other character stays, so accented and Japanese names read as they are.
std::string PrintableText(std::string_view text);

// The same for a whole message of the program's own, whose tabs and line
// ends are meant: those stay.
std::string PrintableMessage(std::string_view text);

}  // namespace tarnwick
