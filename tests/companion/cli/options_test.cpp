// The one parser of every command's arguments, over a table of options of
// the test's own: what it hands the command, and each usage error's line.
#include "companion/cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the command was run with, and how often.
Options seen;
// Remember adds to it and Parse sets it back to 0, so after a Parse it tells whether the command
// ran: 1 if it did, 0 if the line was refused or answered by help.
int runs = 0;

// Stands in for a command's work: it copies the options into seen, where a test can read them
// after RunCommand has returned.
int Remember(const Options& options) {
  seen = options;
  ++runs;
  return 7;  // a status of the command's own, passed through
}

// One option of each kind the tests need: a flag, a word, and a count limited to 1 to 40. The
// directory is optional here, so an empty command line is good.
const Command Probe = {"probe",
                       "usage: cinderlattice probe [DIR]\n",
                       {{"--json", OptionFlag}, {"--format", OptionWord}, {"--top", OptionCount, 1, 40}},
                       false,
                       Remember,
                       "probe [DIR]",
                       "a command for the tests"};

// The true makes the directory required, which is the difference from Probe that the last rows of
// the usage error table rely on.
const Command NeedsDir = {"needy",     "usage: cinderlattice needy DIR\n",  {{"--json", OptionFlag}}, true, Remember,
                          "needy DIR", "a command that needs its directory"};

// What a caller of the program would see of one run: its status and the text on each output
// stream.
struct Outcome {
  int status;
  std::string out, err;
};

