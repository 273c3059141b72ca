// The manual page against the option table and the message catalogue of
// the tool itself, so that the page cannot fall behind the options or the
// messages.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/message_catalog.h"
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

// A message and a DIAGNOSTICS entry meet in one plain form:
//   - each printf conversion of the message (%s, %zu, %02llX, %7.2f...) and
//     each placeholder of the entry (a word set in italics, \fIpath\fP)
//     becomes "<*>", and the message's "%%" becomes "%";
//   - the entry's roff escapes become the characters they stand for (\- -,
//     \e \, \(lq and \(rq ", \(aq ', \(ti ~, "\ " a blank, \& nothing), and
//     its bold and roman fonts are dropped;
//   - in both, the blanks that end a line are dropped, and so are the line
//     breaks that end the text.
// An entry is the line after a .TP or .TQ of the section (the tag of a
// one-line message; .TQ adds a tag to the one above, for messages that
// share a description), joined with the lines after it while it ends in
// \c, or every line of an .EX block (a message of several lines).
const char kPlaceholder[] = "<*>";

std::string TrimLineEnds(const std::string& text) {
  std::string trimmed = std::regex_replace(text, std::regex(" +\n"), "\n");
  size_t end = trimmed.find_last_not_of(" \n");
  return end == std::string::npos ? "" : trimmed.substr(0, end + 1);
}

std::string PlainMessage(const std::string& format) {
  static const std::regex conversion(
      "%(%|[-+ #0]*[0-9*]*(\\.[0-9*]+)?(hh|h|ll|l|j|z|t|L)?[diouxXeEfgGcsp])");
  std::string plain;
  std::sregex_iterator at(format.begin(), format.end(), conversion), end;
  size_t done = 0;
  for (; at != end; ++at) {
    plain += format.substr(done, at->position() - done);
    plain += (*at)[1] == "%" ? "%" : kPlaceholder;
    done = at->position() + at->length();
  }
  return TrimLineEnds(plain + format.substr(done));
}

// The roff escapes an entry may use, and what each stands for.
const struct RoffEscape {
  const char* roff;
  const char* standsFor;
} kRoffEscapes[] = {{"\\-", "-"},    {"\\e", "\\"},  {"\\(lq", "\""},
                    {"\\(rq", "\""}, {"\\(aq", "'"}, {"\\(ti", "~"},
                    {"\\ ", " "},    {"\\&", ""},    {"\\fB", ""},
                    {"\\fR", ""},    {"\\fP", ""}};

// The entry read left to right once, so that what one escape gives starts
// no other.
std::string PlainEntry(const std::string& roff) {
  static const std::regex placeholder("\\\\fI[^\\\\]*\\\\f[PR]");
  std::string text = std::regex_replace(roff, placeholder, kPlaceholder);
  std::string plain;
  for (size_t at = 0; at < text.size();) {
    const RoffEscape* found = nullptr;
    for (const RoffEscape& escape : kRoffEscapes)
      if (text.compare(at, std::strlen(escape.roff), escape.roff) == 0)
        found = &escape;
    if (found == nullptr) {
      plain += text[at++];
      continue;
    }
    plain += found->standsFor;
    at += std::strlen(found->roff);
  }
  return TrimLineEnds(plain);
}

bool EndsInContinuation(const std::string& line) {
  return line.size() >= 2 && line.compare(line.size() - 2, 2, "\\c") == 0;
}

// The entries of the DIAGNOSTICS section, in their plain form.
std::vector<std::string> DocumentedMessages(const std::string& page) {
  std::vector<std::string> entries;
  std::istringstream lines(page);
  std::string line, block;
  bool inSection = false, tagNext = false, inExample = false;
  while (std::getline(lines, line)) {
    if (line.rfind(".SH", 0) == 0) inSection = line == ".SH DIAGNOSTICS";
    if (!inSection) continue;
    if (inExample) {
      if (line == ".EE") {
        entries.push_back(PlainEntry(block));
        inExample = false;
      } else {
        block += line + "\n";
      }
      continue;
    }
    // A long tag goes on over lines that end in \c.
    if (tagNext) {
      std::string tag = line;
      while (EndsInContinuation(tag) && std::getline(lines, line))
        tag = tag.substr(0, tag.size() - 2) + line;
      entries.push_back(PlainEntry(tag));
    }
    tagNext = line == ".TP" || line == ".TQ";
    inExample = line == ".EX";
    block.clear();
  }
  return entries;
}

// One line for every message the tool prints that DIAGNOSTICS does not
// describe exactly once, and for every entry that is no message of the tool.
std::vector<std::string> DiagnosticsMismatches(
    const std::string& page, const std::vector<std::string>& messages) {
  std::vector<std::string> documented = DocumentedMessages(page);
  std::vector<std::string> problems;
  std::vector<std::string> plainMessages;
  for (const std::string& message : messages) {
    std::string plain = PlainMessage(message);
    plainMessages.push_back(plain);
    auto entries = std::count(documented.begin(), documented.end(), plain);
    if (entries != 1)
      problems.push_back("\"" + plain + "\" has " + std::to_string(entries) +
                         " entries in the manual's DIAGNOSTICS");
  }
  for (const std::string& entry : documented)
    if (std::find(plainMessages.begin(), plainMessages.end(), entry) ==
        plainMessages.end())
      problems.push_back("\"" + entry + "\" is in DIAGNOSTICS but no message");
  return problems;
}

