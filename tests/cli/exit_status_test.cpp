// Which outcome ends a run with which status, and the one text that says so in
// --help, the README and the man page. The statuses are written as the numbers
// those documents promise (0 done, 1 no code, 2 usage, 3 file error), never as
// the tool's own constants, so that a changed constant fails here.
#include "cli/exit_status.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/patch_table.h"

namespace velkaro::cli {
namespace {

Recognition Seen(PatchStatus status, std::vector<std::uint64_t> offsets = {}) {
  Recognition seen;
  seen.status = status;
  seen.file = "g.exe";
  for (const std::uint64_t offset : offsets) {
    seen.stretches.push_back({GameEdition::Edition1, offset, kOriginalSize, {}});
  }
  return seen;
}

// Sets nothing but the status, so the rows built with it show that the exit status follows from
// that field alone.
ResizeOutcome Resized(ResizeStatus status) {
  ResizeOutcome outcome;
  outcome.status = status;
  return outcome;
}

TEST(ExitStatus, EachOutcomeHasItsStatus) {
  struct Case {
    const char* name;
    int status;
    int expected;
  };
  const Case cases[] = {
      {"patched", ResizeExitStatus(Resized(ResizeStatus::Changed)), 0},
      {"already at the size", ResizeExitStatus(Resized(ResizeStatus::AlreadyThere)), 0},
      {"dry run", ResizeExitStatus(Resized(ResizeStatus::WouldChange)), 0},
      {"no code", ResizeExitStatus(Resized(ResizeStatus::Absent)), 1},
      {"both editions", ResizeExitStatus(Resized(ResizeStatus::BothEditions)), 2},
      {"several stretches", ResizeExitStatus(Resized(ResizeStatus::Several)), 2},
      {"size outside the limits", ResizeExitStatus(Resized(ResizeStatus::InvalidTarget)), 2},
      {"size not recognised afterwards", ResizeExitStatus(Resized(ResizeStatus::Unrecognizable)), 2},
      {"backup in the way", ResizeExitStatus(Resized(ResizeStatus::BackupConflict)), 3},
      {"backup failed", ResizeExitStatus(Resized(ResizeStatus::BackupFailed)), 3},
      {"write failed", ResizeExitStatus(Resized(ResizeStatus::Failed)), 3},
      {"status: one stretch", StatusExitStatus(Seen(PatchStatus::Found, {100})), 0},
      {"status: no code is no failure", StatusExitStatus(Seen(PatchStatus::NotFound)), 0},
      {"status: two stretches of one edition", StatusExitStatus(Seen(PatchStatus::Found, {100, 400})), 2},
      {"status: cannot open", StatusExitStatus(Seen(PatchStatus::CannotOpen)), 3},
      {"status: not a regular file", StatusExitStatus(Seen(PatchStatus::NotRegularFile)), 3},
      {"status: locked", StatusExitStatus(Seen(PatchStatus::Locked)), 3},
      {"status: read failed", StatusExitStatus(Seen(PatchStatus::ReadFailed)), 3},
      {"find: nothing found", FindExitStatus(0), 1},
      {"find: one found", FindExitStatus(1), 0},
      {"find: several found", FindExitStatus(7), 0},
      {"pattern matching nothing", NoMatchExitStatus(), 3},
      {"--help or --version", ParserExitStatus(0), 0},
      {"parser: usage error", ParserExitStatus(106), 2},
      {"parser: other failure", ParserExitStatus(-1), 2},
      {"argument not valid UTF-16", UnusableArgumentExitStatus(), 2},
      {"unexpected failure", UnexpectedFailureExitStatus(), 3},
      {"report written", ReportedExitStatus(1, true), 1},
      {"report lost, run done", ReportedExitStatus(0, false), 3},
      {"report lost, usage error", ReportedExitStatus(2, false), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.status, c.expected);
  }
}

TEST(ExitStatus, TheWorstOfSeveralFilesWinsWhateverTheirOrder) {
  struct Case {
    int a;
    int b;
    int worst;
  };
  const Case cases[] = {
      {0, 0, 0}, {0, 1, 1}, {1, 2, 2}, {2, 3, 3}, {0, 3, 3}, {1, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " and " + std::to_string(c.b));
    EXPECT_EQ(WorstExit(c.a, c.b), c.worst);
    EXPECT_EQ(WorstExit(c.b, c.a), c.worst);
  }
  EXPECT_EQ(ExitStatusOrder(), "With several files, the status is the worst of theirs, in this order: 3, 2, 1, 0.");
}

// Each status is named once, in order, and --help prints every word of it.
TEST(ExitStatus, HelpListsEachStatusWithItsMeaning) {
  std::vector<int> statuses;
  for (const ExitStatusMeaning& m : ExitStatusMeanings()) statuses.push_back(m.status);
  EXPECT_EQ(statuses, (std::vector<int>{0, 1, 2, 3}));
  const std::string help = ExitStatusHelp();
  EXPECT_EQ(help.find("Exit status:\n" + ExitStatusOrder() + "\n"), 0u) << help;
  for (const ExitStatusMeaning& m : ExitStatusMeanings()) {
    EXPECT_NE(help.find("\n  " + std::to_string(m.status) + "  " + std::string(m.meaning) + "\n"), std::string::npos)
        << m.status;
  }
}

// The commands a meaning's "For a and b: ..." clauses name, and whether it
// ends "Never for c." for each command it rules out.
std::set<std::string> CommandsNamed(std::string_view meaning, std::string_view opening) {
  std::set<std::string> names;
  for (std::size_t at = meaning.find(opening); at != std::string_view::npos;
       at = meaning.find(opening, at + opening.size())) {
    const std::size_t from = at + opening.size();
    const std::size_t end = meaning.find_first_of(":.", from);
    std::string_view list = meaning.substr(from, end - from);
    for (std::size_t cut = list.find(" and "); cut != std::string_view::npos; cut = list.find(" and ")) {
      names.emplace(list.substr(0, cut));
      list.remove_prefix(cut + 5);
    }
    names.emplace(list);
  }
  return names;
}

// Each command's rule gives 0 and 1 for its own outcomes; the words of 0 and 1
// name exactly the commands whose rule gives them, and rule out the others.
TEST(ExitStatus, EachCommandsRuleIsTheOneItsWordsGive) {
  std::vector<ResizeStatus> resized;
  for (int s = 0; s <= static_cast<int>(ResizeStatus::Failed); ++s) resized.push_back(static_cast<ResizeStatus>(s));
  std::map<std::string, std::set<int>> given;
  for (const char* command : {"patch", "restore"}) {
    for (const ResizeStatus s : resized) given[command].insert(ResizeExitStatus(Resized(s)));
  }
  given["status"] = {StatusExitStatus(Seen(PatchStatus::Found, {1})), StatusExitStatus(Seen(PatchStatus::NotFound))};
  for (const std::size_t found : {0, 1, 5}) given["find"].insert(FindExitStatus(found));
  for (const ExitStatusMeaning& m : ExitStatusMeanings()) {
    if (m.status != 0 && m.status != 1) continue;
    SCOPED_TRACE(m.meaning);
    std::set<std::string> expected, ruledOut;
    for (const auto& [command, statuses] : given) (statuses.count(m.status) ? expected : ruledOut).insert(command);
    EXPECT_EQ(CommandsNamed(m.meaning, "For "), expected);
    EXPECT_EQ(CommandsNamed(m.meaning, "Never for "), ruledOut);
  }
}

// A document's exit-status section, as the order sentence and one
// (status, meaning) pair per entry, its markup taken away.
struct Section {
  std::string order;
  std::vector<std::pair<int, std::string>> entries;
};

std::vector<std::string> Lines(const char* file) {
  std::ifstream in(file);
  // Not fatal: a file that cannot be opened gives no lines, hence an empty Section, and the
  // comparison with the help text then fails as well.
  EXPECT_TRUE(in) << file;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Joins `piece` to `text` with one space, as a reader sees wrapped lines.
void Join(std::string& text, const std::string& piece) {
  if (!text.empty()) text += ' ';
  text += piece;
}

std::string Without(std::string text, const std::string& markup, const std::string& by) {
  // The search goes on behind the inserted text, so a replacement that contains the markup is not
  // replaced again. With an empty `by` it resumes at the same index and catches adjacent marks:
  // "a``b" becomes "a`b", then "ab". `markup` must not be empty, or the loop would not end.
  for (std::size_t at = text.find(markup); at != std::string::npos; at = text.find(markup, at + by.size())) {
    text.replace(at, markup.size(), by);
  }
  return text;
}

// README: the order sentence on a line of its own, then "- **N** meaning"
// items, continued on lines indented by two spaces; `code` marks removed.
Section ReadmeSection(const std::vector<std::string>& lines) {
  Section section;
  std::size_t i = 0;
  while (i < lines.size() && lines[i].rfind("With several files, ", 0) != 0) ++i;
  // Without the order sentence the section stays empty and differs from the help text.
  if (i == lines.size()) return section;
  section.order = lines[i++];
  while (i < lines.size() && lines[i].empty()) ++i;
  // The first blank line ends the list, so the README's items must follow each other without blank
  // lines.
  for (; i < lines.size() && !lines[i].empty(); ++i) {
    const std::string& line = lines[i];
    // In "- **2** text" the digit is at index 4, "** " at 5 to 7 and the meaning starts at 8. The
    // size check comes before compare, which throws when its start lies past the end. Only
    // one-digit statuses fit.
    if (line.rfind("- **", 0) == 0 && line.size() > 7 && line.compare(5, 3, "** ") == 0) {
      section.entries.emplace_back(line[4] - '0', line.substr(8));
    } else if (line.rfind("  ", 0) == 0 && !section.entries.empty()) {
      Join(section.entries.back().second, line.substr(2));
    } else {
      ADD_FAILURE() << "not an entry: " << line;
    }
  }
  // Done once the entries are joined, so a code span that wraps onto the next line loses both of
  // its marks.
  for (auto& entry : section.entries) entry.second = Without(entry.second, "`", "");
  return section;
}

// Man page: ".SH EXIT STATUS", the order sentence, then ".TP", ".B N" and the
// meaning's lines per entry, up to the next section; \- read as -.
Section ManSection(const std::vector<std::string>& lines) {
  Section section;
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != ".SH EXIT STATUS") ++i;
  // The increment steps over the heading. If there was none, i passes the end, the condition fails
  // at once and the section stays empty.
  for (++i; i < lines.size() && lines[i].rfind(".SH", 0) != 0; ++i) {
    const std::string& line = lines[i];
    if (line == ".TP") continue;
    if (line.rfind(".B ", 0) == 0) {
      // std::stoi throws if no number follows ".B ", which ends the test as failed.
      section.entries.emplace_back(std::stoi(line.substr(3)), "");
    } else if (line.rfind(".", 0) == 0) {
      ADD_FAILURE() << "markup in the exit statuses: " << line;
    } else {
      // Text before the first ".B" belongs to the order sentence, later text to the newest entry.
      Join(section.entries.empty() ? section.order : section.entries.back().second, Without(line, "\\-", "-"));
    }
  }
  return section;
}

TEST(ExitStatus, TheReadmeAndTheManPageSayWhatHelpSays) {
  Section help;
  help.order = ExitStatusOrder();
  for (const ExitStatusMeaning& m : ExitStatusMeanings()) help.entries.emplace_back(m.status, std::string(m.meaning));
  // Both documents are read and parsed here, before the trace below names one, so failures from
  // Lines and the two parsers have to identify themselves by file name or offending line.
  const struct {
    const char* name;
    Section section;
  } documents[] = {
      {"README.md", ReadmeSection(Lines(VELKARO_README))},
      {"velkaro-patch.1", ManSection(Lines(VELKARO_MAN_PAGE))},
  };
  for (const auto& document : documents) {
    SCOPED_TRACE(document.name);
    EXPECT_EQ(document.section.order, help.order);
    // Compares number, wording and sequence together, so a reordered list fails even if each entry
    // is right.
    EXPECT_EQ(document.section.entries, help.entries);
  }
}

}  // namespace
}  // namespace velkaro::cli
