#include "cli/report.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "cli/exit_status.h"
#include "system/file_io.h"

namespace velkaro::cli {
namespace {

using nlohmann::json;

json Nullable(const std::optional<GameEdition>& edition) {
  return edition ? json(EditionNumber(*edition)) : json(nullptr);
}

// PathBytes as JSON: null when the name needed no escaping.
json JsonBytes(const std::filesystem::path& path) {
  const std::optional<std::string> bytes = PathBytes(path);
  return bytes ? json(*bytes) : json(nullptr);
}

}  // namespace

Line NoMatchLine(const std::filesystem::path& pattern) { return {"no file matches " + Quoted(pattern), true}; }

json NoMatchStatusObject(const std::filesystem::path& pattern) {
  Recognition seen;
  seen.status = PatchStatus::CannotOpen;
  seen.file = pattern;
  json o = StatusObjects(seen).front();
  o["error"] = NoMatchLine(pattern).text;
  return o;
}

json NoMatchResizeObject(const ResizeContext& context, const std::filesystem::path& pattern) {
  ResizeOutcome out;
  out.status = ResizeStatus::Failed;
  out.file = pattern;
  out.run.status = PatchStatus::CannotOpen;
  out.run.file = pattern;
  json o = ResizeObject(context, out);
  o["error"] = NoMatchLine(pattern).text;
  return o;
}

Line NothingFoundLine(bool verbose) {
  if (verbose) return {"no Velkaro executable found", true};
  return {"no Velkaro executable found; --verbose says where was searched", true};
}

namespace {

const char* SourceName(SourceKind kind) {
  switch (kind) {
    case SourceKind::SteamInstall: return "Steam install";
    case SourceKind::SteamLibraries: return "Steam library list";
    case SourceKind::SteamManifest: return "Steam app manifest";
    case SourceKind::SteamGame: return "Steam game folder";
    case SourceKind::Registry: return "registry key";
    case SourceKind::HeroicList: return "Heroic game list";
    case SourceKind::LutrisDatabase: return "Lutris database";
    case SourceKind::BottlesFolder: return "Bottles folder";
    case SourceKind::WinePrefix: return "Wine prefix";
    case SourceKind::RegistryFolder: return "folder";
    case SourceKind::LegendaryList: return "legendary game list";
    case SourceKind::PlayOnLinuxFolder: return "PlayOnLinux prefix folder";
    case SourceKind::ProtonPrefixes: return "Proton prefix";
    case SourceKind::SteamShortcuts: return "Steam shortcuts";
    case SourceKind::MinigalaxyConfig: return "Minigalaxy config";
    case SourceKind::EpicManifests: return "Epic manifest";
    case SourceKind::ItchDatabase: return "itch database";
    case SourceKind::AmazonDatabase: return "Amazon Games database";
    case SourceKind::WineRegistry: return "Wine registry";
  }
  return "source";
}

const char* GameSourceName(GameSource source) {
  switch (source) {
    case GameSource::Steam: return "Steam";
    case GameSource::Gog: return "GOG";
    case GameSource::Installer: return "an installer";
    case GameSource::Heroic: return "Heroic";
    case GameSource::Lutris: return "Lutris";
    case GameSource::Bottles: return "Bottles";
    case GameSource::Wine: return "Wine";
    case GameSource::Legendary: return "legendary";
    case GameSource::PlayOnLinux: return "PlayOnLinux";
    case GameSource::Proton: return "a Proton prefix";
    case GameSource::SteamShortcut: return "a Steam shortcut";
    case GameSource::Minigalaxy: return "Minigalaxy";
    case GameSource::Epic: return "Epic";
    case GameSource::Ubisoft: return "Ubisoft Connect";
    case GameSource::Itch: return "itch";
    case GameSource::Amazon: return "Amazon Games";
  }
  return "a store";
}

Line Note(const std::string& text) { return {"note: " + text, true}; }

}  // namespace

Line SourceNoteLine(const SourceNote& note) {
  const std::string what = SourceName(note.source);
  if (note.fault == SourceFault::TooBroad) {
    return Note(Quoted(note.where) + " (from " + (note.origin.empty() ? what : note.origin) +
                ") is a file system's root, a drive or the home, not a game's folder; not searched");
  }
  // A folder that a registry value names: the key is where to correct it.
  if (!note.origin.empty()) {
    const std::string from = ", from " + note.origin;
    if (note.fault == SourceFault::Unreadable) {
      return Note("cannot read " + what + " " + Quoted(note.where) + from + ": " + ErrorText(note.error) + "; skipped");
    }
    return Note("no " + what + " " + Quoted(note.where) + from + "; skipped");
  }
  switch (note.fault) {
    case SourceFault::Missing: return Note("no " + what + " at " + Quoted(note.where) + "; skipped");
    case SourceFault::Unreadable:
      return Note("cannot read " + what + " " + Quoted(note.where) + ": " + ErrorText(note.error) + "; skipped");
    case SourceFault::NotAFile: return Note(what + " " + Quoted(note.where) + " is not a regular file; skipped");
    case SourceFault::ScratchUnwritable:
      return Note("cannot copy " + what + " into the temporary folder " + Quoted(note.where) + ": " +
                  ErrorText(note.error) + "; skipped");
    case SourceFault::Malformed: {
      std::string text = what + " " + Quoted(note.where) + " is malformed";
      if (note.line > 0) text += " at line " + std::to_string(note.line);
      if (!note.detail.empty()) text += " (" + note.detail + ")";
      return Note(text + "; what could not be read is skipped");
    }
    case SourceFault::TooBroad: break;
  }
  return Note(what + " " + Quoted(note.where) + " skipped");
}

Line SearchNoteLine(const SearchNote& note) {
  switch (note.kind) {
    case SearchNoteKind::MissingRoot: return Note(Quoted(note.path) + " is neither a folder nor a file; skipped");
    case SearchNoteKind::FolderUnreadable:
      return Note("cannot read folder " + Quoted(note.path) + ": " + ErrorText(note.error) + "; skipped");
    case SearchNoteKind::FileUnreadable: {
      const std::vector<Line> lines = StatusLines(note.recognition);
      return Note((lines.empty() ? Quoted(note.path) : lines.front().text) + "; skipped");
    }
    case SearchNoteKind::TooLarge:
      return Note(Quoted(note.path) + " is larger than " + std::to_string(kMaxSearchedFileSize >> 20) +
                  " MiB, too large for a game's executable; skipped");
    case SearchNoteKind::SeenBefore:
      return Note(Quoted(note.path) + " was searched already (a link loop, or another name for one folder); skipped");
  }
  return Note(Quoted(note.path) + " skipped");
}

Line SearchingLine(const GameFolder& folder) {
  return Note("searching " + Quoted(folder.folder) + " (from " + GameSourceName(folder.source) + ")");
}

std::string Shortened(std::string_view text, std::size_t keep) {
  if (text.size() <= keep + 3) return std::string(text);
  std::size_t start = text.size() - keep;
  while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
  return "..." + std::string(text.substr(start));
}

std::string ProgressBarText(std::string_view label, int position) {
  constexpr int kWidth = 30;
  position = std::clamp(position, 0, 255);
  const auto filled = static_cast<std::size_t>(position * kWidth / 255);
  const std::string percent = std::to_string(position * 100 / 255);
  return std::string(label) + " [" + std::string(filled, '#') + std::string(kWidth - filled, '.') + "] " +
         std::string(3 - percent.size(), ' ') + percent + "%";
}

std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::vector<json> StatusObjects(const Recognition& seen) {
  json base = {{"file", ShownPath(seen.file)},
               {"file_bytes", JsonBytes(seen.file)},
               {"edition", nullptr},
               {"offset", nullptr},
               {"state", "absent"},
               {"width", nullptr},
               {"height", nullptr},
               {"error", nullptr},
               {"sha256", nullptr}};
  if (seen.sha256) base["sha256"] = HexDigest(*seen.sha256);
  if (!StatusReadable(seen)) {
    base["state"] = "error";
    base["error"] = DescribeOutcome(ReadFailure(seen));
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

json ResizeObject(const ResizeContext& context, const ResizeOutcome& out) {
  const bool found = out.edition.has_value() && !out.oldBytes.empty();
  json o = {{"file", ShownPath(out.file)},
            {"file_bytes", JsonBytes(out.file)},
            {"edition", found ? Nullable(out.edition) : json(nullptr)},
            {"offset", found ? json(out.offset) : json(nullptr)},
            {"action", "error"},
            {"width", nullptr},
            {"height", nullptr},
            {"backup", out.backup.empty() ? json(nullptr) : json(ShownPath(out.backup))},
            {"backup_bytes", out.backup.empty() ? json(nullptr) : JsonBytes(out.backup)},
            {"error", nullptr},
            {"old_bytes", found ? json(HexBytes(out.oldBytes)) : json(nullptr)},
            {"new_bytes", found ? json(HexBytes(out.newBytes)) : json(nullptr)}};
  switch (out.status) {
    case ResizeStatus::Changed: o["action"] = context.command == Command::Restore ? "restored" : "patched"; break;
    case ResizeStatus::AlreadyThere: o["action"] = "unchanged"; break;
    case ResizeStatus::WouldChange: o["action"] = "dry-run"; break;
    case ResizeStatus::Absent: o["action"] = "absent"; break;
    default: o["error"] = ResizeErrorText(context, out); break;
  }
  if (out.status == ResizeStatus::Several) {
    o["candidates"] = json::array();
    for (const FoundStretch& f : out.candidates) {
      o["candidates"].push_back({{"edition", EditionNumber(f.edition)},
                                 {"offset", f.offset},
                                 {"width", f.size.width},
                                 {"height", f.size.height}});
    }
  }
  if (out.status == ResizeStatus::Changed || out.status == ResizeStatus::AlreadyThere ||
      out.status == ResizeStatus::WouldChange) {
    o["width"] = out.target.width;
    o["height"] = out.target.height;
  }
  return o;
}

Report StatusReport(const Recognition& seen, Form form) {
  Report report;
  if (auto note = UnlockedNote(seen)) report.lines.push_back(std::move(*note));
  if (form == Form::Json) {
    report.objects = StatusObjects(seen);
  } else {
    for (Line& line : StatusLines(seen)) report.lines.push_back(std::move(line));
  }
  report.exit = StatusExitStatus(seen);
  return report;
}

Report FoundReport(const Recognition& seen, Form form) {
  Report report = StatusReport(seen, form);
  report.exit = kExitDone;
  return report;
}

Report ResizeReport(const ResizeContext& context, const ResizeOutcome& outcome, Form form) {
  Report report;
  if (auto note = UnlockedNote(outcome); note && form != Form::Quiet) report.lines.push_back(std::move(*note));
  if (form == Form::Json) {
    report.objects.push_back(ResizeObject(context, outcome));
  } else if (Line line = ResizeLine(context, outcome); line.toStderr || form != Form::Quiet) {
    report.lines.push_back(std::move(line));
  }
  report.exit = ResizeExitStatus(outcome);
  return report;
}

Report NoMatchStatusReport(const std::filesystem::path& pattern, Form form) {
  Report report;
  if (form == Form::Json) {
    report.objects.push_back(NoMatchStatusObject(pattern));
  } else {
    report.lines.push_back(NoMatchLine(pattern));
  }
  report.exit = NoMatchExitStatus();
  return report;
}

Report NoMatchResizeReport(const ResizeContext& context, const std::filesystem::path& pattern, Form form) {
  Report report;
  if (form == Form::Json) {
    report.objects.push_back(NoMatchResizeObject(context, pattern));
  } else {
    report.lines.push_back(NoMatchLine(pattern));
  }
  report.exit = NoMatchExitStatus();
  return report;
}

Report NoteReport(Line line) {
  Report report;
  report.lines.push_back(std::move(line));
  return report;
}

Report UsageReport(std::string message) {
  Report report;
  report.lines.push_back({std::move(message), true});
  report.exit = kExitUsage;
  return report;
}

Report UnusableArgumentReport() {
  Report report;
  report.lines.push_back(
      {"an argument is not valid Unicode text (it holds a lone UTF-16 surrogate) and names no file "
       "this tool can open; nothing changed",
       true});
  report.exit = UnusableArgumentExitStatus();
  return report;
}

Report FindEndReport(std::size_t found, bool verbose) {
  Report report;
  if (found == 0) report.lines.push_back(NothingFoundLine(verbose));
  report.exit = FindExitStatus(found);
  return report;
}

}  // namespace velkaro::cli
