// The command line's words for what the engine reports on a file: the status
// lines, the patch and restore line, a run's end, the file's name as shown,
// sizes and bytes. Every front end that says what velkaro-patch says links
// this (the command line itself, and the WebAssembly binding). Pure: nothing
// is printed here; nothing throws but memory exhaustion; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patch/edit.h"
#include "patch/recognition.h"
#include "patch/resize.h"

namespace velkaro::cli {

// Whether a denied write is worded as needing administrator rights: the usual
// reason on Windows (a game under Program Files), not elsewhere. A file marked
// read-only gets its own advice instead.
bool DeniedWriteNeedsAdmin() noexcept;

// A line of text and where it goes: standard output for a result, standard
// error for a failure or a note beside the result.
struct Line {
  std::string text;
  bool toStderr = false;
};

enum class Command { Patch, Restore };

// How the user names one of several stretches, which the sentences that ask for one say.
enum class Picking {
  Options,  // the command line's --edition and --offset
  List,     // one of the stretches listed beside the file (the web page)
};

// What a patch or restore report depends on besides its outcome.
struct ResizeContext {
  Command command = Command::Patch;
  bool dryRun = false;  // nothing was to be opened for writing
  bool adminHint = DeniedWriteNeedsAdmin();
  Picking picking = Picking::Options;
};

// One line for a patch run's end: "patched 'x' at offset 123 (0x7b)",
// "cannot open file 'x': <the system's text>".
std::string DescribeOutcome(const PatchOutcome& outcome);

// One line per recognised stretch in file order, or one saying none was found,
// then the file's SHA-256 if it was computed, then (for stderr) a line saying
// patch and restore need one picked (by `picking`) if the file holds several
// stretches of an edition; or one line naming the failure.
std::vector<Line> StatusLines(const Recognition& seen, Picking picking = Picking::Options);

bool StatusReadable(const Recognition& seen);

// The one line for a file's patch or restore: the result, then the backup made
// or kept, if any.
Line ResizeLine(const ResizeContext& context, const ResizeOutcome& outcome);

// The note, for stderr, that the file was read or changed without a lock
// because its file system cannot lock files; nullopt when it was locked.
std::optional<Line> UnlockedNote(const Recognition& seen);
std::optional<Line> UnlockedNote(const ResizeOutcome& outcome);

// "1920 x 1080".
std::string SizeText(DisplaySize size);

// "B8 80 02 00 00 BE E0 01".
std::string HexBytes(const ByteString& bytes);
// "2f67ff": each byte as two lower-case hexadecimal digits.
std::string LowerHex(std::string_view bytes);

// A file's name as the tool prints it, in text and in JSON. Elsewhere than on
// Windows a name is bytes: they are shown as UTF-8 text, escaped as `ls -b`
// escapes names, so that no two names print alike and bash's $'...' reads the
// text back to the bytes: a backslash as \\, a tab and a newline as \t and
// \n, any other control character (C0, DEL, C1, and the bidirectional
// formatting characters, which would show the name's letters reordered) and
// every byte that is not part of valid UTF-8 as \ and three octal digits. On
// Windows a name is UTF-16 and the backslash its separator: the name as UTF-8,
// but for a lone surrogate or a bidirectional formatting character, shown by
// number as <U+D800>, which no Windows name can hold.
std::string ShownPath(const std::filesystem::path& path);
// The escaping itself, for names as bytes (EscapedBytes) and as UTF-16 code
// units (EscapedUtf16, each element one unit); callable on every platform.
std::string EscapedBytes(std::string_view bytes);
std::string EscapedUtf16(std::wstring_view units);

// The name's bytes in lower-case hexadecimal (on Windows its UTF-16LE code
// units) when ShownPath had to escape it; nullopt when the shown text is the
// name itself.
std::optional<std::string> PathBytes(const std::filesystem::path& path);

// A file's name as ShownPath shows it, in single quotes.
std::string Quoted(const std::filesystem::path& path);

// "offset 123 (0x7b)".
std::string OffsetText(std::uint64_t offset);

// The page's report of a picked file whose reads fail because it changed or
// went after it was picked: "<name>: changed since it was picked: pick it again".
std::string ChangedSincePicked(const std::filesystem::path& file);

// The unreadable file's report in a patch run's terms, for DescribeOutcome.
PatchOutcome ReadFailure(const Recognition& seen);

// Why a patch or restore ended without a result (BothEditions, Several,
// InvalidTarget, Unrecognizable, BackupConflict, BackupFailed, Failed);
// empty for the other outcomes.
std::string ResizeErrorText(const ResizeContext& context, const ResizeOutcome& outcome);

}  // namespace velkaro::cli
