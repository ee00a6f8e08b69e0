#include "cli/exit_status.h"

#include <algorithm>
#include <vector>

#include "words/catalog.h"

namespace velkaro::cli {
namespace {

// In English, as the man page and the tests read them; --help says them in the user's language.
constexpr ExitStatusMeaning kMeanings[] = {
    {kExitDone,
     words::Untranslated(
         "Done. For status: every file was read, whether or not it holds recognised code (the report says which). For "
         "patch and restore: done, including nothing to do because the file already holds the size. For find: at least "
         "one executable with recognised code was found.")},
    {kExitAbsent,
     words::Untranslated(
         "Nothing changed. For patch and restore: no recognised stretch. For find: no executable with recognised code "
         "was found. Never for status.")},
    {kExitUsage,
     words::Untranslated(
         "Usage error, decided before any file is opened (on Windows, also an argument that is not valid UTF-16 text), "
         "said on standard error, with no JSON even with --json; or a file holds both editions' code and needs "
         "--edition, or several stretches of one and needs --offset. Nothing changed.")},
    {kExitFileError,
     words::Untranslated(
         "A file could not be read or written, or the backup could not be made; or the report could not be written in "
         "full to standard output or standard error (a full disk, a closed pipe), whatever became of the files: every "
         "file is still handled. On Windows, also a wildcard that matches no file.")},
};

}  // namespace

int WorstExit(int a, int b) noexcept { return std::max(a, b); }

int StatusExitStatus(const Recognition& seen) {
  if (seen.status != PatchStatus::Found && seen.status != PatchStatus::NotFound) return kExitFileError;
  return seen.SeveralOfOneEdition() ? kExitUsage : kExitDone;
}

int ResizeExitStatus(const ResizeOutcome& outcome) noexcept {
  switch (outcome.status) {
    case ResizeStatus::Changed:
    case ResizeStatus::AlreadyThere:
    case ResizeStatus::WouldChange: return kExitDone;
    case ResizeStatus::Absent: return kExitAbsent;
    case ResizeStatus::BothEditions:
    case ResizeStatus::Several:
    case ResizeStatus::InvalidTarget:
    case ResizeStatus::Unrecognizable: return kExitUsage;
    case ResizeStatus::BackupConflict:
    case ResizeStatus::BackupFailed:
    case ResizeStatus::Failed: return kExitFileError;
  }
  return kExitFileError;
}

int FindExitStatus(std::size_t found) noexcept { return found > 0 ? kExitDone : kExitAbsent; }

int NoMatchExitStatus() noexcept { return kExitFileError; }

int ParserExitStatus(int parserCode) noexcept { return parserCode == 0 ? kExitDone : kExitUsage; }

int UnusableArgumentExitStatus() noexcept { return kExitUsage; }

int UnexpectedFailureExitStatus() noexcept { return kExitFileError; }

int ReportedExitStatus(int status, bool reportWritten) noexcept { return reportWritten ? status : kExitFileError; }

std::span<const ExitStatusMeaning> ExitStatusMeanings() noexcept { return kMeanings; }

std::string ExitStatusOrder() {
  std::vector<int> order;
  for (const ExitStatusMeaning& m : kMeanings) order.push_back(m.status);
  // Worst first, as WorstExit ranks them.
  std::sort(order.begin(), order.end(), [](int a, int b) { return a != b && WorstExit(a, b) == a; });
  std::string list;
  for (std::size_t i = 0; i < order.size(); ++i) list += (i == 0 ? "" : ", ") + std::to_string(order[i]);
  // TRANSLATORS: {statuses} lists exit statuses, worst first: "3, 2, 1, 0".
  return words::Fill(words::Tr("With several files, the status is the worst of theirs, in this order: {statuses}."),
                     {{"statuses", list}});
}

std::string ExitStatusHelp() {
  // TRANSLATORS: the heading of --help's list of exit statuses.
  std::string text = std::string(words::Tr("Exit status:")) + "\n" + ExitStatusOrder() + "\n";
  for (const ExitStatusMeaning& m : kMeanings) {
    text += "  " + std::to_string(m.status) + "  " + std::string(words::Tr(m.meaning)) + "\n";
  }
  return text;
}

}  // namespace velkaro::cli
