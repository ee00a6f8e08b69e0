// The store readers that game_folders.cpp lists, one file per store, and what
// they share: the Wine prefix handling and the JSON reader. Private to
// discovery; each is called from the thread of the discovery run whose
// Collector it is given, and notes in it every source that is missing,
// unreadable or malformed.
#pragma once

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "collector.h"

namespace velkaro {

// A folder as a record names it (UTF-8), as a path here. A reader given none
// takes the text as it is; records kept inside a Wine prefix name folders in
// Windows' form, which PrefixPath maps into the prefix.
using FolderMap = std::function<std::filesystem::path(const std::string&)>;

// wine_prefix.cpp: the folders where Windows installers put games in a prefix
// (its program folders, GOG Galaxy's library, the other folders at the top of
// drive_c) as games of `source`, and the games that the stores run in it
// record (a Windows Steam, Epic's manifests, Amazon Games' database,
// Ubisoft's key in its system.reg), each read only where its client's folder
// is; its drive_c a store place when `place`
// (not for Proton's, one per Steam game).
void WinePrefix(Collector& c, const std::filesystem::path& prefix, GameSource source, SourceKind kind,
                bool place = true);
// wine_prefix.cpp: every subfolder of `folder` (its `inside`, when not empty) as a Wine prefix.
void PrefixFolder(Collector& c, const std::filesystem::path& folder, const char* inside, GameSource source,
                  SourceKind kind, bool place = true);

// store_lists.cpp: `file` read and parsed as JSON, the one way every JSON
// list is read; nullopt (with a note) when it cannot be read or is not JSON.
// Only what some reader here looks at is kept (store_lists.cpp's WantOf
// names it), so that a list of entries nobody reads takes no more memory than
// its text: a reader of a new key adds it there.
// A lone surrogate escape in a string (how Python writes a byte of a name
// that is not UTF-8) is not the whole file's fault: JsonPath judges it.
std::optional<nlohmann::json> ReadJson(Collector& c, SourceKind kind, const std::filesystem::path& file);
// store_lists.cpp: the non-empty string `object[name]` of a value from
// ReadJson, if it is an object with one.
std::optional<std::string> JsonText(const nlohmann::json& object, const char* name);
// store_lists.cpp: a name in a string from ReadJson as a path: the bytes its
// surrogate escapes stand for, on Windows none; nullopt (with a note on
// `file`) when no file here can have that name.
std::optional<std::filesystem::path> JsonPath(Collector& c, SourceKind kind, const std::filesystem::path& file,
                                              const std::string& name);

// store_lists.cpp: Minigalaxy's games, each a folder under its config.json's
// "install_dir" (`home`/GOG Games when it names none).
void MinigalaxyConfig(Collector& c, const std::filesystem::path& file, const std::filesystem::path& home);
// store_lists.cpp: Epic's manifests (*.item in `folder`, each a JSON object with "InstallLocation").
void EpicManifests(Collector& c, const std::filesystem::path& folder, const FolderMap& folderOf = {});

// heroic.cpp: a list in legendary's form (Heroic's GOG and Epic lists,
// legendary's own installed.json), each game's "install_path" as a game of
// `source`; for Heroic's, the folders that hold them as places.
void HeroicList(Collector& c, const std::filesystem::path& file, GameSource source, SourceKind kind);
// heroic.cpp: every list of Heroic's under its config folder `heroic`, the same on every platform.
void HeroicLists(Collector& c, const std::filesystem::path& heroic);

// windows_registry.cpp: the Steam install that HKCU's SteamPath names.
void SteamFromRegistry(Collector& c);
// windows_registry.cpp: the folder that the string `value` of each subkey of
// `key` names (or the folder of the program it names), as a game of `source`.
void RegistryGames(Collector& c, RegistryRoot root, const std::string& key, const std::string& value,
                   GameSource source);

// steam.cpp: a Steam install's own library, then every library its
// libraryfolders.vdf lists (through `folderOf`, when given); each library's
// games, the install's shortcuts and, with `proton`, its Proton prefixes.
void SteamInstall(Collector& c, const std::filesystem::path& root, bool proton, const FolderMap& folderOf = {});

// steam_shortcuts.cpp: the non-Steam games of each user of the Steam install
// at `root` (userdata/*/config/shortcuts.vdf): the folder of each shortcut's
// program, or its start folder.
void SteamShortcuts(Collector& c, const std::filesystem::path& root);

}  // namespace velkaro
