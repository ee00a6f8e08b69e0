// Steam's own records: an install's library list, each library's app
// manifests, and (through steam_shortcuts.cpp and wine_prefix.cpp) its
// non-Steam shortcuts and Proton prefixes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ascii_case.h"
#include "discovery/keyvalues.h"
#include "sources.h"
#include "system/text.h"

namespace velkaro {
namespace {

using std::filesystem::path;

// The store files are read by scanning, without a tree of their entries, so
// that memory stays near the file's own size however many entries it has.

// An app manifest's AppState/installdir (the first of each); nullopt, with
// the line of the fault where there is one, when the text does not hold it
// or is malformed.
std::optional<std::string> InstallDir(std::string_view text, int& line) {
  int depth = 0;
  bool seenApp = false;
  bool inApp = false;
  std::optional<std::string> dir;
  KeyValuesSink sink;
  sink.open = [&](std::string_view key) {
    ++depth;
    if (depth == 1 && !seenApp && SameIgnoringCase(key, "appstate")) seenApp = inApp = true;
  };
  sink.close = [&] {
    if (depth == 1) inApp = false;
    --depth;
  };
  sink.text = [&](std::string_view key, std::string_view value) {
    if (inApp && depth == 1 && !dir && SameIgnoringCase(key, "installdir")) dir = std::string(value);
  };
  const KeyValuesScan scan = ScanKeyValues(text, sink);
  line = scan.line;
  if (scan.status != KeyValuesStatus::Read) return std::nullopt;
  return dir;
}

// The libraries a libraryfolders.vdf lists, added to `libraries` in order:
// each entry's first "path" in its block, or the older form's "1" "D:\\Games".
// `listed` tells whether a libraryfolders block was there at all.
KeyValuesScan ScanLibraryList(std::string_view text, const FolderMap& folderOf, std::vector<path>& libraries,
                              bool& listed) {
  const auto library = [&](std::string_view value) {
    const std::string text(value);
    return folderOf ? folderOf(text) : PathFromUtf8(text);
  };
  int depth = 0;
  bool inFolders = false;
  bool inEntry = false;
  bool entryHasPath = false;
  KeyValuesSink sink;
  sink.open = [&](std::string_view key) {
    ++depth;
    if (depth == 1 && !listed && SameIgnoringCase(key, "libraryfolders")) {
      listed = inFolders = true;
    } else if (depth == 2 && inFolders) {
      inEntry = true;
      entryHasPath = false;
    }
  };
  sink.close = [&] {
    if (depth == 2) inEntry = false;
    if (depth == 1) inFolders = false;
    --depth;
  };
  sink.text = [&](std::string_view key, std::string_view value) {
    if (depth == 2 && inEntry && !entryHasPath && SameIgnoringCase(key, "path")) {
      entryHasPath = true;
      if (!value.empty()) libraries.push_back(library(value));
    } else if (depth == 1 && inFolders && !key.empty() && key.find_first_not_of("0123456789") == std::string::npos &&
               !value.empty()) {
      libraries.push_back(library(value));
    }
  };
  return ScanKeyValues(text, sink);
}

// A library's game folders: the installdir of each appmanifest_*.acf, under
// steamapps/common; with `proton`, its Proton prefixes. The install's own
// library (`install`) adds its users' shortcuts.
void SteamLibrary(Collector& c, const path& library, bool install, bool proton) {
  if (!c.FirstLibrary(library)) return;
  if (install) SteamShortcuts(c, library);
  if (proton) {
    PrefixFolder(c, library / "steamapps" / "compatdata", "pfx", GameSource::Proton, SourceKind::ProtonPrefixes,
                 /*place=*/false);
  }
  const path steamapps = library / "steamapps";
  const path common = steamapps / "common";
  c.Place(common, GameSource::Steam, c.Ops().Removable(library));
  std::vector<path> manifests;
  // Whatever kind the entry is: one that is not a file is said so when read.
  const std::error_code error = c.Ops().List(steamapps, [&](const path& name, EntryKind) {
    const std::string text = name.string();
    if (StartsWithIgnoringCase(text, "appmanifest_") && EndsWithIgnoringCase(text, ".acf")) manifests.push_back(name);
  });
  if (error) {
    c.Note(SourceKind::SteamManifest, Collector::FaultOf(error), steamapps, error);
  }
  for (const path& name : manifests) {
    std::string text;
    int line = 0;
    if (!c.Read(SourceKind::SteamManifest, steamapps / name, text)) continue;
    const std::optional<std::string> dir = InstallDir(text, line);
    if (!dir || dir->empty()) {
      c.Note(SourceKind::SteamManifest, SourceFault::Malformed, steamapps / name, {}, line);
      continue;
    }
    c.Game(common / PathFromUtf8(*dir), GameSource::Steam, SourceKind::SteamGame);
  }
}

}  // namespace

void SteamInstall(Collector& c, const path& root, bool proton, const FolderMap& folderOf) {
  std::error_code error;
  if (!c.IsFolder(root, nullptr, &error)) {
    c.Note(SourceKind::SteamInstall, Collector::FaultOf(error), root, error);
    return;
  }
  std::vector<path> libraries{root};
  const path list = root / "steamapps" / "libraryfolders.vdf";
  std::string text;
  if (c.Read(SourceKind::SteamLibraries, list, text)) {
    bool listed = false;
    // What was read before a fault still counts: each entry stands on its own.
    const KeyValuesScan scan = ScanLibraryList(text, folderOf, libraries, listed);
    if (scan.status != KeyValuesStatus::Read) {
      c.Note(SourceKind::SteamLibraries, SourceFault::Malformed, list, {}, scan.line);
    } else if (!listed) {
      c.Note(SourceKind::SteamLibraries, SourceFault::Malformed, list);
    }
  }
  for (const path& library : libraries) SteamLibrary(c, library, library == root, proton);
}

}  // namespace velkaro
