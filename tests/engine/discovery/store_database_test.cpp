// The stores' databases as their clients leave them: hot rollback journals,
// large files and WALs, queries that would run away, a temporary folder that
// cannot take the copy, and a stop while the copy is made or read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "discovery/game_folders.h"
#include "support/discovery_cases.h"
#include "support/fake_home.h"
#include "support/test_database.h"

namespace velkaro {
namespace {

using testing::FakeHome;
using testing::Notes;
using testing::SqlText;
using testing::TestDatabase;
using Paths = std::vector<std::filesystem::path>;

// The notes about `where`.
std::vector<SourceNote> NotesAt(const Discovery& d, const std::filesystem::path& where) {
  std::vector<SourceNote> found;
  std::copy_if(d.notes.begin(), d.notes.end(), std::back_inserter(found),
               [&](const SourceNote& n) { return n.where == where; });
  return found;
}

Paths GamesOf(const Discovery& d, GameSource source) {
  Paths games;
  for (const GameFolder& g : d.games) {
    if (g.source == source) games.push_back(g.folder);
  }
  std::sort(games.begin(), games.end());
  return games;
}

// itch's database where this platform's discovery reads it, with a cave in
// `folder`.
struct ItchHome {
  std::filesystem::path db;
};
ItchHome ItchDatabaseIn(FakeHome& home, const std::filesystem::path& folder) {
#ifdef _WIN32
  home.ops.variables["APPDATA"] = (home.Root() / "Roaming").string();
  const auto db = home.Root() / "Roaming" / "itch" / "db" / "butler.db";
#else
  const auto db = home.Home() / ".config" / "itch" / "db" / "butler.db";
#endif
  testing::ItchDatabaseFile(db, {}, {{"", "", folder.string()}});
  return {db};
}

// A watch that checks the scratch folder's contract: told every name before
// anything of it exists, and only what it was told of ever made; Stopping()
// answers true from its `stopAfter`-th call on (never when negative).
class CheckingWatch : public ScratchWatch {
 public:
  explicit CheckingWatch(int stopAfter = -1) : stopAfter_(stopAfter) {}

  void Began(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& files) noexcept override {
    ++began;
    EXPECT_FALSE(armed_) << "Began twice without Ended";
    EXPECT_FALSE(std::filesystem::exists(folder)) << "told of " << folder << " after it was made";
    for (const auto& file : files) EXPECT_EQ(file.parent_path(), folder);
    folder_ = folder;
    files_ = std::set<std::filesystem::path>(files.begin(), files.end());
    armed_ = true;
  }
  void Ended() noexcept override {
    ++ended;
    EXPECT_TRUE(armed_) << "Ended without Began";
    EXPECT_FALSE(std::filesystem::exists(folder_)) << folder_ << " left behind";
    armed_ = false;
  }
  bool Stopping() const noexcept override {
    // Called while the folder is in use: whatever is in it must be a name told.
    std::error_code error;
    if (armed_ && std::filesystem::is_directory(folder_, error)) {
      ++looked;
      for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        EXPECT_EQ(files_.count(entry.path()), 1U) << entry.path() << " was made without being told of";
      }
    }
    const bool stop = stopAfter_ >= 0 && calls >= stopAfter_;
    ++calls;
    return stop;
  }

  int began = 0;
  int ended = 0;
  mutable int calls = 0;   // of Stopping()
  mutable int looked = 0;  // Stopping() calls while the folder was there

