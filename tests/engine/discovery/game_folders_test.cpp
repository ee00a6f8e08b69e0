#include "discovery/game_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <cwctype>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#endif
#include <chrono>
#include <future>

#include "discovery/exe_search.h"
#include "support/binary_vdf.h"
#include "support/discovery_cases.h"
#include "support/fake_home.h"
#include "support/test_database.h"
#include "source_checks.h"
#include "system/text.h"
#ifdef _WIN32
#include "support/registry_lock.h"
#endif

namespace velkaro {
namespace {

using testing::AmazonDatabaseFile;
using testing::FakeHome;
using testing::HasNoteAbout;
using testing::HasPlace;
using testing::ItchDatabaseFile;
using testing::LutrisDatabaseFile;
using testing::NoCheck;
using testing::Notes;
using testing::Paths;
using testing::PlantDecoys;
using testing::Quoted;
using testing::Searched;
using testing::SourceCase;
using testing::SourcesAt;
using testing::TestName;

#ifndef _WIN32

std::vector<SourceCase> HomeCases() {
  return {
      {"a link loop and a second name for a game folder: each exe once", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         const auto exe = h.SteamGame("home/.local/share/Steam", "100", "Velkaro");
         h.Link("home/.local/share/Steam/steamapps/common/Velkaro/loop", exe.parent_path());
         h.Link("home/.local/share/Steam/steamapps/common/Velkaro/data/up", exe.parent_path().parent_path());
         h.Link("home/.wine/drive_c/Program Files/Velkaro", exe.parent_path());
         return {exe};
       },
       NoCheck},
      {"an unreadable folder is skipped, its neighbours searched", DiscoverHomeGames,
       [](FakeHome& h) -> Paths {
         h.Exe("home/.wine/drive_c/Program Files/Locked/Velkaro.exe");
         h.ops.unreadable.insert(h.Home() / ".wine/drive_c/Program Files/Locked");
         return {h.Exe("home/.wine/drive_c/Program Files/Open/Velkaro.exe")};
       },
       [](const FakeHome& h, const Searched& s) {
         ASSERT_EQ(s.notes.size(), 1U);
         EXPECT_EQ(s.notes[0].kind, SearchNoteKind::FolderUnreadable);
         EXPECT_EQ(s.notes[0].error, ErrnoCode(EACCES));
         EXPECT_EQ(s.notes[0].path, h.Home() / ".wine/drive_c/Program Files/Locked");
       }},
      {"an empty home", DiscoverHomeGames, [](FakeHome&) -> Paths { return {}; },
       [](const FakeHome&, const Searched& s) {
         EXPECT_TRUE(s.discovery.games.empty());
         EXPECT_TRUE(HasNote(s.discovery, SourceKind::WinePrefix, SourceFault::Missing));
       }},
  };
}

#endif

std::vector<SourceCase> WindowsStoreCases() {
  return {
      {"Epic's manifests", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         h.ops.variables["ProgramData"] = (h.Root() / "ProgramData").string();
         const std::string manifests = "ProgramData/Epic/EpicGamesLauncher/Data/Manifests/";
         h.File(manifests + "0B5BCCB6454D17D42D663B9E3C28B935.item",
                R"({"FormatVersion": 0, "LaunchExecutable": "Velkaro.exe", "InstallLocation": )" +
                    Quoted(h.Root() / "Epic Games/Velkaro") + R"(, "AppName": "Velkaro"})");
         h.File(manifests + "UPPER.ITEM", R"({"InstallLocation": )" + Quoted(h.Root() / "Epic Games/Velkaro2") + "}");
         h.File(manifests + "broken.item", R"({"InstallLocation": )");
         h.File(manifests + "nolocation.item", R"({"AppName": "x"})");
         h.File(manifests + "gone.item", R"({"InstallLocation": )" + Quoted(h.Root() / "Epic Games/Gone") + "}");
         h.File(manifests + "notes.txt", R"({"InstallLocation": )" + Quoted(h.Root() / "Epic Games/Unlisted") + "}");
         h.Exe("Epic Games/Unlisted/Velkaro.exe");
         return {h.Exe("Epic Games/Velkaro/Velkaro.exe"), h.Exe("Epic Games/Velkaro2/V2.exe", GameEdition::Edition2)};
       },
       [](const FakeHome& h, const Searched& s) {
         const auto manifests = h.Root() / "ProgramData/Epic/EpicGamesLauncher/Data/Manifests";
         EXPECT_TRUE(
             HasNoteAbout(s.discovery, SourceKind::EpicManifests, SourceFault::Malformed, manifests / "broken.item"));
         EXPECT_TRUE(HasNoteAbout(s.discovery, SourceKind::EpicManifests, SourceFault::Malformed,
                                  manifests / "nolocation.item"));
         EXPECT_TRUE(std::any_of(s.discovery.notes.begin(), s.discovery.notes.end(), [&](const SourceNote& n) {
           return n.source == SourceKind::EpicManifests && n.fault == SourceFault::Missing &&
                  std::filesystem::path(n.where).lexically_normal() ==
                      (h.Root() / "Epic Games/Gone").lexically_normal();
         }));
       }},
      {"Epic without a manifests folder", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         h.ops.variables["ProgramData"] = (h.Root() / "ProgramData").string();
         return {};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_TRUE(HasNoteAbout(s.discovery, SourceKind::EpicManifests, SourceFault::Missing,
                                  h.Root() / "ProgramData" / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests"));
       }},
      {"Ubisoft Connect's installs key, in the 32-bit view", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         const std::string installs = "SOFTWARE\\Ubisoft\\Launcher\\Installs\\";
         // Ubisoft Connect writes forward slashes and a trailing one.
         h.ops.registry[{RegistryRoot::LocalMachine32, installs + "635", "InstallDir"}] =
             (h.Root() / "Ubisoft/games/Velkaro").generic_string() + "/";
         h.ops.registry[{RegistryRoot::LocalMachine32, installs + "636", "InstallDir"}] =
             (h.Root() / "Ubisoft/games/Gone").generic_string() + "/";
         h.ops.registry[{RegistryRoot::LocalMachine32, installs + "637", "Language"}] = "en";
         // The same key in the 64-bit view is not Ubisoft's.
         h.ops.registry[{RegistryRoot::LocalMachine64, installs + "638", "InstallDir"}] =
             (h.Root() / "Ubisoft/games/Other").generic_string();
         h.Exe("Ubisoft/games/Other/Velkaro.exe");
         return {h.Exe("Ubisoft/games/Velkaro/Velkaro.exe")};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_EQ(FolderTexts(s.discovery), std::vector{(h.Root() / "Ubisoft" / "games" / "Velkaro").native()});
         const SourceNote* note = NoteAbout(s.discovery, h.Root() / "Ubisoft" / "games" / "Gone");
         ASSERT_NE(note, nullptr);
         EXPECT_EQ(note->fault, SourceFault::Missing);
         EXPECT_EQ(note->origin, "HKLM\\SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher\\Installs\\636");
       }},
      {"Steam's shortcuts under its install folder", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         h.ops.registry[{RegistryRoot::CurrentUser, "Software\\Valve\\Steam", "SteamPath"}] =
             (h.Root() / "Steam").generic_string();
         h.Folder("Steam/steamapps/common");
         const auto exe = h.Exe("Games/Velkaro/Velkaro.exe");
         h.File("Steam/userdata/12345/config/shortcuts.vdf",
                ShortcutsVdf({testing::VdfText("exe", "\"" + exe.string() + "\" -fullscreen")}));
         return {exe};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_EQ(FolderTexts(s.discovery), std::vector{(h.Root() / "Games" / "Velkaro").native()});
         EXPECT_EQ(SourcesAt(s.discovery, h.Root() / "Games" / "Velkaro"), std::vector{GameSource::SteamShortcut});
       }},
  };
}

class SourceTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SourceTest, FindsExactlyThePlantedExes) { testing::ExpectExactlyThePlantedExes(GetParam()); }

#ifndef _WIN32
INSTANTIATE_TEST_SUITE_P(Home, SourceTest, ::testing::ValuesIn(HomeCases()), testing::CaseName);
#endif
INSTANTIATE_TEST_SUITE_P(WindowsStores, SourceTest, ::testing::ValuesIn(WindowsStoreCases()), testing::CaseName);

#ifndef _WIN32

bool HasNoteAt(const Discovery& d, SourceKind source, SourceFault fault, const std::filesystem::path& where,
               int error = 0) {
  const std::error_code code = error == 0 ? std::error_code() : ErrnoCode(error);
  return std::any_of(d.notes.begin(), d.notes.end(), [&](const SourceNote& n) {
    return n.source == source && n.fault == fault && n.where == where && n.error == code;
  });
}

// Runs discovery on a thread of its own. Should it block in an open of a FIFO
// for longer than a generous deadline, a writer opens each FIFO once to let
// it go, and the test fails rather than hangs.
Discovery DiscoverWithin(FakeHome& home, const Paths& fifos) {
  auto running = std::async(std::launch::async, [&home] { return DiscoverHomeGames(home.ops); });
  if (running.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "discovery blocked on a FIFO";
    while (running.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      for (const auto& fifo : fifos) {
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
      }
    }
  }
  return running.get();
}

