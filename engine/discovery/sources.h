// The store readers that live in files of their own, and the Wine prefix
// handling they share with game_folders.cpp. Private to discovery; each is
// called from the thread of the discovery run whose Collector it is given,
// and notes in it every source that is missing, unreadable or malformed.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "collector.h"

namespace velkaro {

// game_folders.cpp: a prefix's program folders as games of `source`, its
// drive_c a store place when `place` (not for Proton's, one per Steam game).
void WinePrefix(Collector& c, const std::filesystem::path& prefix, GameSource source, SourceKind kind,
                bool place = true);
// game_folders.cpp: every subfolder of `folder` (its `inside`, when not empty) as a Wine prefix.
void PrefixFolder(Collector& c, const std::filesystem::path& folder, const char* inside, GameSource source,
                  SourceKind kind, bool place = true);

// store_lists.cpp: `file` read and parsed as JSON, the one way every JSON
// list is read; nullopt (with a note) when it cannot be read or is not JSON.
// A lone surrogate escape in a string (how Python writes a byte of a name
// that is not UTF-8) is not the whole file's fault: JsonPath judges it.
std::optional<nlohmann::json> ReadJson(Collector& c, SourceKind kind, const std::filesystem::path& file);
// store_lists.cpp: a name in a string from ReadJson as a path: the bytes its
// surrogate escapes stand for, on Windows none; nullopt (with a note on
// `file`) when no file here can have that name.
std::optional<std::filesystem::path> JsonPath(Collector& c, SourceKind kind, const std::filesystem::path& file,
                                              const std::string& name);

// store_lists.cpp: Heroic's Amazon list (nile's installed.json: an array of
// objects with "path"; `null` when none is installed).
void NileList(Collector& c, const std::filesystem::path& file);
// store_lists.cpp: Heroic's side-loaded games (library.json: "games", each
// with a full path in "folder_name", or else the folder of "install"/"executable").
void SideloadList(Collector& c, const std::filesystem::path& file);
// store_lists.cpp: Minigalaxy's games, each a folder under its config.json's
// "install_dir" (`home`/GOG Games when it names none).
void MinigalaxyConfig(Collector& c, const std::filesystem::path& file, const std::filesystem::path& home);
// store_lists.cpp: Epic's manifests (*.item in `folder`, each a JSON object with "InstallLocation").
void EpicManifests(Collector& c, const std::filesystem::path& folder);

// steam_shortcuts.cpp: the non-Steam games of each user of the Steam install
// at `root` (userdata/*/config/shortcuts.vdf): the folder of each shortcut's
// program, or its start folder.
void SteamShortcuts(Collector& c, const std::filesystem::path& root);

}  // namespace velkaro