 private:
  int stopAfter_;
  bool armed_ = false;
  std::filesystem::path folder_;
  std::set<std::filesystem::path> files_;
};

// Discovery tells the watch of each scratch folder before making it, makes
// nothing else in it, and removes it; stopped at any call of Stopping(), in
// the copy or in the query, it reads no game from the database, says nothing
// of it, and leaves nothing behind.
TEST(StoreDatabaseScratch, IsToldOfEveryNameFirstAndStopsWithNothingLeft) {
  int calls = 0;  // of Stopping() in a run that is not stopped
  for (int stopAfter = -1; stopAfter < calls; ++stopAfter) {
    SCOPED_TRACE(stopAfter);
    FakeHome home;
    const auto game = home.Folder("Games/itch-game");
    const ItchHome itch = ItchDatabaseIn(home, game);
    // Blocks to copy in the database and in a WAL kept by an open writer,
    // and caves without a folder for the query to step through.
    TestDatabase writer(itch.db);
    writer.Exec("CREATE TABLE filler (b BLOB);"
                "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 3) "
                "INSERT INTO filler SELECT zeroblob(1 << 20) FROM r;"
                "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 3000) "
                "INSERT INTO caves (id) SELECT 'empty-' || n FROM r;"
                "INSERT INTO filler SELECT zeroblob(1 << 20) FROM filler;");
    CheckingWatch watch(stopAfter);
    home.ops.watch = &watch;

    const Discovery d = DiscoverGames(home.ops);
    EXPECT_EQ(watch.began, watch.ended);
    EXPECT_TRUE(std::filesystem::is_empty(home.ops.scratch)) << "the private copy is removed";
    if (stopAfter < 0) {
      calls = watch.calls;
      ASSERT_GT(watch.looked, 4) << "the watch is asked in the copy of each block and in the query";
      EXPECT_EQ(watch.began, 1);
      EXPECT_EQ(GamesOf(d, GameSource::Itch), Paths{game}) << Notes(d);
    } else {
      EXPECT_EQ(watch.calls, stopAfter + 1) << "the work ends at the first stop";
      EXPECT_EQ(NotesAt(d, itch.db).size(), 0U) << Notes(d);
    }
  }
}

// A temporary folder that cannot take the copy is named as the cause, with
// its error, and the database is not blamed.
TEST(StoreDatabaseScratch, ATemporaryFolderThatCannotTakeTheCopyIsNamed) {
  struct Case {
    const char* name;
    std::filesystem::path (*make)(FakeHome&);  // the temporary folder
    std::errc error;
  };
  const Case cases[] = {
      {"missing", [](FakeHome& h) { return h.Root() / "no-such-tmp"; }, std::errc::no_such_file_or_directory},
      // Windows finds no path through a file.
      {"a file", [](FakeHome& h) { return h.File("tmp-file", "x"); },
#ifdef _WIN32
       std::errc::no_such_file_or_directory},
#else
       std::errc::not_a_directory},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHome home;
    const ItchHome itch = ItchDatabaseIn(home, home.Folder("Games/itch-game"));
    home.ops.scratch = c.make(home);
    const Discovery d = DiscoverGames(home.ops);
    const std::vector<SourceNote> notes = NotesAt(d, home.ops.scratch);
    ASSERT_EQ(notes.size(), 1U) << Notes(d);
    EXPECT_EQ(notes[0].source, SourceKind::ItchDatabase);
    EXPECT_EQ(notes[0].fault, SourceFault::ScratchUnwritable);
    EXPECT_EQ(notes[0].error, c.error) << notes[0].error.message();
    EXPECT_EQ(NotesAt(d, itch.db).size(), 0U) << Notes(d);
  }
}

// A source that is not there needs no temporary folder, so a broken one says nothing of it.
TEST(StoreDatabaseScratch, AMissingDatabaseNeedsNoTemporaryFolder) {
  FakeHome home;
  home.ops.scratch = home.Root() / "no-such-tmp";
  const Discovery d = DiscoverGames(home.ops);
  EXPECT_EQ(NotesAt(d, home.ops.scratch).size(), 0U) << Notes(d);
}

#ifndef _WIN32

// The entries of a folder with their sizes, to see that nothing changed.
std::map<std::string, std::uintmax_t> Sizes(const std::filesystem::path& folder) {
  std::map<std::string, std::uintmax_t> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    entries[entry.path().filename().string()] = entry.file_size();
  }
  return entries;
}

std::filesystem::path LutrisDb(const FakeHome& home) { return home.Home() / ".local/share/lutris/pga.db"; }

