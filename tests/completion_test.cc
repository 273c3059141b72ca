// The bash completion script: the options it offers are the parser's, and
// after /song it offers the songs of the archive named on the line.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "cli/options.h"
#include "tests/archive_files.h"
#include "tests/run_tool.h"

namespace {

// `s` as one word of the shell.
std::string Quoted(const std::string& s) {
  std::string quoted = "'";
  for (char c : s) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool BashWorks() { return std::system("bash -c true >/dev/null 2>&1") == 0; }

// Runs `script` in bash, in `dir`, after loading the completion script;
// returns what it prints, one line per word.
std::string InBash(const TempDir& dir, const std::string& script) {
  std::string out = dir.File("completed.txt");
  std::string command = "cd " + Quoted(dir.path()) + " && bash -c " +
                        Quoted("source " + CompletionScript() + "; " + script) +
                        " >" + Quoted(out) + " 2>&1";
  EXPECT_EQ(0, std::system(command.c_str()));
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The words bash offers for the last of `words`, the tool's path first.
std::string Completed(const TempDir& dir, const std::string& words) {
  return InBash(dir, "COMP_WORDS=(" + Quoted(ToolPath()) + " " + words +
                         "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                         "_quillbarrow; printf '%s\\n' \"${COMPREPLY[@]}\"");
}

TEST(Completion, OffersTheParsersOptionsWithTheirArgumentCounts) {
  if (!BashWorks()) GTEST_SKIP() << "bash is not installed";
  TempDir dir;
  std::string want;
  for (const OptionSignature& o : AcceptedOptions())
    want += std::string(o.name) + ":" + std::to_string(o.argCount) + "\n";
  EXPECT_EQ(want, InBash(dir, "printf '%s\\n' $_quillbarrow_options"));
}

TEST(Completion, CompletesOptionsAndTheSongsOfTheArchiveOnTheLine) {
  if (!BashWorks()) GTEST_SKIP() << "bash is not installed";
  TempDir dir;
  WritePair(dir.path(), JoinChunks(SmallArchiveChunks()));
  const struct {
    const char* words;
    const char* offered;
  } cases[] = {
      {"a.imf b.imf /keepa", "/keepall\n"},
      {"a.imf b.imf /TR", "/truncate\n"},
      {"AUDIOT.TST /LIS", "/list\n"},
      // The names as /list shows them, any case, placeholders too.
      {"a.imf AUDIOT.TST /song ''", "all\n0\nFIRST\n1\nMISSING\n2\nLAST\n"},
      {"AUDIOT.TST out.imf /keepall /song l", "LAST\n"},
      // After /to, the output archive's slots, and no "all".
      {"a.imf AUDIOT.TST /song 0 /to m", "MISSING\n"},
      {"AUDIOT.TST b.imf /song 0 /to ''", "\n"},
      {"a.imf b.imf /song ''", "all\n"},
      // An option's numbers are not options.
      {"a.imf b.imf /truncate 0 ''", "\n"},
      {"a.imf b.imf /truncate 0 5 /c", "/chunk\n/convert\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    EXPECT_EQ(c.offered, Completed(dir, c.words));
  }
}

}  // namespace
