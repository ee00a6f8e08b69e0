#include "database_sources.h"
#include "store_database.h"

namespace velkaro {

void ItchDatabase(Collector& c, const std::filesystem::path& db) {
  // A cave with a custom folder has no install location; one without it is
  // its folder name inside the location. A cave whose location is gone has
  // no folder.
  const std::vector<DatabaseRow> rows = QueryStoreDatabase(
      c, SourceKind::ItchDatabase, db,
      "SELECT 'place', path, NULL, NULL FROM install_locations UNION ALL "
      "SELECT 'game', l.path, c.install_folder_name, c.custom_install_folder "
      "FROM caves AS c LEFT JOIN install_locations AS l ON l.id = c.install_location_id");
  for (const DatabaseRow& row : rows) {
    if (row.size() != 4) continue;
    const std::string& location = row[1];
    if (row[0] == "place") {
      if (!location.empty()) c.Place(StoredFolder(location), GameSource::Itch);
    } else if (!row[3].empty()) {
      c.Game(StoredFolder(row[3]), GameSource::Itch, SourceKind::ItchDatabase);
    } else if (!location.empty() && !row[2].empty()) {
      c.Game(StoredFolder(location) / StoredFolder(row[2]), GameSource::Itch, SourceKind::ItchDatabase);
    }
  }
}

}  // namespace velkaro
