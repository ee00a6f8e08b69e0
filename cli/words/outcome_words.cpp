#include "words/outcome_words.h"

#include <cinttypes>
#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "system/error.h"

namespace velkaro::cli {
namespace {

// "game.exe: Velkaro 1 at offset 1234 (0x4d2): "
std::string Where(const std::filesystem::path& file, GameEdition edition, std::uint64_t offset) {
  return ShownPath(file) + ": " + std::string(EditionName(edition)) + " at " + OffsetText(offset) + ": ";
}

std::string NoneFound(const std::optional<GameEdition>& edition) {
  if (edition) return "no " + std::string(EditionName(*edition)) + " code found";
  return "no Velkaro 1 or Velkaro 2 code found";
}

// "Velkaro 1 at offset 100 (0x64) (1280 x 720), Velkaro 1 at offset 300 (0x12c) (2560 x 1600)".
std::string StretchList(const std::vector<FoundStretch>& stretches) {
  std::string list;
  for (const FoundStretch& f : stretches) {
    if (!list.empty()) list += ", ";
    list += std::string(EditionName(f.edition)) + " at " + OffsetText(f.offset) + " (" + SizeText(f.size) + ")";
  }
  return list;
}

// "\\" and three octal digits: bash's $'...' reads at most three.
void AppendOctal(std::string& text, unsigned char byte) {
  text += '\\';
  text += static_cast<char>('0' + (byte >> 6));
  text += static_cast<char>('0' + ((byte >> 3) & 7));
  text += static_cast<char>('0' + (byte & 7));
}

// The length of the valid UTF-8 sequence at the front of `bytes`; 0 if there
// is none (a stray, overlong, surrogate or truncated sequence).
std::size_t Utf8Length(std::string_view bytes) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;  // the second byte's range, narrowed where the lead alone cannot tell
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // a surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (bytes.size() < length || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return length;
}

// The formatting characters that reorder the text around them (Arabic letter
// mark, the marks, embeddings, overrides and isolates): a name holding one
// would show its letters in another order than they are in.
bool IsBidiControl(std::uint32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The code point of the valid `length`-byte UTF-8 sequence at the front of `bytes`.
std::uint32_t CodePoint(std::string_view bytes, std::size_t length) {
  static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  std::uint32_t c = static_cast<unsigned char>(bytes[0]) & kLeadBits[length];
  for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
  return c;
}

std::optional<Line> Unlocked(const std::filesystem::path& file, bool unlocked) {
  if (!unlocked) return std::nullopt;
  return Line{"note: the file system of " + Quoted(file) + " cannot lock files; went on without a lock", true};
}

}  // namespace

std::string OffsetText(std::uint64_t offset) {
  char text[64];
  std::snprintf(text, sizeof text, "offset %" PRIu64 " (0x%" PRIx64 ")", offset, offset);
  return text;
}

std::string Quoted(const std::filesystem::path& path) { return "'" + ShownPath(path) + "'"; }

std::string ChangedSincePicked(const std::filesystem::path& file) {
  return ShownPath(file) + ": changed since it was picked: pick it again";
}

PatchOutcome ReadFailure(const Recognition& seen) {
  PatchOutcome outcome;
  outcome.status = seen.status;
  outcome.file = seen.file;
  outcome.error = seen.error;
  return outcome;
}

std::string EscapedBytes(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t length = Utf8Length(bytes);
    const auto lead = static_cast<unsigned char>(bytes.front());
    // C1 controls are U+0080 to U+009F: C2 80 to C2 9F.
    const bool control = (length == 1 && (lead < 0x20 || lead == 0x7F)) ||
                         (length == 2 && lead == 0xC2 && static_cast<unsigned char>(bytes[1]) < 0xA0) ||
                         (length > 1 && IsBidiControl(CodePoint(bytes, length)));
    if (length == 0) {
      AppendOctal(text, lead);
      bytes.remove_prefix(1);
      continue;
    }
    if (lead == '\\') {
      text += "\\\\";
    } else if (lead == '\n') {
      text += "\\n";
    } else if (lead == '\t') {
      text += "\\t";
    } else if (control) {
      for (std::size_t i = 0; i < length; ++i) AppendOctal(text, static_cast<unsigned char>(bytes[i]));
    } else {
      text.append(bytes.substr(0, length));
    }
    bytes.remove_prefix(length);
  }
  return text;
}

