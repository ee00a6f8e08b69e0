#include "words/find_words.h"

#include <string>
#include <vector>

#include "system/error.h"
#include "system/text.h"
#include "words/catalog.h"
#include "words/outcome_words.h"

namespace velkaro::words {

Line NothingFoundLine(bool verbose) {
  if (verbose) return {std::string(Tr("no Velkaro executable found")), true};
  return {std::string(Tr("no Velkaro executable found; --verbose says where was searched")), true};
}

namespace {

// A source's kind, put into the sentences about it as {source}.
std::string_view SourceName(SourceKind kind) {
  // TRANSLATORS: the kinds of source find reads, put in sentences such as "cannot read {source} {file}".
  switch (kind) {
    case SourceKind::SteamInstall: return TrC("source", "Steam install");
    case SourceKind::SteamLibraries: return TrC("source", "Steam library list");
    case SourceKind::SteamManifest: return TrC("source", "Steam app manifest");
    case SourceKind::SteamGame: return TrC("source", "Steam game folder");
    case SourceKind::Registry: return TrC("source", "registry key");
    case SourceKind::HeroicList: return TrC("source", "Heroic game list");
    case SourceKind::LutrisDatabase: return TrC("source", "Lutris database");
    case SourceKind::BottlesFolder: return TrC("source", "Bottles folder");
    case SourceKind::WinePrefix: return TrC("source", "Wine prefix");
    case SourceKind::RegistryFolder: return TrC("source", "folder");
    case SourceKind::LegendaryList: return TrC("source", "legendary game list");
    case SourceKind::PlayOnLinuxFolder: return TrC("source", "PlayOnLinux prefix folder");
    case SourceKind::ProtonPrefixes: return TrC("source", "Proton prefix");
    case SourceKind::SteamShortcuts: return TrC("source", "Steam shortcuts");
    case SourceKind::MinigalaxyConfig: return TrC("source", "Minigalaxy config");
    case SourceKind::EpicManifests: return TrC("source", "Epic manifest");
    case SourceKind::ItchDatabase: return TrC("source", "itch database");
    case SourceKind::AmazonDatabase: return TrC("source", "Amazon Games database");
    case SourceKind::WineRegistry: return TrC("source", "Wine registry");
  }
  return TrC("source", "source");
}

// Where a game folder came from, put into "(from {store})". A store's own name is not translated.
std::string_view GameSourceName(GameSource source) {
  switch (source) {
    case GameSource::Steam: return "Steam";
    case GameSource::Gog: return "GOG";
    // TRANSLATORS: where a game's folder came from, put in "searching {folder} (from {store})".
    case GameSource::Installer: return TrC("store", "an installer");
    case GameSource::Heroic: return "Heroic";
    case GameSource::Lutris: return "Lutris";
    case GameSource::Bottles: return "Bottles";
    case GameSource::Wine: return "Wine";
    case GameSource::Legendary: return "legendary";
    case GameSource::PlayOnLinux: return "PlayOnLinux";
    case GameSource::Proton: return TrC("store", "a Proton prefix");
    case GameSource::SteamShortcut: return TrC("store", "a Steam shortcut");
    case GameSource::Minigalaxy: return "Minigalaxy";
    case GameSource::Epic: return "Epic";
    case GameSource::Ubisoft: return "Ubisoft Connect";
    case GameSource::Itch: return "itch";
    case GameSource::Amazon: return "Amazon Games";
  }
  return TrC("store", "a store");
}

// A note beside find's results.
Line Note(std::string_view pattern, std::initializer_list<Arg> args) {
  // TRANSLATORS: the mark of a note beside the results; {note} is the note's sentence.
  return {Fill(Tr("note: {note}"), {{"note", Fill(pattern, args)}}), true};
}

}  // namespace

Line SourceNoteLine(const SourceNote& note) {
  const std::string_view what = SourceName(note.source);
  const std::string where = Quoted(note.where);
  const std::string cause = ErrorText(note.error);
  if (note.fault == SourceFault::TooBroad) {
    // TRANSLATORS: {origin} is a registry key or the kind of source that named the folder.
    return Note(Tr("{folder} (from {origin}) is a file system's root, a drive or the home, not a game's folder; not "
                   "searched"),
                {{"folder", where}, {"origin", note.origin.empty() ? what : std::string_view(note.origin)}});
  }
  // A folder that a registry value names: the key is where to correct it.
  if (!note.origin.empty()) {
    // TRANSLATORS: {origin} is the registry key whose value names the folder; {cause} the system's words.
    if (note.fault == SourceFault::Unreadable) {
      return Note(Tr("cannot read {source} {file}, from {origin}: {cause}; skipped"),
                  {{"source", what}, {"file", where}, {"origin", note.origin}, {"cause", cause}});
    }
    return Note(Tr("no {source} {file}, from {origin}; skipped"),
                {{"source", what}, {"file", where}, {"origin", note.origin}});
  }
  switch (note.fault) {
    case SourceFault::Missing: return Note(Tr("no {source} at {file}; skipped"), {{"source", what}, {"file", where}});
    case SourceFault::Unreadable:
      return Note(Tr("cannot read {source} {file}: {cause}; skipped"),
                  {{"source", what}, {"file", where}, {"cause", cause}});
    case SourceFault::NotAFile:
      return Note(Tr("{source} {file} is not a regular file; skipped"), {{"source", what}, {"file", where}});
    case SourceFault::ScratchUnwritable:
      return Note(Tr("cannot copy {source} into the temporary folder {folder}: {cause}; skipped"),
                  {{"source", what}, {"folder", where}, {"cause", cause}});
    case SourceFault::Malformed: {
      const std::string line = std::to_string(note.line);
      std::string_view pattern;
      // TRANSLATORS: {detail} is the reader's own words on what is wrong.
      if (note.line > 0) {
        pattern = note.detail.empty()
                      ? Tr("{source} {file} is malformed at line {line}; what could not be read is skipped")
                      : Tr("{source} {file} is malformed at line {line} ({detail}); what could not be read is skipped");
      } else {
        pattern = note.detail.empty()
                      ? Tr("{source} {file} is malformed; what could not be read is skipped")
                      : Tr("{source} {file} is malformed ({detail}); what could not be read is skipped");
      }
      return Note(pattern, {{"source", what}, {"file", where}, {"line", line}, {"detail", note.detail}});
    }
    case SourceFault::TooBroad: break;
  }
  return Note(Tr("{source} {file} skipped"), {{"source", what}, {"file", where}});
}

Line SearchNoteLine(const SearchNote& note) {
  const std::string file = Quoted(note.path);
  switch (note.kind) {
    case SearchNoteKind::MissingRoot:
      return Note(Tr("{file} is neither a folder nor a file; skipped"), {{"file", file}});
    case SearchNoteKind::FolderUnreadable:
      return Note(Tr("cannot read folder {folder}: {cause}; skipped"),
                  {{"folder", file}, {"cause", ErrorText(note.error)}});
    case SearchNoteKind::FileUnreadable: {
      const std::vector<Line> lines = StatusLines(note.recognition);
      // TRANSLATORS: {failure} is why a file could not be read, a sentence of its own.
      return Note(Tr("{failure}; skipped"), {{"failure", lines.empty() ? file : lines.front().text}});
    }
    case SearchNoteKind::TooLarge:
      // TRANSLATORS: {limit} is a size in bytes, "256 MiB".
      return Note(Tr("{file} is larger than {limit}, too large for a game's executable; skipped"),
                  {{"file", file}, {"limit", MebibyteText(kMaxSearchedFileSize)}});
    case SearchNoteKind::SeenBefore:
      return Note(Tr("{file} was searched already (a link loop, or another name for one folder); skipped"),
                  {{"file", file}});
  }
  return Note(Tr("{file} skipped"), {{"file", file}});
}

Line SearchingLine(const GameFolder& folder) {
  // TRANSLATORS: {store} is a store's name ("Steam") or "an installer", "a Proton prefix", "a Steam shortcut".
  return Note(Tr("searching {folder} (from {store})"),
              {{"folder", Quoted(folder.folder)}, {"store", GameSourceName(folder.source)}});
}

}  // namespace velkaro::words
