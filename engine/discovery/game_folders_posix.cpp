#include <optional>
#include <string>

#include "discovery/game_folders.h"

namespace velkaro {

Discovery DiscoverGames(PlaceOps& ops) { return DiscoverHomeGames(ops); }

std::filesystem::path PlaceOps::ScratchParent() {
  // As the C library's tmpfile takes it; a TMPDIR that is not there is still
  // the one asked for, and a note names it.
  const std::optional<std::string> folder = Variable("TMPDIR");
  return folder ? std::filesystem::path(*folder) : std::filesystem::path("/tmp");
}

}  // namespace velkaro
