// The command-line reader over the C library's getopt_long, with one-line messages for its faults.
#include "platform/command_line.h"

#include <getopt.h>

namespace tarnwick {
namespace {

// Long options report their table position above the range of short ones.
constexpr int kLongBase = 256;

int HasArgument(OptionValue value) {
  switch (value) {
    case OptionValue::Required:
      return required_argument;
    case OptionValue::Optional:
      return optional_argument;
    case OptionValue::None:
      break;
  }
  return no_argument;
}

// The table position of the option that the parser reports as `code`, or -1.
int OptionOf(int code, std::span<const CommandLineOption> options) {
  if (code >= kLongBase && static_cast<size_t>(code - kLongBase) < options.size()) {
    return code - kLongBase;
  }
  for (size_t index = 0; index < options.size(); ++index) {
    if (code != 0 && options[index].shortName == code) {
      return static_cast<int>(index);
    }
  }
  return -1;
}

// The message for an argument whose option is unknown or ambiguous: the
// parser says the same for both, so the table is asked which it was.
std::string UnknownOption(const std::string& argument, std::span<const CommandLineOption> options) {
  const std::string written = argument.substr(0, argument.find('='));
  const std::string name = written.substr(written.find_first_not_of('-'));
  std::string candidates;
  int count = 0;
  for (const CommandLineOption& option : options) {
    if (!name.empty() && std::string(option.name).compare(0, name.size(), name) == 0) {
      candidates += std::string(count++ == 0 ? "" : ", ") + "--" + option.name;
    }
  }
  if (count > 1) {
    return "option \"" + written + "\" is ambiguous: " + candidates;
  }
  return "unknown option \"" + written + "\"";
}

}  // namespace

CommandLineEnd ReadCommandLine(int argc, const char* const* argv,
                               std::span<const CommandLineOption> options, bool singleDashLongNames,
                               const OptionTaker& take, std::vector<std::string>* operands,
                               std::string* fault) {
  operands->clear();
  fault->clear();
  // The parser moves the operands behind the options: it works on a copy of
  // the pointers, after a program name that it expects first.
  std::vector<char*> arguments;
  arguments.push_back(const_cast<char*>("program"));
  for (int index = 0; index < argc; ++index) {
    arguments.push_back(const_cast<char*>(argv[index] != nullptr ? argv[index] : ""));
  }
  arguments.push_back(nullptr);

  std::vector<option> longOptions;
  // A leading ':' tells a missing value apart from an unknown option.
  std::string shortOptions = ":";
  for (size_t index = 0; index < options.size(); ++index) {
    const CommandLineOption& entry = options[index];
    longOptions.push_back(
        {entry.name, HasArgument(entry.value), nullptr, kLongBase + static_cast<int>(index)});
    if (entry.shortName != 0) {
      shortOptions += entry.shortName;
      if (entry.value == OptionValue::Required) {
        shortOptions += ':';
      }
    }
  }
  longOptions.push_back({nullptr, 0, nullptr, 0});

  // 0 starts the parser afresh (both the C library and mingw-w64's take it
  // so); it prints nothing of its own.
  optind = 0;
  opterr = 0;
  const int count = argc + 1;
  for (;;) {
    const int code = singleDashLongNames
                         ? getopt_long_only(count, arguments.data(), shortOptions.c_str(),
                                            longOptions.data(), nullptr)
                         : getopt_long(count, arguments.data(), shortOptions.c_str(),
                                       longOptions.data(), nullptr);
    if (code == -1) {
      break;
    }
    if (code == '?' || code == ':') {
      const int known = OptionOf(optopt, options);
      if (known < 0) {
        // A long option's argument is behind the parser's index by then; a
        // short one is named by its letter.
        *fault = optopt != 0
                     ? "unknown option \"-" + std::string(1, static_cast<char>(optopt)) + "\""
                     : UnknownOption(arguments[optind - 1], options);
      } else if (options[known].value == OptionValue::None) {
        *fault = std::string("--") + options[known].name + " takes no value, not \"" +
                 arguments[optind - 1] + "\"";
      } else {
        *fault = std::string("--") + options[known].name + " needs a value";
      }
      return CommandLineEnd::Fault;
    }
    const int known = OptionOf(code, options);
    if (known < 0) {
      *fault = "unknown option \"" + std::string(arguments[optind - 1]) + "\"";
      return CommandLineEnd::Fault;
    }
    if (!take(static_cast<size_t>(known), optarg)) {
      return CommandLineEnd::Stopped;
    }
  }
  for (int index = optind; index < count; ++index) {
    operands->emplace_back(arguments[index]);
  }
  return CommandLineEnd::Done;
}

}  // namespace tarnwick
