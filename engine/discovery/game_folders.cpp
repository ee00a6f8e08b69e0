#include "discovery/game_folders.h"

#include <cerrno>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "ascii_case.h"
#include "collector.h"
#include "database_sources.h"
#include "discovery/keyvalues.h"
#include "sources.h"
#include "store_database.h"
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
  c.Place(common, c.Ops().Removable(library) ? PlaceKind::SteamLibraryRemovable : PlaceKind::SteamLibrary);
  std::vector<path> manifests;
  // Whatever kind the entry is: one that is not a file is said so when read.
  const std::error_code error = c.Ops().List(steamapps, [&](const path& name, EntryKind) {
    const std::string text = name.string();
    if (StartsWithIgnoringCase(text, "appmanifest_") && EndsWithIgnoringCase(text, ".acf")) manifests.push_back(name);
  });
  if (error) {
    c.Note(SourceKind::SteamManifest,
           error == std::errc::no_such_file_or_directory ? SourceFault::Missing : SourceFault::Unreadable, steamapps,
           error);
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
    c.Note(SourceKind::SteamInstall,
           error == std::errc::no_such_file_or_directory || !error ? SourceFault::Missing : SourceFault::Unreadable,
           root, error);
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

namespace {

// Heroic's and legendary's installed.json; the folders that hold Heroic's games are its store places.
void ReadHeroicList(Collector& c, const path& file, GameSource source, SourceKind kind) {
  const auto read = ReadJson(c, kind, file);
  if (!read) return;
  const nlohmann::json& doc = *read;
  if (!doc.is_object()) {
    c.Note(kind, SourceFault::Malformed, file);
    return;
  }
  // GOG's list: {"installed": [{..., "install_path": ...}]}; Epic's: {"<app>": {..., "install_path": ...}}.
  auto take = [&](const nlohmann::json& game) {
    if (!game.is_object()) return;
    const auto found = game.find("install_path");
    if (found == game.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) return;
    const auto folder = JsonPath(c, kind, file, found->get_ref<const std::string&>());
    if (folder && c.Game(*folder, source, kind) && source == GameSource::Heroic) {
      c.Place(folder->parent_path(), PlaceKind::HeroicGames);
    }
  };
  if (const auto installed = doc.find("installed"); installed != doc.end() && installed->is_array()) {
    for (const auto& game : *installed) take(game);
  } else {
    for (const auto& game : doc) take(game);
  }
}

void HeroicList(Collector& c, const path& file, GameSource source, SourceKind kind) {
  c.Guarded(kind, file, [&] { ReadHeroicList(c, file, source, kind); });
}

// A game's directory in the Flatpak's database is a path on the host too: its
// home is the user's own, ~/.var/app/<id> being only where its data lies.
void LutrisDatabase(Collector& c, const path& db) {
  for (const DatabaseRow& row :
       QueryStoreDatabase(c, SourceKind::LutrisDatabase, db, "SELECT directory FROM games WHERE directory <> ''")) {
    if (row.size() != 1 || row[0].empty()) continue;
    const path folder = StoredFolder(row[0]);
    c.Place(folder.parent_path(), PlaceKind::LutrisGames);
    // A Wine game's directory is its prefix: its programs lie deeper than a
    // search goes from there, so its program folders are searched instead.
    if (c.IsFolder(folder / "drive_c")) {
      WinePrefix(c, folder, GameSource::Lutris, SourceKind::LutrisDatabase);
    } else {
      c.Game(folder, GameSource::Lutris, SourceKind::LutrisDatabase);
    }
  }
}

// A folder as a registry value names it, in Windows' own form: the quotes
// around it dropped, one separator between names (the preferred one) and none
// at the end. Steam writes "c:/program files (x86)/steam", installers often
// add a trailing backslash.
path RegistryFolder(std::string text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  path folder = PathFromUtf8(text).lexically_normal();
  if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  return folder;
}

// The key as regedit shows it, for notes: the 32-bit view of HKLM\SOFTWARE is its WOW6432Node.
std::string RegistryName(RegistryRoot root, const std::string& key) {
  switch (root) {
    case RegistryRoot::CurrentUser: return "HKCU\\" + key;
    case RegistryRoot::LocalMachine64: return "HKLM\\" + key;
    case RegistryRoot::LocalMachine32:
      return "HKLM\\" + (key.rfind("SOFTWARE\\", 0) == 0 ? "SOFTWARE\\WOW6432Node\\" + key.substr(9) : key);
  }
  return key;
}

// A key's (or its value's) absence is a Missing note, anything else an Unreadable one.
SourceFault RegistryFault(const std::error_code& error) {
  return error == std::errc::no_such_file_or_directory ? SourceFault::Missing : SourceFault::Unreadable;
}

void RegistryGames(Collector& c, RegistryRoot root, const std::string& key, const std::string& value,
                   GameSource source) {
  std::vector<std::string> subkeys;
  if (const std::error_code error = c.Ops().RegistrySubkeys(root, key, subkeys); error || subkeys.empty()) {
    c.Note(SourceKind::Registry, !error ? SourceFault::Missing : RegistryFault(error),
           PathFromUtf8(RegistryName(root, key)), error);
    return;
  }
  for (const std::string& subkey : subkeys) {
    std::string name = key;
    name += '\\';
    name += subkey;
    std::string text;
    if (const std::error_code error = c.Ops().RegistryText(root, name, value, text); error) {
      // A game's key without the value is no game's record; one that cannot be read is told.
      if (error != std::errc::no_such_file_or_directory) {
        c.Note(SourceKind::Registry, SourceFault::Unreadable, PathFromUtf8(RegistryName(root, name)), error);
      }
      continue;
    }
    path folder = RegistryFolder(text);
    if (folder.empty()) continue;
    // Some installers record the program itself rather than its folder.
    if (EntryInfo info; !c.Ops().Identify(folder, info) && info.kind == EntryKind::File) {
      folder = folder.parent_path();
    }
    c.Game(folder, source, SourceKind::RegistryFolder, RegistryName(root, name));
  }
}

// Heroic's lists under its config folder `heroic`, the same on every platform.
void HeroicLists(Collector& c, const path& heroic) {
  HeroicList(c, heroic / "gog_store" / "installed.json", GameSource::Heroic, SourceKind::HeroicList);
  HeroicList(c, heroic / "legendaryConfig" / "legendary" / "installed.json", GameSource::Heroic,
             SourceKind::HeroicList);
  NileList(c, heroic / "nile_config" / "nile" / "installed.json");
  SideloadList(c, heroic / "sideload_apps" / "library.json");
}

}  // namespace

Discovery DiscoverWindowsGames(PlaceOps& ops) {
  Collector c(ops);
  const std::string steamKey = "Software\\Valve\\Steam";
  std::string steam;
  if (const std::error_code error = ops.RegistryText(RegistryRoot::CurrentUser, steamKey, "SteamPath", steam); error) {
    c.Note(error == std::errc::no_such_file_or_directory ? SourceKind::SteamInstall : SourceKind::Registry,
           RegistryFault(error), PathFromUtf8(RegistryName(RegistryRoot::CurrentUser, steamKey)), error);
  } else {
    SteamInstall(c, RegistryFolder(steam), /*proton=*/false);
  }
  for (const char* key : {"SOFTWARE\\WOW6432Node\\GOG.com\\Games", "SOFTWARE\\GOG.com\\Games"}) {
    RegistryGames(c, RegistryRoot::LocalMachine64, key, "path", GameSource::Gog);
  }
  for (const RegistryRoot root :
       {RegistryRoot::LocalMachine64, RegistryRoot::LocalMachine32, RegistryRoot::CurrentUser}) {
    RegistryGames(c, root, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", "InstallLocation",
                  GameSource::Installer);
  }
  // Ubisoft Connect is a 32-bit program: its key is in the 32-bit view (WOW6432Node).
  RegistryGames(c, RegistryRoot::LocalMachine32, "SOFTWARE\\Ubisoft\\Launcher\\Installs", "InstallDir",
                GameSource::Ubisoft);
  if (const auto programData = ops.Variable("ProgramData")) {
    EpicManifests(c, PathFromUtf8(*programData) / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests");
  } else {
    c.Note(SourceKind::EpicManifests, SourceFault::Missing, path("%ProgramData%"));
  }
  if (const auto appData = ops.Variable("APPDATA")) {
    ItchDatabase(c, PathFromUtf8(*appData) / "itch" / "db" / "butler.db");
    HeroicLists(c, PathFromUtf8(*appData) / "heroic");
  }
  if (const auto profile = ops.Variable("USERPROFILE")) {
    HeroicList(c, PathFromUtf8(*profile) / ".config" / "legendary" / "installed.json", GameSource::Legendary,
               SourceKind::LegendaryList);
  }
  if (const auto localAppData = ops.Variable("LOCALAPPDATA")) {
    AmazonDatabase(c,
                   PathFromUtf8(*localAppData) / "Amazon Games" / "Data" / "Games" / "Sql" / "GameInstallInfo.sqlite");
  }
  return c.Take();
}

Discovery DiscoverHomeGames(PlaceOps& ops) {
  Collector c(ops);
  const auto home = ops.Variable("HOME");
  if (!home) {
    c.Note(SourceKind::SteamInstall, SourceFault::Missing, path("$HOME"));
    return c.Take();
  }
  const path h = PathFromUtf8(*home);
  const auto dataVar = ops.Variable("XDG_DATA_HOME");
  const auto configVar = ops.Variable("XDG_CONFIG_HOME");
  const path data = dataVar ? PathFromUtf8(*dataVar) : h / ".local" / "share";
  const path config = configVar ? PathFromUtf8(*configVar) : h / ".config";

  // ~/.steam/steam is usually a link to one of the others: last, so that
  // games are named by where they are.
  for (const path& root :
       {data / "Steam", h / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam",
        h / "snap" / "steam" / "common" / ".local" / "share" / "Steam", h / ".steam" / "steam"}) {
    SteamInstall(c, root, /*proton=*/true);
  }
  const path heroicFlatpak = h / ".var" / "app" / "com.heroicgameslauncher.hgl" / "config";
  for (const path& base : {config, heroicFlatpak}) HeroicLists(c, base / "heroic");
  HeroicList(c, config / "legendary" / "installed.json", GameSource::Legendary, SourceKind::LegendaryList);
  for (const path& base : {config, h / ".var" / "app" / "io.github.sharkwouter.Minigalaxy" / "config"}) {
    MinigalaxyConfig(c, base / "minigalaxy" / "config.json", h);
  }
  LutrisDatabase(c, data / "lutris" / "pga.db");
  LutrisDatabase(c, h / ".var" / "app" / "net.lutris.Lutris" / "data" / "lutris" / "pga.db");
  ItchDatabase(c, config / "itch" / "db" / "butler.db");
  ItchDatabase(c, h / ".var" / "app" / "io.itch.itch" / "config" / "itch" / "db" / "butler.db");
  for (const path& bottles :
       {data / "bottles" / "bottles", h / ".var" / "app" / "com.usebottles.bottles" / "data" / "bottles" / "bottles"}) {
    PrefixFolder(c, bottles, "", GameSource::Bottles, SourceKind::BottlesFolder);
  }
  PrefixFolder(c, h / ".PlayOnLinux" / "wineprefix", "", GameSource::PlayOnLinux, SourceKind::PlayOnLinuxFolder);
  WinePrefix(c, h / ".wine", GameSource::Wine, SourceKind::WinePrefix);
  if (const auto prefix = ops.Variable("WINEPREFIX")) {
    WinePrefix(c, PathFromUtf8(*prefix), GameSource::Wine, SourceKind::WinePrefix);
  }
  return c.Take();
}

}  // namespace velkaro