std::string EscapedUtf16(std::wstring_view units) {
  std::string text;
  text.reserve(units.size());
  const auto put = [&text](std::uint32_t c, int bytes) {
    static constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    text += static_cast<char>(kLead[bytes] | (c >> (6 * (bytes - 1))));
    for (int i = bytes - 2; i >= 0; --i) text += static_cast<char>(0x80 | ((c >> (6 * i)) & 0x3F));
  };
  for (std::size_t i = 0; i < units.size(); ++i) {
    const auto unit = static_cast<std::uint32_t>(units[i]) & 0xFFFF;
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high && i + 1 < units.size()) {
      const auto next = static_cast<std::uint32_t>(units[i + 1]) & 0xFFFF;
      if (next >= 0xDC00 && next <= 0xDFFF) {
        put(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00), 4);
        ++i;
        continue;
      }
    }
    if (high || low || IsBidiControl(unit)) {
      char code[16];
      std::snprintf(code, sizeof code, "<U+%04" PRIX32 ">", unit);
      text += code;
    } else if (unit < 0x80) {
      text += static_cast<char>(unit);
    } else {
      put(unit, unit < 0x800 ? 2 : 3);
    }
  }
  return text;
}

std::string DescribeOutcome(const PatchOutcome& outcome) {
  std::string file = "'";
  file += ShownPath(outcome.file);
  file += '\'';
  const std::string where = OffsetText(outcome.offset);
  std::string cause;
  if (outcome.error) {
    cause = ": ";
    cause += ErrorText(outcome.error);
  }
  std::string content;
  switch (outcome.content) {
    case FileContent::Original: content = "; the file is unchanged"; break;
    case FileContent::Replacement:
      content = "; the new bytes are on disk at ";
      content += where;
      break;
    case FileContent::Unknown:
      content = "; the bytes at ";
      content += where;
      content += " could not be restored";
      break;
  }
  std::string text;
  auto say = [&text](std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) text += part;
    return text;
  };
  switch (outcome.status) {
    case PatchStatus::Patched: return say({"patched ", file, " at ", where});
    case PatchStatus::Found: return say({"found the code in ", file, " at ", where});
    case PatchStatus::NotFound: return say({"no Velkaro code to patch found in ", file});
    case PatchStatus::InvalidRequest: return say({"invalid request for ", file, cause});
    case PatchStatus::CannotOpen: return say({"cannot open file ", file, cause});
    case PatchStatus::NotRegularFile: return say({"cannot open file ", file, ": not a regular file"});
    case PatchStatus::Locked:  // the same words on every platform, whatever the system's code
      return say({"cannot open file ", file, ": it is in use by another patch run or program"});
    case PatchStatus::ReadFailed: return say({"cannot read file ", file, cause});
    case PatchStatus::WriteFailed: return say({"cannot write file ", file, cause, content});
    case PatchStatus::VerifyFailed:
      return say({"the bytes read back from ", file, " differ from those written", cause, content});
  }
  return say({"unknown outcome for ", file});
}

std::optional<Line> UnlockedNote(const Recognition& seen) { return Unlocked(seen.file, seen.unlocked); }

std::optional<Line> UnlockedNote(const ResizeOutcome& outcome) { return Unlocked(outcome.file, outcome.run.unlocked); }

std::string HexBytes(const ByteString& bytes) {
  std::string text;
  for (const std::uint8_t b : bytes) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X", b);
    if (!text.empty()) text += ' ';
    text += digits;
  }
  return text;
}

std::string SizeText(DisplaySize size) { return std::to_string(size.width) + " x " + std::to_string(size.height); }

std::string LowerHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

