// Lutris' database (pga.db): each game's directory, a Wine prefix's
// program folders for a Wine game.
#include "database_sources.h"
#include "store_database.h"

namespace velkaro {
namespace {
using std::filesystem::path;
}  // namespace

// A game's directory in the Flatpak's database is a path on the host too: its
// home is the user's own, ~/.var/app/<id> being only where its data lies.
void LutrisDatabase(Collector& c, const path& db) {
  for (const DatabaseRow& row :
       QueryStoreDatabase(c, SourceKind::LutrisDatabase, db, "SELECT directory FROM games WHERE directory <> ''")) {
    if (row.size() != 1 || row[0].empty()) continue;
    const path folder = StoredFolder(row[0]);
    c.Place(folder.parent_path(), GameSource::Lutris);
    // A Wine game's directory is its prefix: its programs lie deeper than a
    // search goes from there, so its program folders are searched instead.
    if (c.IsFolder(folder / "drive_c")) {
      WinePrefix(c, folder, GameSource::Lutris, SourceKind::LutrisDatabase);
    } else {
      c.Game(folder, GameSource::Lutris, SourceKind::LutrisDatabase);
    }
  }
}

}  // namespace velkaro
