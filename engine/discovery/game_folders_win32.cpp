#include "discovery/game_folders.h"
#include "system/environment.h"

namespace velkaro {

Discovery DiscoverGames(PlaceOps& ops) { return DiscoverWindowsGames(ops); }

// TMP, TEMP or the profile's folder, whether it exists or not: a note names the one that fails.
std::filesystem::path PlaceOps::ScratchParent() { return TemporaryFolder(); }

}  // namespace velkaro