std::string ResizeErrorText(const ResizeContext& context, const ResizeOutcome& out) {
  switch (out.status) {
    case ResizeStatus::BothEditions:
      return Quoted(out.file) + " holds both Velkaro 1 and Velkaro 2 code; " +
             (context.picking == Picking::List ? "pick one of them" : "choose one with --edition 1 or --edition 2") +
             "; nothing changed";
    case ResizeStatus::Several:
      return Quoted(out.file) + " holds several recognised stretches: " + StretchList(out.candidates) +
             "; which is the game's cannot be told: " +
             (context.picking == Picking::List ? "pick one of them" : "choose one with --offset N") + "; nothing changed";
    case ResizeStatus::InvalidTarget:
      return "cannot write " + SizeText(out.target) + " into " + Quoted(out.file) +
             ": outside the sizes the game can take; nothing changed";
    case ResizeStatus::Unrecognizable: {
      std::string common;
      for (const DisplaySize size : KnownSizes()) common += (common.empty() ? "" : ", ") + SizeText(size);
      return "cannot write " + SizeText(out.target) + " into " + Quoted(out.file) + " at " + OffsetText(out.offset) +
             ": the code there is not followed by two zero bytes, so that size would not be recognised afterwards; "
             "nothing changed (the common sizes can be written: " +
             common + ")";
    }
    case ResizeStatus::BackupConflict: {
      const std::string backup = Quoted(BackupPath(out.file));
      std::string what;
      switch (out.existing) {
        case ExistingBackup::Link: what = backup + " is a symbolic link, not a backup"; break;
        case ExistingBackup::SameFile:
          what = backup + " is " + Quoted(out.file) + " itself under another name (a hard link), not a backup";
          break;
        case ExistingBackup::NotRegular: what = backup + " exists and is not a regular file"; break;
        default: what = "backup " + backup + " exists and differs from " + Quoted(out.file); break;
      }
      return what + "; it is left as it is and nothing changed (move it away, or run without --backup)";
    }
    case ResizeStatus::BackupFailed:
      return "cannot back up " + Quoted(out.file) + " to " + Quoted(BackupPath(out.file)) + ": " +
             ErrorText(out.error) + "; nothing changed";
    case ResizeStatus::Failed: {
      std::string text = DescribeOutcome(out.run);
      const bool denied =
          out.run.status == PatchStatus::CannotOpen &&
          (out.run.error == std::errc::permission_denied || out.run.error == std::errc::operation_not_permitted);
      if (!context.dryRun && denied) {
        if (out.run.readOnly) {
          text += " (the file is marked read-only: clear its read-only attribute to change it)";
        } else if (context.adminHint) {
          text += " (changing a file here needs administrator rights)";
        }
      }
      return text;
    }
    default: return {};
  }
}

bool StatusReadable(const Recognition& seen) {
  return seen.status == PatchStatus::Found || seen.status == PatchStatus::NotFound;
}

std::vector<Line> StatusLines(const Recognition& seen, Picking picking) {
  if (!StatusReadable(seen)) return {{DescribeOutcome(ReadFailure(seen)), true}};
  std::vector<Line> lines;
  for (const FoundStretch& f : seen.InFileOrder()) {
    const std::string state =
        f.size == kOriginalSize ? "unpatched (" + SizeText(f.size) + ")" : "patched to " + SizeText(f.size);
    lines.push_back({Where(seen.file, f.edition, f.offset) + state});
  }
  if (lines.empty()) lines.push_back({ShownPath(seen.file) + ": " + NoneFound(std::nullopt)});
  if (seen.sha256) lines.push_back({ShownPath(seen.file) + ": SHA-256 " + HexDigest(*seen.sha256)});
  if (seen.SeveralOfOneEdition()) {
    lines.push_back({Quoted(seen.file) + " holds several recognised stretches of one edition; patch and restore " +
                         (picking == Picking::List ? "change none of them until one is picked"
                                                   : "change none of them without --offset N"),
                     true});
  }
  return lines;
}

Line ResizeLine(const ResizeContext& context, const ResizeOutcome& out) {
  const bool restore = context.command == Command::Restore;
  const std::string target = SizeText(out.target);
  const std::string was = " (was " + SizeText(out.before) + ")";
  Line line;
  switch (out.status) {
    case ResizeStatus::Changed:
      line = {Where(out.file, *out.edition, out.offset) + (restore ? "restored to " : "patched to ") + target + was};
      break;
    case ResizeStatus::AlreadyThere:
      line = {Where(out.file, *out.edition, out.offset) + "already " +
              (restore ? "unpatched (" + target + ")" : target) + "; nothing written"};
      break;
    case ResizeStatus::WouldChange:
      line = {Where(out.file, *out.edition, out.offset) + "would write " + HexBytes(out.newBytes) + " (" + target +
              ") over " + HexBytes(out.oldBytes) + " (" + SizeText(out.before) + "); dry run, nothing written"};
      break;
    case ResizeStatus::Absent:
      line = {ShownPath(out.file) + ": " + NoneFound(out.searched) +
                  (out.searchedOffset ? " at " + OffsetText(*out.searchedOffset) : std::string()) + "; nothing changed",
              true};
      break;
    default: line = {ResizeErrorText(context, out), true}; break;
  }
  if (!out.backup.empty()) line.text += "; backup in " + ShownPath(out.backup);
  return line;
}

}  // namespace velkaro::cli
