// The manual page against the option table of the tool itself, so that the
// page cannot fall behind the options.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.h"
#include "tests/run_tool.h"

namespace {

std::string ReadManual() {
  Bytes bytes = ReadFile(ManualPage());
  return std::string(bytes.begin(), bytes.end());
}

struct DocumentedOption {
  std::string name;
  int argCount;
};

// The tag of each entry of the OPTIONS section: the line after ".TP", which
// sets the option's name in bold (".B /chunk") or its name and then its
// arguments (".BI /zrt \" rate\"").
std::vector<DocumentedOption> DocumentedOptions(const std::string& page) {
  std::vector<DocumentedOption> options;
  std::istringstream lines(page);
  std::string line;
  bool inOptions = false;
  bool tagNext = false;
  while (std::getline(lines, line)) {
    if (line.rfind(".SH", 0) == 0) inOptions = line == ".SH OPTIONS";
    if (!inOptions) continue;
    bool isTag = tagNext;
    tagNext = line == ".TP";
    if (!isTag || (line.rfind(".B ", 0) != 0 && line.rfind(".BI ", 0) != 0))
      continue;
    std::string words = line.substr(line.find(' '));
    words.erase(std::remove(words.begin(), words.end(), '"'), words.end());
    std::istringstream split(words);
    DocumentedOption option{"", -1};
    for (std::string word; split >> word; ++option.argCount)
      if (option.name.empty()) option.name = word;
    options.push_back(option);
  }
  return options;
}

// One line for every option the tool accepts that the page does not
// describe once with its arguments, and for every option the page describes
// that the tool does not accept.
std::vector<std::string> ManualMismatches(
    const std::string& page, const std::vector<OptionSignature>& accepted) {
  std::vector<DocumentedOption> documented = DocumentedOptions(page);
  std::vector<std::string> problems;
  for (const OptionSignature& option : accepted) {
    int entries = 0;
    for (const DocumentedOption& entry : documented) {
      if (entry.name != option.name) continue;
      ++entries;
      if (entry.argCount != option.argCount)
        problems.push_back(entry.name + " has " +
                           std::to_string(entry.argCount) +
                           " arguments in the manual, the tool takes " +
                           std::to_string(option.argCount));
    }
    if (entries != 1)
      problems.push_back(std::string(option.name) + " has " +
                         std::to_string(entries) +
                         " entries in the manual's OPTIONS");
  }
  for (const DocumentedOption& entry : documented) {
    bool known = false;
    for (const OptionSignature& option : accepted)
      known |= entry.name == option.name;
    if (!known)
      problems.push_back(entry.name + " is in the manual but not accepted");
  }
  return problems;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(ManualPageTest, DescribesEveryOptionTheToolAccepts) {
  std::string page = ReadManual();
  ASSERT_FALSE(DocumentedOptions(page).empty())
      << "no option entries in " << ManualPage();
  EXPECT_EQ("", Lines(ManualMismatches(page, AcceptedOptions())));
}

TEST(ManualPageTest, NamesTheVersionOfTheBuild) {
  std::string page = ReadManual();
  std::string header = page.substr(0, page.find('\n'));
  EXPECT_NE(std::string::npos, header.find("\"Quillbarrow " QB_VERSION "\""))
      << header;
}

// The check itself, on small pages: an option that is missing, shown with
// the wrong arguments, only mentioned in passing, or no longer accepted.
TEST(ManualPageTest, CheckNamesEachOptionThePageGetsWrong) {
  const std::vector<OptionSignature> accepted = {
      {"/keepfirst", 0}, {"/zrt", 1}, {"/convert", 2}};
  const struct {
    const char* name;
    const char* page;
    std::vector<std::string> problems;
  } cases[] = {
      {"complete",
       ".SH OPTIONS\n"
       ".TP\n.B /keepfirst\nKeep.\n"
       ".TP\n.BI /zrt \" rate\"\nPack.\n"
       ".TP\n.BI /convert \" fromRate toRate\"\nRetime.\n"
       ".SH FILES\n",
       {}},
      {"missing",
       ".SH OPTIONS\n"
       ".TP\n.B /keepfirst\nKeep.\n"
       ".TP\n.BI /zrt \" rate\"\nPack.\n",
       {"/convert has 0 entries in the manual's OPTIONS"}},
      {"wrong arguments",
       ".SH OPTIONS\n"
       ".TP\n.B /keepfirst\n"
       ".TP\n.B /zrt\n"
       ".TP\n.BI /convert \" fromRate\" \" toRate\"\n",
       {"/zrt has 0 arguments in the manual, the tool takes 1"}},
      {"only in passing or in another section",
       ".SH OPTIONS\n"
       "Like\n.B /keepfirst\n"
       ".TP\n.BI /zrt \" rate\"\n"
       ".SH EXAMPLES\n"
       ".TP\n.BI /convert \" fromRate toRate\"\n",
       {"/keepfirst has 0 entries in the manual's OPTIONS",
        "/convert has 0 entries in the manual's OPTIONS"}},
      {"twice, and one no longer accepted",
       ".SH OPTIONS\n"
       ".TP\n.B /keepfirst\n"
       ".TP\n.B /keepfirst\n"
       ".TP\n.BI /zrt \" rate\"\n"
       ".TP\n.BI /convert \" fromRate toRate\"\n"
       ".TP\n.B /nodrums\n",
       {"/keepfirst has 2 entries in the manual's OPTIONS",
        "/nodrums is in the manual but not accepted"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Lines(c.problems), Lines(ManualMismatches(c.page, accepted)));
  }
}

}  // namespace
