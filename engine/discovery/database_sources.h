// The sources that are SQLite databases of a client's own, each read through
// QueryStoreDatabase. Private to discovery; called from the thread of the
// discovery run whose Collector they are given.
#pragma once

#include <filesystem>

#include "collector.h"
#include "sources.h"

namespace velkaro {

// lutris.cpp: Lutris' pga.db: each game's directory as a game (a Wine game's
// prefix as a Wine prefix), the folder that holds it as a place.
void LutrisDatabase(Collector& c, const std::filesystem::path& db);

// itch.cpp: itch's butler.db: each cave's folder (its custom folder, or its folder
// name under its install location) as a game, each install location as a place.
void ItchDatabase(Collector& c, const std::filesystem::path& db);

// amazon.cpp: Amazon Games' GameInstallInfo.sqlite: the InstallDirectory of each
// installed game (through `folderOf`, when given) as a game, its parent as a place.
void AmazonDatabase(Collector& c, const std::filesystem::path& db, const FolderMap& folderOf = {});

}  // namespace velkaro
