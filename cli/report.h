// What velkaro-patch prints: one text line or one JSON value per result, and
// the exit status each result stands for. Pure: nothing is printed here.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/recognition.h"

namespace velkaro::cli {

// Exit statuses of the tool.
inline constexpr int kExitDone = 0;
inline constexpr int kExitAbsent = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitFileError = 3;

// A line of text and whether it reports a failure (printed on stderr).
struct Line {
  std::string text;
  bool failure = false;
};

enum class Command { Patch, Restore };

// One line per recognised stretch in file order, or one saying none was found,
// or one naming the failure.
std::vector<Line> StatusLines(const Recognition& seen);
// One object per line of StatusLines, keys: file, edition, offset, state,
// width, height, error.
std::vector<nlohmann::json> StatusObjects(const Recognition& seen);
bool StatusReadable(const Recognition& seen);

// The lines for a patch or restore; the first carries the result.
std::vector<Line> ResizeLines(Command command, const ResizeOutcome& outcome);
// Keys: file, edition, offset, action, width, height, backup, error, and the
// bytes as found and as written (or to be written): old_bytes, new_bytes.
nlohmann::json ResizeObject(Command command, const ResizeOutcome& outcome);
int ResizeExitStatus(const ResizeOutcome& outcome);

// "B8 80 02 00 00 BE E0 01".
std::string HexBytes(const ByteString& bytes);

// JSON text; byte strings that are not UTF-8 (file names) are shown with
// replacement characters instead of failing.
std::string Dump(const nlohmann::json& value);

}  // namespace velkaro::cli
