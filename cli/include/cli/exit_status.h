// velkaro-patch's exit statuses: which outcome ends a run with which status,
// and the words --help, the README and the man page give them. The one place
// that decides a status; everything else asks here. Pure; any thread.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "patch/recognition.h"
#include "patch/resize.h"

namespace velkaro::cli {

inline constexpr int kExitDone = 0;       // done, or nothing to do
inline constexpr int kExitAbsent = 1;     // no recognised code; nothing changed
inline constexpr int kExitUsage = 2;      // a usage error, or a file needs --edition or --offset
inline constexpr int kExitFileError = 3;  // a file, or the report, could not be read or written

// The exit status of a run over several files: the worst of theirs, worst
// first a file error, then a file that needs --edition, then a file without
// the code, then done (the order of their values).
int WorstExit(int a, int b) noexcept;

// status: 3 for a file that could not be read, 2 for one holding several
// stretches of one edition (patch and restore need --offset), else 0.
int StatusExitStatus(const Recognition& seen);
// patch and restore: the outcome's status for one file.
int ResizeExitStatus(const ResizeOutcome& outcome) noexcept;
// find: 0 once it found an executable, 1 when it found none.
int FindExitStatus(std::size_t found) noexcept;
// A FILE pattern that matched nothing (Windows): a file that cannot be read.
int NoMatchExitStatus() noexcept;
// The argument parser's own exit code: 0 after --help or --version, any
// other a usage error.
int ParserExitStatus(int parserCode) noexcept;
// An argument that names no file (not valid UTF-16 on Windows): a usage error.
int UnusableArgumentExitStatus() noexcept;
// A failure the tool did not expect (out of memory): as a file error.
int UnexpectedFailureExitStatus() noexcept;
// The run's status once its report is out: 3 when the report could not be
// written in full to standard output or standard error, whatever the files did.
int ReportedExitStatus(int status, bool reportWritten) noexcept;

// What a status means, in the words every document gives it.
struct ExitStatusMeaning {
  int status;
  std::string_view meaning;  // one paragraph, plain text
};

// Each status, 0 to 3.
std::span<const ExitStatusMeaning> ExitStatusMeanings() noexcept;
// "With several files, the status is the worst of theirs, in this order: 3, 2, 1, 0."
std::string ExitStatusOrder();
// The section as --help prints it: a heading, the order, and one
// "  N  meaning" line per status.
std::string ExitStatusHelp();

}  // namespace velkaro::cli
