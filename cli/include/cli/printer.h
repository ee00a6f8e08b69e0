// The one place velkaro-patch's reports are printed: each command hands its
// reports over as values (see Report), and the printer writes their lines to
// standard output or standard error, keeps their JSON objects for the one
// array, and folds their exit statuses. A live line on standard error (a
// progress bar, the folder find searches) goes through it too, and is erased
// before any other text. Failed writes are the Console's to remember; Close()
// turns them into the run's status. One instance, main thread only.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "cli/console.h"
#include "cli/report.h"
#include "model/scanner.h"

namespace velkaro::cli {

class Printer {
 public:
  explicit Printer(Console& console) noexcept : console_(console) {}
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // Starts a command's report: with `json`, Finish() prints one array.
  void Begin(bool json);
  // Prints the report's lines now, keeps its objects, folds its exit status.
  void Add(const Report& report);
  // Ends the command: the array (with --json, even empty), then `last`'s
  // lines; returns the worst exit status of all the reports.
  int Finish(const Report& last = {});

  // A failure the tool did not expect, in the words it came with, on
  // standard error (what a command printed so far stays; no array follows).
  void Unexpected(std::string_view what) noexcept;

  // The argument parser's own text (help, version, a usage error), as it is.
  void Verbatim(std::string_view out, std::string_view err);

  // Whether a live line can be drawn: standard error is a terminal or console.
  bool CanShowProgress() const noexcept { return console_.IsInteractive(Stream::Err); }
  // Replaces the live line with `text` (nothing unless CanShowProgress()).
  void ShowProgress(std::string_view text);
  bool ShowingProgress() const noexcept { return shown_ != 0; }
  // Erases the live line, if one is shown.
  void ClearProgress();
  // A sink drawing a progress bar for `file` as its read goes on, erased at
  // the end (255); empty unless CanShowProgress().
  ProgressMeter::Sink BarFor(const std::string& file);

  // Closes the streams as the program ends; returns `status`, or 3 when the
  // report could not be written in full.
  int Close(int status) noexcept;

 private:
  void Print(const Line& line);

  Console& console_;
  bool json_ = false;
  std::vector<nlohmann::json> objects_;
  int exit_ = 0;
  std::size_t shown_ = 0;  // width of the live line; 0 when none is shown
};

}  // namespace velkaro::cli