// Runs one command line from a clean start. Resetting seen and runs first keeps an earlier case
// from passing for this one, since a refused line leaves both untouched. Both captures must begin
// before RunCommand and be fetched after it, which also ends them, so the next call can capture
// again.
Outcome Parse(const Command& command, const std::vector<std::string>& args) {
  seen = Options();
  runs = 0;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int status = RunCommand(command, args);
  Outcome outcome{status, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
  return outcome;
}

// Names a case in failure messages. The brackets show where each word ends and make an empty one
// visible: "--format" and "" give "[--format][]".
std::string Joined(const std::vector<std::string>& args) {
  std::string all;
  for (const std::string& arg : args) all += "[" + arg + "]";
  return all;
}

TEST(Options, WhatTheCommandIsGiven) {
  const struct {
    std::vector<std::string> args;
    std::string dir;
    std::vector<std::string> flags;
    // An empty string can stand for "not given" because an empty value is itself a usage error.
    std::string format;  // "" when not given
    // -1 lies outside the range 1 to 40, so it cannot be mistaken for a count that was given.
    int64_t top;         // -1 when not given
  } cases[] = {
      {{}, "", {}, "", -1},
      {{"world"}, "world", {}, "", -1},
      {{"--json", "world"}, "world", {"--json"}, "", -1},
      {{"world", "--json"}, "world", {"--json"}, "", -1},
      {{"--format", "html", "w"}, "w", {}, "html", -1},
      {{"--format=html", "w"}, "w", {}, "html", -1},
      {{"--format=a=b"}, "", {}, "a=b", -1},
      // The value is the next word, whatever it looks like.
      {{"--format", "--json"}, "", {}, "--json", -1},
      {{"--format", "-"}, "", {}, "-", -1},
      {{"--top", "1"}, "", {}, "", 1},
      {{"--top=40"}, "", {}, "", 40},
      {{"--top", "007"}, "", {}, "", 7},
      // The last of an option given twice counts.
      {{"--format", "text", "--format", "utf8"}, "", {}, "utf8", -1},
      // A lone "-" is a word, never an option: a directory of that name.
      {{"-"}, "-", {}, "", -1},
      {{"--json", "-"}, "-", {"--json"}, "", -1},
      // After "--" everything is the directory, however it looks.
      {{"--", "--json"}, "--json", {}, "", -1},
      {{"--", "-h"}, "-h", {}, "", -1},
      {{"--json", "--", "-"}, "-", {"--json"}, "", -1},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Parse(Probe, c.args);
    const std::string name = Joined(c.args);
    // 7 comes from Remember, so this also shows that RunCommand hands back the command's own
    // status.
    EXPECT_EQ(outcome.status, 7) << name << ": " << outcome.err;
    EXPECT_EQ(runs, 1) << name;
    // Remember prints nothing, so any text on either stream would come from the parser.
    EXPECT_EQ(outcome.out + outcome.err, "") << name;
    EXPECT_EQ(seen.dir, c.dir) << name;
    // Copied into a vector to compare with the table's list, whatever container the options use.
    EXPECT_EQ(std::vector<std::string>(seen.flags.begin(), seen.flags.end()), c.flags) << name;
    // The fallback passed to Word and Count is the table's own mark for "not given", so one
    // comparison covers both given and missing options.
    EXPECT_EQ(seen.Word("--format", ""), c.format) << name;
    EXPECT_EQ(seen.Count("--top", -1), c.top) << name;
    // --json is the only flag Probe has, so it is set exactly when the expected list has an entry.
    EXPECT_EQ(seen.Flag("--json"), !c.flags.empty()) << name;
  }
}

// A usage error: one line, status 2, and the command never runs.
TEST(Options, UsageErrorsAreOneLineAndStatusTwo) {
  // The err column leaves out the "cinderlattice: " in front and the line end, which the
  // comparison below adds. For "--json=yes" the message names just the part before the equals
  // sign.
  const struct {
    const Command* command;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {&Probe, {"--jsn"}, "probe: unexpected argument '--jsn' (see cinderlattice probe --help)"},
      {&Probe, {"-j"}, "probe: unexpected argument '-j' (see cinderlattice probe --help)"},
      {&Probe, {"--json=yes"}, "probe: unexpected argument '--json' (see cinderlattice probe --help)"},
      {&Probe, {"a", "b"}, "probe: unexpected argument 'b' (see cinderlattice probe --help)"},
      {&Probe, {"-", "-"}, "probe: unexpected argument '-' (see cinderlattice probe --help)"},
      {&Probe, {"--", "a", "b"}, "probe: unexpected argument 'b' (see cinderlattice probe --help)"},
      {&Probe, {"--format"}, "probe: --format needs a value"},
      {&Probe, {"--format="}, "probe: --format needs a value"},
      {&Probe, {"--format", ""}, "probe: --format needs a value"},
      {&Probe, {"--top", "0"}, "probe: bad value '0' for --top (a whole number from 1 to 40)"},
      {&Probe, {"--top", "41"}, "probe: bad value '41' for --top (a whole number from 1 to 40)"},
      {&Probe, {"--top=-3"}, "probe: bad value '-3' for --top (a whole number from 1 to 40)"},
      {&Probe, {"--top", "+3"}, "probe: bad value '+3' for --top (a whole number from 1 to 40)"},
      {&Probe, {"--top", " 3"}, "probe: bad value ' 3' for --top (a whole number from 1 to 40)"},
      {&Probe, {"--top", "3x"}, "probe: bad value '3x' for --top (a whole number from 1 to 40)"},
      // Words from the command line reach the message escaped.
      {&Probe, {"-\x1b[2J"}, "probe: unexpected argument '-\\x1b[2J' (see cinderlattice probe --help)"},
      {&Probe, {"a", "b\x7f"}, "probe: unexpected argument 'b\\x7f' (see cinderlattice probe --help)"},
      {&Probe, {"--top", "\x1b"}, "probe: bad value '\\x1b' for --top (a whole number from 1 to 40)"},
      {&NeedsDir, {}, "needy: a directory is needed (see cinderlattice needy --help)"},
      {&NeedsDir, {"--json"}, "needy: a directory is needed (see cinderlattice needy --help)"},
      {&NeedsDir, {"--"}, "needy: a directory is needed (see cinderlattice needy --help)"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Parse(*c.command, c.args);
    const std::string name = Joined(c.args);
    EXPECT_EQ(outcome.status, 2) << name;
    EXPECT_EQ(outcome.err, "cinderlattice: " + c.err + "\n") << name;
    EXPECT_EQ(outcome.out, "") << name;
    // Even where good options come before the bad word, as in "a" then "b", nothing may have run.
    EXPECT_EQ(runs, 0) << name;
  }
}

// Help and the version, wherever they stand, answer at once and run nothing;
// before an error later on the line, they are what counts.
TEST(Options, HelpAndVersionAnywhere) {
  // "--help" before the unknown "--jsn" still answers with the usage text, and "--version" comes
  // before "b", which would otherwise be refused as a second directory.
  const struct {
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {{"--help"}, "usage: cinderlattice probe [DIR]\n"},
      {{"-h"}, "usage: cinderlattice probe [DIR]\n"},
      {{"world", "--json", "--help"}, "usage: cinderlattice probe [DIR]\n"},
      {{"--help", "--jsn"}, "usage: cinderlattice probe [DIR]\n"},
      {{"--version"}, VersionLine},
      {{"a", "--version", "b", "c"}, VersionLine},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Parse(Probe, c.args);
    EXPECT_EQ(outcome.status, 0) << Joined(c.args);
    EXPECT_EQ(outcome.out, c.out) << Joined(c.args);
    EXPECT_EQ(outcome.err, "") << Joined(c.args);
    EXPECT_EQ(runs, 0) << Joined(c.args);
  }
  // After "--" they are directories like any other word.
  const Outcome operand = Parse(Probe, {"--", "--help"});
  // Status 7, not 0, shows that the command ran and no help was given; seen.dir then holds the
  // word itself.
  EXPECT_EQ(operand.status, 7);
  EXPECT_EQ(seen.dir, "--help");
  EXPECT_EQ(operand.out, "");
}

TEST(Options, CountsAreWholeNumbersWithinTheirRange) {
  const struct {
    const char* text;
    // "-1" is refused even with a minimum of -5, so a sign is never part of a count, whatever the
    // range allows.
    int64_t min, max;
    bool good;
    // Compared only for good texts; the 0 in the refused rows is a filler.
    int64_t value;
  } cases[] = {
      {"0", 0, 10, true, 0},
      {"10", 0, 10, true, 10},
      {"11", 0, 10, false, 0},
      {"5", 6, 10, false, 0},
      {"", 0, 10, false, 0},
      {"-1", -5, 10, false, 0},
      {"1.5", 0, 10, false, 0},
      {"0x10", 0, 100, false, 0},
      {"999999999999999999", 0, INT64_MAX, true, 999999999999999999},
      // Numbers too large for the count never wrap round into its range.
      {"9223372036854775807", 0, INT64_MAX, true, INT64_MAX},
      {"9223372036854775808", 0, INT64_MAX, false, 0},
      {"18446744073709551617", 0, INT64_MAX, false, 0},
  };
  for (const auto& c : cases) {
    // The range belongs to the option's entry in the command, so each case needs a command of its
    // own.
    const Command counted = {
        "counted", "usage: cinderlattice counted\n", {{"--n", OptionCount, c.min, c.max}}, false, Remember,
        "counted", "a command with one count"};
    seen = Options{};
    const Outcome outcome = Parse(counted, {"--n", c.text});
    // 18446744073709551617 is 2 to the 64th plus 1 and would wrap round to 1, inside the range;
    // status 2 shows it was refused instead.
    EXPECT_EQ(outcome.status, c.good ? 7 : 2) << "'" << c.text << "'";
    // -42 is no expected value in the table, so getting it back proves that no count was stored.
    EXPECT_EQ(seen.Count("--n", -42), c.good ? c.value : -42) << "'" << c.text << "'";
    // The empty text is checked by status alone, because the line expected here is the one for a
    // bad value, while an empty value is reported as missing in the table of usage errors.
    if (!c.good && *c.text) {
      EXPECT_EQ(outcome.err, "cinderlattice: counted: bad value '" + std::string(c.text) +
                                 "' for --n (a whole number from " + std::to_string(c.min) + " to " +
                                 std::to_string(c.max) + ")\n")
          << "'" << c.text << "'";
    }
  }
}

}  // namespace