// A valid Lutris database naming `folder`, at `db`.
void LutrisDatabaseNaming(const std::filesystem::path& db, const std::filesystem::path& folder) {
  std::filesystem::create_directories(db.parent_path());
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  const std::string sql = "CREATE TABLE games (id INTEGER PRIMARY KEY, name TEXT, directory TEXT);"
                          "INSERT INTO games (name, directory) VALUES ('Velkaro', '" + folder.string() + "');";
  EXPECT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(handle);
}

struct NotAFileCase {
  const char* name;
  const char* file;  // under the home
  SourceKind source;
  bool fifo;  // else a folder
};

void PrintTo(const NotAFileCase& c, std::ostream* os) { *os << c.name; }

class NotAFileTest : public ::testing::TestWithParam<NotAFileCase> {};

// Every store file discovery reads, replaced by a FIFO that has no writer or
// by a folder: never opened for reading (a blocking open of the FIFO would
// wait for good), noted as what it is, and the other sources still read.
TEST_P(NotAFileTest, IsNotedAsNotARegularFileAndNeverWaitedFor) {
  const NotAFileCase& c = GetParam();
  FakeHome home;
  const auto wineGame = home.Exe("home/.wine/drive_c/Program Files/Velkaro/Velkaro.exe");
  home.Folder("home/.local/share/Steam/steamapps/common");
  LutrisDatabaseNaming(home.Home() / ".local/share/lutris/pga.db", home.Home() / "Games/lutris-game");
  const auto file = home.Home() / c.file;
  std::filesystem::remove(file);
  std::filesystem::create_directories(file.parent_path());
  if (c.fifo) {
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  } else {
    std::filesystem::create_directory(file);
  }

  const Discovery d = DiscoverWithin(home, c.fifo ? Paths{file} : Paths{});
  EXPECT_TRUE(HasNoteAt(d, c.source, SourceFault::NotAFile, file)) << Notes(d);
  EXPECT_TRUE(std::any_of(d.games.begin(), d.games.end(), [&](const GameFolder& g) {
    return g.folder == wineGame.parent_path().parent_path();
  })) << "the other sources are still read";
}

