// console-sim's command line: the GNU forms of its options, and the one line
// that each fault gets.

#include "sim_options.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarnwick::sim {
namespace {

// Parses `words` (without the program name) as console-sim would.
bool Parse(const std::vector<const char*>& words, Arguments* arguments, std::string* problem) {
  // The words are copied because argv needs writable strings; the program's name comes first, as
  // in a real call.
  std::vector<std::string> owned = {"console-sim"};
  owned.insert(owned.end(), words.begin(), words.end());
  std::vector<char*> argv;
  // The pointers are taken only once `owned` is complete, because a growing vector moves its
  // strings and would leave them dangling.
  for (std::string& word : owned) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  // The count leaves out the closing null pointer, as argc does.
  return ParseArguments(static_cast<int>(owned.size()), argv.data(), arguments, problem);
}

struct FormCase {
  const char* name;
  std::vector<const char*> words;
};

void PrintTo(const FormCase& c, std::ostream* os) {
  *os << c.name;
}

class OptionFormTest : public testing::TestWithParam<FormCase> {};

// Every form gives the same reading: port 7000, length 4096 at offset 32.
TEST_P(OptionFormTest, GivesTheSameReading) {
  Arguments arguments;
  std::string problem;
  ASSERT_TRUE(Parse(GetParam().words, &arguments, &problem)) << problem;
  EXPECT_EQ(arguments.sim.serverPort, 7000);
  EXPECT_EQ(arguments.length, 4096);
  EXPECT_EQ(arguments.offset, 32);
  // No model may appear when --model was not given.
  EXPECT_FALSE(arguments.sim.model);
}

// The hexadecimal case holds the same numbers: 0x1B58 is 7000, 0x1000 is 4096 and 0x20 is 32. A
// shortened name is taken when it fits one option only, and of a repeated option the last value
// wins, so port 7000 replaces port 1.
INSTANTIATE_TEST_SUITE_P(
    Forms, OptionFormTest,
    testing::Values(
        FormCase{"Separate", {"--port", "7000", "--length", "4096", "--offset", "32"}},
        FormCase{"Equals", {"--port=7000", "--length=4096", "--offset=32"}},
        FormCase{"Hexadecimal", {"--port=0x1B58", "--length", "0x1000", "--offset=0x20"}},
        FormCase{"Shortened", {"--po=7000", "--len", "4096", "--off=32"}},
        FormCase{"LastOneCounts", {"--port=1", "--port=7000", "--length=4096", "--offset=32"}}),
    [](const testing::TestParamInfo<FormCase>& tested) { return std::string(tested.param.name); });

// --model alone gives the default parameters; the second command line replaces all four of them.
TEST(SimOptionsTest, ReadsTheModelAndItsParameters) {
  Arguments arguments;
  std::string problem;
  ASSERT_TRUE(Parse({"--length=1", "--model"}, &arguments, &problem)) << problem;
  // An ASSERT, because the lines below read through the optional.
  ASSERT_TRUE(arguments.sim.model);
  EXPECT_EQ(arguments.sim.model->ringPages, 15);
  EXPECT_EQ(arguments.sim.model->linkMbit, 100);
  EXPECT_EQ(arguments.sim.model->switchBufferBytes, 0);
  EXPECT_EQ(arguments.sim.model->drainBytesPerSecond, 3'000'000);

  // Here the parameters come before --model, which must neither refuse them nor put them back to
  // their defaults.
  ASSERT_TRUE(Parse({"--model-link=10", "--model-ring", "31", "--model-switch-buffer=65536",
                     "--model-drain=1.5", "--model", "--length=1"},
                    &arguments, &problem))
      << problem;
  ASSERT_TRUE(arguments.sim.model);
  EXPECT_EQ(arguments.sim.model->ringPages, 31);
  EXPECT_EQ(arguments.sim.model->linkMbit, 10);
  EXPECT_EQ(arguments.sim.model->switchBufferBytes, 65536);
  // --model-drain is in MB/s of 1,000,000 bytes, so 1.5 becomes 1,500,000 bytes a second.
  EXPECT_EQ(arguments.sim.model->drainBytesPerSecond, 1'500'000);
}

TEST(SimOptionsTest, ReadsTheTimeLimit) {
  Arguments arguments;
  std::string problem;
  ASSERT_TRUE(Parse({"--length=1"}, &arguments, &problem)) << problem;
  // No limit is an empty optional, not a 0, which the option itself refuses.
  EXPECT_FALSE(arguments.timeLimitSeconds);
  // --time would also fit --timeout-ms and be ambiguous; --time-l fits --time-limit alone.
  ASSERT_TRUE(Parse({"--length=1", "--time-l=2.5"}, &arguments, &problem)) << problem;
  ASSERT_TRUE(arguments.timeLimitSeconds);
  EXPECT_DOUBLE_EQ(*arguments.timeLimitSeconds, 2.5);
}

TEST(SimOptionsTest, FlagsAndHelp) {
  Arguments arguments;
  std::string problem;
  // --close is enough to do by itself; without it, leaving out --length is a fault.
  ASSERT_TRUE(Parse({"--close"}, &arguments, &problem)) << problem;
  EXPECT_TRUE(arguments.close);
  // Help is accepted without --length or --close.
  ASSERT_TRUE(Parse({"-h"}, &arguments, &problem)) << problem;
  EXPECT_TRUE(arguments.help);
  // A fresh parse forgets the last one's flags.
  ASSERT_TRUE(Parse({"--help"}, &arguments, &problem)) << problem;
  EXPECT_FALSE(arguments.close);
}

struct FaultCase {
  const char* name;
  std::vector<const char*> words;
  // The whole message, compared letter by letter, so a change of wording in the parser has to be
  // made here too.
  const char* problem;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class OptionFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(OptionFaultTest, NamesTheFaultInOneLine) {
  Arguments arguments;
  std::string problem;
  EXPECT_FALSE(Parse(GetParam().words, &arguments, &problem));
  EXPECT_EQ(problem, GetParam().problem);
}

// Many cases carry --length=1 only to keep the rest of the line valid, since a call with nothing
// to do is a fault of its own. --b fits both --bind and --bind-port, and the message lists the
// two. --model-link=10 has a good value, so what is refused is the absence of --model. Offset
// 2147483647 plus length 1 is 2147483648, one more than a signed 32-bit number holds.
INSTANTIATE_TEST_SUITE_P(
    Faults, OptionFaultTest,
    testing::Values(
        FaultCase{"Unknown", {"--length=1", "--bogus"}, "unknown option '--bogus'"},
        FaultCase{"UnknownWithValue", {"--bogus=3", "--length=1"}, "unknown option '--bogus'"},
        FaultCase{"UnknownShort", {"-x", "--length=1"}, "unknown option '-x'"},
        FaultCase{"Ambiguous",
                  {"--length=1", "--b=127.0.0.1"},
                  "ambiguous option '--b' (could be --bind, --bind-port)"},
        FaultCase{"AmbiguousBetweenTwo",
                  {"--d=1", "--length=1"},
                  "ambiguous option '--d' (could be --drop-every, --drop-rate)"},
        FaultCase{"MissingValue", {"--length"}, "option '--length' needs a value"},
        FaultCase{"FlagWithValue", {"--close=yes"}, "option '--close' takes no value"},
        FaultCase{"Operand",
                  {"--length=1", "disc.img"},
                  "unexpected argument 'disc.img' (console-sim takes options only)"},
        FaultCase{"BadNumber",
                  {"--port=70000", "--length=1"},
                  "bad value for --port: '70000' (a whole number from 1 to 65535)"},
        FaultCase{"BadAddress",
                  {"--server=localhost", "--length=1"},
                  "bad value for --server: 'localhost' (a dotted IPv4 address)"},
        FaultCase{"BadRate",
                  {"--drop-rate=2", "--length=1"},
                  "bad value for --drop-rate: '2' (a number from 0 to 1)"},
        FaultCase{"BadRing",
                  {"--model", "--model-ring=0", "--length=1"},
                  "bad value for --model-ring: '0' (a whole number from 1 to 255)"},
        FaultCase{"BadDrain",
                  {"--model", "--model-drain=fast", "--length=1"},
                  "bad value for --model-drain: 'fast' (MB/s, a number from 0.001 to 10000, such "
                  "as 3 or 1.5)"},
        FaultCase{
            "ModelParameterAlone", {"--model-link=10", "--length=1"}, "--model-link needs --model"},
        FaultCase{"NothingToDo", {"--port=7000"}, "nothing to do: give --length (and/or --close)"},
        FaultCase{"BadTimeLimit",
                  {"--length=1", "--time-limit=0"},
                  "bad value for --time-limit: '0' (seconds, from 0.1 to 86400)"},
        FaultCase{"AmbiguousTime",
                  {"--length=1", "--time=5"},
                  "ambiguous option '--time' (could be --timeout-ms, --time-limit)"},
        FaultCase{
            "TimeLimitWithoutLength", {"--close", "--time-limit=5"}, "--time-limit needs --length"},
        FaultCase{"RomWithoutVerify", {"--length=1", "--rom=x"}, "--rom needs --verify"},
        FaultCase{"PastTheLastOffset",
                  {"--offset=2147483647", "--length=1"},
                  "--offset plus --length passes the largest disc offset 2147483647"}),
    [](const testing::TestParamInfo<FaultCase>& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace tarnwick::sim
