// What velkaro-patch prints: one text line or one JSON value per result, and
// each command's report on a file as a value, with the exit status it stands
// for. Pure: nothing is printed here (see Printer).
#pragma once

#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/exe_search.h"
#include "discovery/game_folders.h"
#include "patch/edit.h"
#include "patch/recognition.h"
#include "patch/resize.h"
#include "words/outcome_words.h"

namespace velkaro::cli {

// How a command reports: text lines, nothing but failures and notes (patch
// and restore --quiet), or one JSON array.
enum class Form { Text, Quiet, Json };

// What a command says about one file (or one executable found, or one note),
// before it is printed: lines in order, each to standard output or, when a
// failure or a note, to standard error; the objects it adds to the JSON array
// (Form::Json only); and the exit status it stands for.
struct Report {
  std::vector<Line> lines;
  std::vector<nlohmann::json> objects;
  int exit = 0;
};

// status on one file: its lines (Text) or objects (Json), its note if it was
// read without a lock, and StatusExitStatus.
Report StatusReport(const Recognition& seen, Form form);
// find on an executable found: as status, but exit 0 whatever it holds.
Report FoundReport(const Recognition& seen, Form form);
// patch or restore on one file: its line (Text, or Quiet for a failure) or
// object (Json), its lock note unless Quiet, and ResizeExitStatus.
Report ResizeReport(const ResizeContext& context, const ResizeOutcome& outcome, Form form);
// A FILE pattern that matched nothing, for status and for patch or restore:
// NoMatchLine or the matching object, exit 3.
Report NoMatchStatusReport(const std::filesystem::path& pattern, Form form);
Report NoMatchResizeReport(const ResizeContext& context, const std::filesystem::path& pattern, Form form);
// A line for standard error that changes no status (find's notes).
Report NoteReport(Line line);
// A usage error found once the arguments were parsed (no native size): the
// message, exit 2.
Report UsageReport(std::string message);
// An argument that is not valid UTF-16 (Windows): why it is refused, exit 2.
Report UnusableArgumentReport();
// find's end: when it found nothing, NothingFoundLine and exit 1; else nothing.
Report FindEndReport(std::size_t found, bool verbose);

// One object per recognised stretch, or one for the file, keys: file,
// file_bytes, edition, offset, state, width, height, error, sha256.
std::vector<nlohmann::json> StatusObjects(const Recognition& seen);

// Keys: file, file_bytes, edition, offset, action, width, height, backup,
// backup_bytes, error, and the bytes as found and as written (or to be
// written): old_bytes, new_bytes; for several stretches also candidates
// (edition, offset, width, height of each).
nlohmann::json ResizeObject(const ResizeContext& context, const ResizeOutcome& outcome);

// For a FILE pattern that matched no file (Windows, where the tool expands
// them): "no file matches '*.exe'" as a failure line, and as the error of a
// status object and of a patch or restore object. Exit status 3.
Line NoMatchLine(const std::filesystem::path& pattern);
nlohmann::json NoMatchStatusObject(const std::filesystem::path& pattern);
nlohmann::json NoMatchResizeObject(const ResizeContext& context, const std::filesystem::path& pattern);

// find's one line, for stderr, when it found nothing: with or without the
// hint that --verbose says where it searched.
Line NothingFoundLine(bool verbose);

// find's notes for --verbose, on stderr: a source or a folder to search
// skipped, a file not read, and which folder is searched and why.
Line SourceNoteLine(const SourceNote& note);
Line SearchNoteLine(const SearchNote& note);
Line SearchingLine(const GameFolder& folder);

// The text's last `keep` bytes after "...", cut between UTF-8 characters
// (never inside one), when it is longer than `keep` + 3 bytes; else the text.
std::string Shortened(std::string_view text, std::size_t keep);

// A progress bar's line for `label` at `position` (0 to 255):
// "label [#####.........]  33%", always as wide for one label.
std::string ProgressBarText(std::string_view label, int position);

// JSON text; byte strings that are not UTF-8 are shown with replacement
// characters instead of failing (names never need it: see ShownPath).
std::string Dump(const nlohmann::json& value);

}  // namespace velkaro::cli
