#include "words/outcome_words.h"

#include <cinttypes>
#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "system/error.h"
#include "system/text.h"

namespace velkaro::words {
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

Line NoMatchLine(const std::filesystem::path& pattern) { return {"no file matches " + Quoted(pattern), true}; }

std::string UnusableArgumentText() {
  return "an argument is not valid Unicode text (it holds a lone UTF-16 surrogate) and names no file this tool can "
         "open; nothing changed";
}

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

std::string SizeText(DisplaySize size) { return SizeText(std::to_string(size.width), std::to_string(size.height)); }

std::string SizeText(std::string_view width, std::string_view height) {
  std::string text(width);
  text += " x ";
  text += height;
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

}  // namespace velkaro::words
