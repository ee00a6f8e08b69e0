#include "cli/report.h"

#include <cstdio>
#include <string_view>
#include <system_error>

namespace velkaro::cli {
namespace {

using nlohmann::json;

std::string SizeText(DisplaySize size) { return std::to_string(size.width) + " x " + std::to_string(size.height); }

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// "game.exe: Velkaro 1 at offset 1234 (0x4d2): "
std::string Where(const std::filesystem::path& file, GameEdition edition, std::uint64_t offset) {
  return file.string() + ": " + std::string(EditionName(edition)) + " at " + OffsetText(offset) + ": ";
}

std::string NoneFound(const std::optional<GameEdition>& edition) {
  if (edition) return "no " + std::string(EditionName(*edition)) + " code found";
  return "no Velkaro 1 or Velkaro 2 code found";
}

json Nullable(const std::optional<GameEdition>& edition) {
  return edition ? json(EditionNumber(*edition)) : json(nullptr);
}

std::string ResizeError(const ResizeOutcome& out) {
  switch (out.status) {
    case ResizeStatus::Ambiguous:
      return Quoted(out.file) +
             " holds both Velkaro 1 and Velkaro 2 code; choose one with --edition 1 or --edition 2; nothing changed";
    case ResizeStatus::InvalidTarget:
      return "cannot write " + SizeText(out.target) + " into " + Quoted(out.file) + ": not a known size";
    case ResizeStatus::BackupConflict:
      return "backup " + Quoted(BackupPath(out.file)) + " exists and differs from " + Quoted(out.file) +
             "; it is not overwritten and nothing changed (move it away, or run without --backup)";
    case ResizeStatus::BackupFailed:
      return "cannot back up " + Quoted(out.file) + " to " + Quoted(BackupPath(out.file)) + ": " +
             std::generic_category().message(out.error) + "; nothing changed";
    case ResizeStatus::Failed: return DescribeOutcome(out.run);
    default: return {};
  }
}

}  // namespace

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

std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

bool StatusReadable(const Recognition& seen) {
  return seen.status == PatchStatus::Found || seen.status == PatchStatus::NotFound;
}

std::vector<Line> StatusLines(const Recognition& seen) {
  if (!StatusReadable(seen)) return {{DescribeOutcome(seen.AsOutcome()), true}};
  std::vector<Line> lines;
  for (const FoundStretch& f : seen.InFileOrder()) {
    const std::string state =
        f.size == kOriginalSize ? "unpatched (" + SizeText(f.size) + ")" : "patched to " + SizeText(f.size);
    lines.push_back({Where(seen.file, f.edition, f.offset) + state});
  }
  if (lines.empty()) lines.push_back({seen.file.string() + ": " + NoneFound(std::nullopt)});
  return lines;
}

std::vector<json> StatusObjects(const Recognition& seen) {
  json base = {{"file", seen.file.string()}, {"edition", nullptr}, {"offset", nullptr}, {"state", "absent"},
               {"width", nullptr},           {"height", nullptr},  {"error", nullptr}};
  if (!StatusReadable(seen)) {
    base["state"] = "error";
    base["error"] = DescribeOutcome(seen.AsOutcome());
    return {base};
  }
  std::vector<json> objects;
  for (const FoundStretch& f : seen.InFileOrder()) {
    json o = base;
    o["edition"] = EditionNumber(f.edition);
    o["offset"] = f.offset;
    o["state"] = f.size == kOriginalSize ? "unpatched" : "patched";
    o["width"] = f.size.width;
    o["height"] = f.size.height;
    objects.push_back(std::move(o));
  }
  if (objects.empty()) objects.push_back(base);
  return objects;
}

int ResizeExitStatus(const ResizeOutcome& outcome) {
  switch (outcome.status) {
    case ResizeStatus::Changed:
    case ResizeStatus::AlreadyThere:
    case ResizeStatus::WouldChange: return kExitDone;
    case ResizeStatus::Absent: return kExitAbsent;
    case ResizeStatus::Ambiguous:
    case ResizeStatus::InvalidTarget: return kExitUsage;
    case ResizeStatus::BackupConflict:
    case ResizeStatus::BackupFailed:
    case ResizeStatus::Failed: return kExitFileError;
  }
  return kExitFileError;
}

std::vector<Line> ResizeLines(Command command, const ResizeOutcome& out) {
  const std::string target = SizeText(out.target);
  const std::string was = " (was " + SizeText(out.before) + ")";
  std::vector<Line> lines;
  switch (out.status) {
    case ResizeStatus::Changed:
      lines.push_back({Where(out.file, *out.edition, out.offset) +
                       (command == Command::Restore ? "restored to " : "patched to ") + target + was});
      break;
    case ResizeStatus::AlreadyThere:
      lines.push_back({Where(out.file, *out.edition, out.offset) + "already " +
                       (command == Command::Restore ? "unpatched (" + target + ")" : target) + "; nothing written"});
      break;
    case ResizeStatus::WouldChange:
      lines.push_back({Where(out.file, *out.edition, out.offset) + "would write " + HexBytes(out.newBytes) + " (" +
                       target + ") over " + HexBytes(out.oldBytes) + " (" + SizeText(out.before) +
                       "); dry run, nothing written"});
      break;
    case ResizeStatus::Absent:
      lines.push_back({out.file.string() + ": " + NoneFound(out.searched) + "; nothing changed", true});
      break;
    default: lines.push_back({ResizeError(out), true}); break;
  }
  if (!out.backup.empty()) lines.push_back({out.file.string() + ": backup in " + out.backup.string()});
  return lines;
}

json ResizeObject(Command command, const ResizeOutcome& out) {
  const bool found = out.edition.has_value() && !out.oldBytes.empty();
  json o = {{"file", out.file.string()},
            {"edition", found ? Nullable(out.edition) : json(nullptr)},
            {"offset", found ? json(out.offset) : json(nullptr)},
            {"action", "error"},
            {"width", nullptr},
            {"height", nullptr},
            {"backup", out.backup.empty() ? json(nullptr) : json(out.backup.string())},
            {"error", nullptr},
            {"old_bytes", found ? json(HexBytes(out.oldBytes)) : json(nullptr)},
            {"new_bytes", found ? json(HexBytes(out.newBytes)) : json(nullptr)}};
  switch (out.status) {
    case ResizeStatus::Changed: o["action"] = command == Command::Restore ? "restored" : "patched"; break;
    case ResizeStatus::AlreadyThere: o["action"] = "unchanged"; break;
    case ResizeStatus::WouldChange: o["action"] = "dry-run"; break;
    case ResizeStatus::Absent: o["action"] = "absent"; break;
    default: o["error"] = ResizeError(out); break;
  }
  if (out.status == ResizeStatus::Changed || out.status == ResizeStatus::AlreadyThere ||
      out.status == ResizeStatus::WouldChange) {
    o["width"] = out.target.width;
    o["height"] = out.target.height;
  }
  return o;
}

}  // namespace velkaro::cli