INSTANTIATE_TEST_SUITE_P(
    StoreFiles, NotAFileTest,
    ::testing::ValuesIn(std::vector<NotAFileCase>{
        {"Lutris database, FIFO", ".local/share/lutris/pga.db", SourceKind::LutrisDatabase, true},
        {"Lutris database, folder", ".local/share/lutris/pga.db", SourceKind::LutrisDatabase, false},
        {"Lutris WAL, FIFO", ".local/share/lutris/pga.db-wal", SourceKind::LutrisDatabase, true},
        {"Steam library list, FIFO", ".local/share/Steam/steamapps/libraryfolders.vdf", SourceKind::SteamLibraries,
         true},
        {"Steam library list, folder", ".local/share/Steam/steamapps/libraryfolders.vdf", SourceKind::SteamLibraries,
         false},
        {"Steam app manifest, FIFO", ".local/share/Steam/steamapps/appmanifest_100.acf", SourceKind::SteamManifest,
         true},
        {"Steam app manifest, folder", ".local/share/Steam/steamapps/appmanifest_100.acf", SourceKind::SteamManifest,
         false},
        {"Heroic GOG list, FIFO", ".config/heroic/gog_store/installed.json", SourceKind::HeroicList, true},
        {"Heroic Epic list, folder", ".config/heroic/legendaryConfig/legendary/installed.json", SourceKind::HeroicList,
         false},
        {"Heroic Amazon list, FIFO", ".config/heroic/nile_config/nile/installed.json", SourceKind::HeroicList, true},
        {"Heroic side-loaded list, folder", ".config/heroic/sideload_apps/library.json", SourceKind::HeroicList, false},
        {"legendary list, FIFO", ".config/legendary/installed.json", SourceKind::LegendaryList, true},
        {"Minigalaxy config, FIFO", ".config/minigalaxy/config.json", SourceKind::MinigalaxyConfig, true},
        {"Steam shortcuts, FIFO", ".local/share/Steam/userdata/1/config/shortcuts.vdf", SourceKind::SteamShortcuts,
         true},
        {"itch database, FIFO", ".config/itch/db/butler.db", SourceKind::ItchDatabase, true},
        {"Flatpak Lutris database, folder", ".var/app/net.lutris.Lutris/data/lutris/pga.db",
         SourceKind::LutrisDatabase, false},
    }),
    [](const auto& info) { return TestName(info.param.name); });

// The cause a note gives is the one the read met: a store file that cannot be
// read is unreadable with its error, not missing nor malformed.
TEST(StoreFileCauses, ANoteNamesTheErrorTheReadMet) {
  struct Case {
    const char* name;
    const char* file;  // under the home; fails to read with `error`
    int error;
    SourceKind source;
    SourceFault fault;
  };
  const Case cases[] = {
      {"Lutris database, no permission", ".local/share/lutris/pga.db", EACCES, SourceKind::LutrisDatabase,
       SourceFault::Unreadable},
      {"Lutris WAL, no permission", ".local/share/lutris/pga.db-wal", EACCES, SourceKind::LutrisDatabase,
       SourceFault::Unreadable},
      {"Lutris database, an I/O error", ".local/share/lutris/pga.db", EIO, SourceKind::LutrisDatabase,
       SourceFault::Unreadable},
      {"Lutris database, too large", ".local/share/lutris/pga.db", EFBIG, SourceKind::LutrisDatabase,
       SourceFault::Unreadable},
      {"Steam library list, no permission", ".local/share/Steam/steamapps/libraryfolders.vdf", EACCES,
       SourceKind::SteamLibraries, SourceFault::Unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHome home;
    home.Folder("home/.local/share/Steam/steamapps");
    LutrisDatabaseNaming(home.Home() / ".local/share/lutris/pga.db", home.Home() / "Games/x");
    home.File("home/.local/share/Steam/steamapps/libraryfolders.vdf", "\"libraryfolders\" {}");
    const auto file = home.Home() / c.file;
    home.ops.readFailures[file] = ErrnoCode(c.error);
    const Discovery d = DiscoverHomeGames(home.ops);
    EXPECT_TRUE(HasNoteAt(d, c.source, c.fault, file, c.error)) << Notes(d);
    EXPECT_FALSE(HasNote(d, c.source, SourceFault::Malformed)) << Notes(d);
  }
}

// A real file without read permission, where permission bits apply.
TEST(StoreFileCauses, ALutrisDatabaseWithoutReadPermissionIsUnreadable) {
  if (::geteuid() == 0) GTEST_SKIP() << "running as root, which permission bits do not stop from reading";
  FakeHome home;
  const auto db = home.Home() / ".local/share/lutris/pga.db";
  LutrisDatabaseNaming(db, home.Home() / "Games/x");
  std::filesystem::permissions(db, std::filesystem::perms::none);
  const Discovery d = DiscoverHomeGames(home.ops);
  EXPECT_TRUE(HasNoteAt(d, SourceKind::LutrisDatabase, SourceFault::Unreadable, db, EACCES)) << Notes(d);
}

// A folder's entries with their sizes and times, to see that nothing changed.
std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> Listing(
    const std::filesystem::path& folder) {
  std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    entries[entry.path().filename().string()] = {entry.file_size(), entry.last_write_time()};
  }
  return entries;
}

