#include "database_sources.h"
#include "store_database.h"

namespace velkaro {

void AmazonDatabase(Collector& c, const std::filesystem::path& db, const FolderMap& folderOf) {
  // A game being installed, or uninstalled, keeps its row with Installed 0.
  const std::vector<DatabaseRow> rows =
      QueryStoreDatabase(c, SourceKind::AmazonDatabase, db,
                         "SELECT InstallDirectory FROM DbSet WHERE Installed = 1 AND InstallDirectory <> ''");
  for (const DatabaseRow& row : rows) {
    if (row.size() != 1 || row[0].empty()) continue;
    const std::filesystem::path folder = folderOf ? folderOf(row[0]) : StoredFolder(row[0]);
    c.Game(folder, GameSource::Amazon, SourceKind::AmazonDatabase);
    c.Place(folder.parent_path(), GameSource::Amazon);
  }
}

}  // namespace velkaro
