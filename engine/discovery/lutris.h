// Lutris' database, read on Linux (where Lutris runs) by lutris.cpp, the one
// part of discovery that sees SQLite. Private to discovery; called from the
// thread of the discovery run whose Collector it is given.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "collector.h"

namespace velkaro {

// The directory of each game in Lutris' database `db` (UTF-8, as Lutris
// stores it), read while Lutris may be writing it; a database that is
// missing, unreadable or malformed is noted in `c` (LutrisDatabase), with
// what was read before a fault still returned. None outside Linux.
std::vector<std::string> LutrisDirectories(Collector& c, const std::filesystem::path& db);

}  // namespace velkaro