// A connection as Lutris holds one: WAL mode, no checkpoints of its own.
class Writer {
 public:
  explicit Writer(const std::filesystem::path& db) : db_(db) {
    Exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
         "CREATE TABLE games (id INTEGER PRIMARY KEY, name TEXT, directory TEXT);");
  }

  void Exec(const std::string& sql) { db_.Exec(sql); }
  void Add(const std::filesystem::path& folder) {
    Exec("INSERT INTO games (name, directory) VALUES ('game', '" + folder.string() + "');");
  }

 private:
  testing::TestDatabase db_;
};

// Lutris' database in WAL mode as Lutris leaves it: a game in the database
// file, one committed to the WAL only, and one in a transaction still open.
// Discovery sees the committed two, and leaves the folder as it was.
TEST(LutrisWal, CommittedRowsInTheWalAreReadAndNothingIsLeftBeside) {
  enum class State {
    WriterOpen,      // Lutris is running and holds a transaction open
    WalWithoutShm,   // Lutris ended without its index (a crash): the WAL is left
    ClosedCleanly,   // Lutris closed the database: no -wal, no -shm
  };
  struct Case {
    const char* name;
    State state;
  };
  const Case cases[] = {
      {"a writer holds the database open", State::WriterOpen},
      {"a WAL left without its index", State::WalWithoutShm},
      {"closed cleanly", State::ClosedCleanly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHome home;
    const auto inFile = home.Folder("home/Games/checkpointed");
    const auto inWal = home.Folder("home/Games/in-wal");
    const auto uncommitted = home.Folder("home/Games/uncommitted");
    const auto lutris = home.Folder("home/.local/share/lutris");
    const auto elsewhere = home.Folder("writer");
    const bool inPlace = c.state != State::WalWithoutShm;
    auto writer = std::make_unique<Writer>((inPlace ? lutris : elsewhere) / "pga.db");
    writer->Add(inFile);
    writer->Exec("PRAGMA wal_checkpoint(TRUNCATE);");
    writer->Add(inWal);
    writer->Exec("BEGIN IMMEDIATE;");
    writer->Add(uncommitted);
    if (c.state == State::WalWithoutShm) {
      for (const char* name : {"pga.db", "pga.db-wal"}) {
        std::filesystem::copy_file(elsewhere / name, lutris / name);
      }
      ASSERT_GT(std::filesystem::file_size(lutris / "pga.db-wal"), 0U);
    }
    if (c.state == State::ClosedCleanly) {
      writer->Exec("ROLLBACK;");
      writer.reset();
    }
    const auto before = Listing(lutris);

    const Discovery d = DiscoverHomeGames(home.ops);
    Paths games;
    for (const GameFolder& g : d.games) {
      if (g.source == GameSource::Lutris) games.push_back(g.folder);
    }
    std::sort(games.begin(), games.end());
    EXPECT_EQ(games, (Paths{inFile, inWal})) << Notes(d);
    EXPECT_FALSE(HasNote(d, SourceKind::LutrisDatabase, SourceFault::Malformed)) << Notes(d);
    EXPECT_EQ(Listing(lutris), before) << "nothing created, changed or removed beside the database";
    EXPECT_TRUE(std::filesystem::is_empty(home.ops.scratch)) << "the private copy is removed";
    if (writer) writer->Exec("COMMIT;");  // Lutris' transaction was never in the way
  }
}

#endif

// A store's database while its client holds a write transaction open on it,
// the file locked as SQLite locks it: discovery neither waits for the lock
// nor takes the uncommitted row, and reads the committed one.
TEST(LockedDatabases, AreReadAsCommittedWithoutWaiting) {
  struct Case {
    const char* name;
    Discovery (*discover)(PlaceOps&);
    // Sets the home's variables and gives the database's file.
    std::filesystem::path (*place)(FakeHome&);
    // Writes the database naming `folder`.
    void (*write)(const std::filesystem::path& db, const std::filesystem::path& folder);
    // SQL that names `folder` as a game too.
    std::string (*add)(const std::filesystem::path& folder);
  };
  const Case cases[] = {
#ifndef _WIN32
      {"Flatpak Lutris", DiscoverHomeGames,
       [](FakeHome& h) { return h.Home() / ".var/app/net.lutris.Lutris/data/lutris/pga.db"; },
       [](const std::filesystem::path& db, const std::filesystem::path& folder) {
         LutrisDatabaseFile(db, {folder.string()});
       },
       [](const std::filesystem::path& folder) {
         return "INSERT INTO games (name, directory) VALUES ('new', " + testing::SqlText(folder) + ");";
       }},
      {"itch", DiscoverHomeGames, [](FakeHome& h) { return h.Home() / ".config/itch/db/butler.db"; },
       [](const std::filesystem::path& db, const std::filesystem::path& folder) {
         ItchDatabaseFile(db, {}, {{"", "", folder.string()}});
       },
       [](const std::filesystem::path& folder) {
         return "INSERT INTO caves (id, custom_install_folder) VALUES ('new', " + testing::SqlText(folder) + ");";
       }},
#endif
      {"itch on Windows", DiscoverWindowsGames,
       [](FakeHome& h) {
         h.ops.variables["APPDATA"] = (h.Root() / "Roaming").string();
         return h.Root() / "Roaming" / "itch" / "db" / "butler.db";
       },
       [](const std::filesystem::path& db, const std::filesystem::path& folder) {
         ItchDatabaseFile(db, {}, {{"", "", folder.string()}});
       },
       [](const std::filesystem::path& folder) {
         return "INSERT INTO caves (id, custom_install_folder) VALUES ('new', " + testing::SqlText(folder) + ");";
       }},
      {"Amazon Games", DiscoverWindowsGames,
       [](FakeHome& h) {
         h.ops.variables["LOCALAPPDATA"] = (h.Root() / "Local").string();
         return h.Root() / "Local" / "Amazon Games" / "Data" / "Games" / "Sql" / "GameInstallInfo.sqlite";
       },
       [](const std::filesystem::path& db, const std::filesystem::path& folder) {
         AmazonDatabaseFile(db, {{folder, true}});
       },
       [](const std::filesystem::path& folder) {
         return "INSERT INTO DbSet VALUES ('new', " + testing::SqlText(folder) + ", 1, 'new');";
       }},
  };
  for (const Case& c : cases) {
    for (const char* lock : {"BEGIN IMMEDIATE;", "BEGIN EXCLUSIVE;"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + lock);
      FakeHome home;
      const auto committed = home.Folder("Games/committed");
      const auto uncommitted = home.Folder("Games/uncommitted");
      const auto db = c.place(home);
      c.write(db, committed);
      testing::TestDatabase writer(db);
      writer.Exec("PRAGMA cache_spill=OFF;");  // the uncommitted row stays in the writer's memory
      writer.Exec(lock);
      writer.Exec(c.add(uncommitted));

      auto running = std::async(std::launch::async, [&] { return c.discover(home.ops); });
      if (running.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "discovery waited for the writer's lock";
      }
      writer.Exec("COMMIT;");
      const Discovery d = running.get();
      Paths games;
      for (const GameFolder& g : d.games) games.push_back(g.folder);
      EXPECT_EQ(games, Paths{committed});
      EXPECT_TRUE(std::none_of(d.notes.begin(), d.notes.end(), [&](const SourceNote& n) { return n.where == db; }))
          << "a locked database is read, not skipped";
    }
  }
}


}  // namespace
}  // namespace velkaro