// Lutris in its rollback-journal mode with a transaction open that has
// spilled its changes into pga.db (a small cache forces the spill), the
// originals in the hot -journal beside it: the committed games are read,
// and nothing beside the database changes.
TEST(StoreDatabaseJournal, ASpilledTransactionIsRolledBackInTheCopy) {
  FakeHome home;
  const auto first = home.Folder("Games/first");
  const auto second = home.Folder("Games/second");
  const auto db = LutrisDb(home);
  TestDatabase writer(db);
  writer.Exec("PRAGMA journal_mode=DELETE; PRAGMA cache_size=10;"
              "CREATE TABLE games (id INTEGER PRIMARY KEY, name TEXT, directory TEXT);"
              "INSERT INTO games (name, directory) VALUES ('a', " + SqlText(first) + "), ('b', " +
              SqlText(second) + ");");
  const auto committedSize = std::filesystem::file_size(db);
  writer.Exec("BEGIN; DELETE FROM games; CREATE TABLE filler (x TEXT);"
              "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 5000) "
              "INSERT INTO filler SELECT printf('%.*c', 1000, 'x') FROM r;");
  ASSERT_TRUE(std::filesystem::exists(db.string() + "-journal")) << "the journal is hot";
  ASSERT_GT(std::filesystem::file_size(db), committedSize) << "the transaction spilled into the database";
  const auto before = Sizes(db.parent_path());

  const Discovery d = DiscoverHomeGames(home.ops);
  EXPECT_EQ(GamesOf(d, GameSource::Lutris), (Paths{first, second})) << Notes(d);
  EXPECT_EQ(NotesAt(d, db).size(), 0U) << Notes(d);
  EXPECT_EQ(Sizes(db.parent_path()), before) << "nothing created, changed or removed beside the database";
  EXPECT_TRUE(std::filesystem::is_empty(home.ops.scratch));
  writer.Exec("ROLLBACK;");  // the writer's transaction was never in the way
}

// Files far larger than a store's list: a database with a large cache table
// beside its games, and a WAL that kept a large size; both read whole.
TEST(StoreDatabaseSize, LargeDatabasesAndWalsAreRead) {
  for (const bool inWal : {false, true}) {
    SCOPED_TRACE(inWal ? "a large WAL" : "a large database");
    FakeHome home;
    const auto game = home.Folder("Games/lutris-game");
    const auto db = LutrisDb(home);
    TestDatabase writer(db);
    if (inWal) writer.Exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
    writer.Exec("CREATE TABLE games (id INTEGER PRIMARY KEY, name TEXT, directory TEXT);"
                "CREATE TABLE service_games (id INTEGER PRIMARY KEY, details BLOB);"
                "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 40) "
                "INSERT INTO service_games (details) SELECT zeroblob(1 << 20) FROM r;"
                "INSERT INTO games (name, directory) VALUES ('a', " + SqlText(game) + ");");
    const auto big = inWal ? db.string() + "-wal" : db.string();
    ASSERT_GT(std::filesystem::file_size(big), kMaxSourceFileSize);

    const Discovery d = DiscoverHomeGames(home.ops);
    EXPECT_EQ(GamesOf(d, GameSource::Lutris), Paths{game}) << Notes(d);
    EXPECT_EQ(NotesAt(d, db).size(), 0U) << Notes(d);
  }
}

// A query that would not end, or would read a value or an answer too large
// for memory, is stopped with one note on that database; the other sources
// are still read.
TEST(StoreDatabaseBounds, ARunawayQueryBecomesOneNote) {
  struct Case {
    const char* name;
    const char* games;  // SQL that makes Lutris' games table or view
    const char* says;   // in the note's detail
  };
  const Case cases[] = {
      {"a view that never ends",
       "CREATE VIEW games AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
       "SELECT substr('x', n + 1) AS directory FROM r;",  // every row empty, and the query cannot tell
       "steps"},
      {"an endless answer of large rows",
       "CREATE VIEW games AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
       "SELECT printf('%.*c', 500000, 'x') AS directory FROM r;",
       "MiB"},
      {"a value too large to read",
       "CREATE TABLE games (directory TEXT);"
       "INSERT INTO games VALUES (printf('%.*c', 3 << 20, 'x'));",
       "too big"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHome home;
    const auto wineGame = home.Exe("home/.wine/drive_c/Program Files/Velkaro/Velkaro.exe").parent_path().parent_path();
    const auto db = LutrisDb(home);
    TestDatabase(db).Exec(c.games);

    const Discovery d = DiscoverHomeGames(home.ops);
    const std::vector<SourceNote> notes = NotesAt(d, db);
    ASSERT_EQ(notes.size(), 1U) << Notes(d);
    EXPECT_EQ(notes[0].fault, SourceFault::Malformed);
    EXPECT_NE(notes[0].detail.find(c.says), std::string::npos) << notes[0].detail;
    EXPECT_EQ(GamesOf(d, GameSource::Wine), Paths{wineGame}) << "the other sources are still read";
    EXPECT_TRUE(std::filesystem::is_empty(home.ops.scratch));
  }
}

#endif

}  // namespace
}  // namespace velkaro
