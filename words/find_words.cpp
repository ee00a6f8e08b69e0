#include "words/find_words.h"

#include <string>
#include <vector>

#include "system/error.h"
#include "system/text.h"
#include "words/outcome_words.h"

namespace velkaro::words {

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
      return Note(Quoted(note.path) + " is larger than " + MebibyteText(kMaxSearchedFileSize) +
                  ", too large for a game's executable; skipped");
    case SearchNoteKind::SeenBefore:
      return Note(Quoted(note.path) + " was searched already (a link loop, or another name for one folder); skipped");
  }
  return Note(Quoted(note.path) + " skipped");
}

Line SearchingLine(const GameFolder& folder) {
  return Note("searching " + Quoted(folder.folder) + " (from " + GameSourceName(folder.source) + ")");
}

}  // namespace velkaro::words