std::vector<std::string> CatalogTexts() {
  std::vector<std::string> texts;
  for (const CatalogMessage& message : ToolMessages())
    texts.push_back(message.text);
  return texts;
}

TEST(ManualPageTest, DescribesEveryMessageTheToolPrints) {
  std::string page = ReadManual();
  ASSERT_FALSE(DocumentedMessages(page).empty())
      << "no DIAGNOSTICS entries in " << ManualPage();
  EXPECT_EQ("", Lines(DiagnosticsMismatches(page, CatalogTexts())));
}

// Each message is catalogued once and has a plain form of its own, so that
// one entry of the manual stands for one message.
TEST(ManualPageTest, CatalogueHoldsEachMessageOnce) {
  std::vector<std::string> problems;
  std::vector<CatalogMessage> all = ToolMessages();
  std::vector<std::string> plain;
  for (const CatalogMessage& message : all)
    plain.push_back(PlainMessage(message.text));
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j)
      if (plain[i] == plain[j])
        problems.push_back(std::string(all[i].name) + " and " + all[j].name +
                           " read alike: " + plain[i]);
  EXPECT_EQ("", Lines(problems));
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

// The check itself, on small pages: a message that is missing, described
// twice, only mentioned outside the section, or an entry that is no
// message; placeholders for conversions and blocks for longer messages.
TEST(ManualPageTest, CheckNamesEachMessageThePageGetsWrong) {
  const std::vector<std::string> messages = {
      "ERROR: could not open %s\n", "ERROR: invalid ZRT rate",
      "Truncating IMF, keeping samples from %u until %u \n",
      "Usage: QUILLBARROW <infile>\n\n  /keepall   all \n \n"};
  const char kAll[] =
      ".TP\nERROR: could not open \\fIpath\\fP\nWhy.\n"
      ".TQ\nERROR: invalid ZRT rate\nWhy.\n"
      ".TP\nTruncating IMF, keeping samples from \\fIstart\\fP \\c\nuntil "
      "\\fIstop\\fP\nWhy.\n"
      ".PP\n.EX\nUsage: QUILLBARROW <infile>\n\n  /keepall   all\n.EE\n";
  const struct {
    const char* name;
    std::string page;
    std::vector<std::string> problems;
  } cases[] = {
      {"complete", std::string(".SH DIAGNOSTICS\n") + kAll + ".SH FILES\n", {}},
      {"missing, and a conversion shown as it is",
       ".SH DIAGNOSTICS\n"
       ".TP\nERROR: could not open %s\n"
       ".TP\nTruncating IMF, keeping samples from \\fIstart\\fP until "
       "\\fIstop\\fP\n"
       ".EX\nUsage: QUILLBARROW <infile>\n\n  /keepall   all\n.EE\n",
       {"\"ERROR: could not open <*>\" has 0 entries in the manual's "
        "DIAGNOSTICS",
        "\"ERROR: invalid ZRT rate\" has 0 entries in the manual's DIAGNOSTICS",
        "\"ERROR: could not open %s\" is in DIAGNOSTICS but no message"}},
      {"twice, and outside the section",
       std::string(".SH DIAGNOSTICS\n") + kAll +
           ".TP\nERROR: invalid ZRT rate\n"
           ".SH \"EXIT STATUS\"\n.TP\nERROR: could not open \\fIpath\\fP\n",
       {"\"ERROR: invalid ZRT rate\" has 2 entries in the manual's "
        "DIAGNOSTICS"}},
      {"an entry that is no message, and a block changed",
       std::string(".SH DIAGNOSTICS\n") +
           ".TP\nERROR: could not open \\fIpath\\fP\n"
           ".TP\nERROR: invalid ZRT rate\n"
           ".TP\nTruncating IMF, keeping samples from \\fIstart\\fP until "
           "\\fIstop\\fP\n"
           ".EX\nUsage: QUILLBARROW <infile>\n  /keepall   all\n.EE\n"
           ".TP\nERROR: could not frobnicate \\fIpath\\fP\n",
       {"\"Usage: QUILLBARROW <infile>\n\n  /keepall   all\" has 0 entries in "
        "the manual's DIAGNOSTICS",
        "\"Usage: QUILLBARROW <infile>\n  /keepall   all\" is in DIAGNOSTICS "
        "but no message",
        "\"ERROR: could not frobnicate <*>\" is in DIAGNOSTICS but no "
        "message"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Lines(c.problems), Lines(DiagnosticsMismatches(c.page, messages)));
  }
}

// The plain forms both sides meet in.
TEST(ManualPageTest, MessagesAndEntriesMeetInOnePlainForm) {
  EXPECT_EQ("ERROR: <*> is cut short at <*> (0x<*>, <*>%)",
            PlainMessage("ERROR: %s is cut short at %llu (0x%02llX, %7.2f%%)\n"));
  EXPECT_EQ("ERROR: <*> - \"a\\b\" don't ~ x",
            PlainEntry("\\fBERROR:\\fR \\fIfile\\fP \\- \\(lqa\\eb\\(rq "
                       "don\\(aqt \\(ti\\ x  \n"));
  // What an escape gives starts no other.
  EXPECT_EQ("\\(lq", PlainEntry("\\e(lq"));
}

}  // namespace
