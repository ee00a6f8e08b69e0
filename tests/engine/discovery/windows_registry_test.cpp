// The Windows registry's records: GOG's, Ubisoft's, installers' and Steam's
// keys, given by a fake and, on Windows, written to the real registry.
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
using testing::HasPlace;
using testing::ItchDatabaseFile;
using testing::Paths;
using testing::PlantDecoys;
using testing::Quoted;
using testing::Searched;
using testing::SourceCase;
using testing::TestName;

// The registry that Windows stores write, given to discovery by a fake.
std::vector<SourceCase> RegistryCases() {
  // An entry of the fake registry is looked up by root, key and value name. The cases run on every
  // platform, so the paths put into it have the form of the platform the test runs on.
  return {
      {"Steam's install from the registry, and its libraries", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         // Steam writes its path with forward slashes.
         h.ops.registry[{RegistryRoot::CurrentUser, "Software\\Valve\\Steam", "SteamPath"}] =
             (h.Root() / "Steam").generic_string();
         const auto a = h.SteamGame("Steam", "100", "Velkaro");
         // The list names the second library alone. The game in the install's own library is
         // expected too, so that library has to be searched without being listed.
         h.File("Steam/steamapps/libraryfolders.vdf",
                "\"libraryfolders\" { \"1\" { \"path\" " + Quoted(h.Root() / "D/SteamLibrary") + " } }");
         return {a, h.SteamGame("D/SteamLibrary", "200", "Velkaro2", GameEdition::Edition2)};
       },
       [](const FakeHome& h, const Searched& s) {
         // Compared as native text, because paths compare equal on Windows whether they are
         // written with '/' or '\'. As text, the folder must be in the platform's own form
         // although SteamPath was given with forward slashes.
         const auto texts = FolderTexts(s.discovery);
         EXPECT_NE(
             std::find(texts.begin(), texts.end(), (h.Root() / "Steam" / "steamapps" / "common" / "Velkaro").native()),
             texts.end());
       }},
      {"a SteamPath in quotes, ending in separators", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         // With a root of /t the value is "/t/Steam//", its quotes included. Both the quotes and
         // the two separators have to go before steamapps can be found under it.
         h.ops.registry[{RegistryRoot::CurrentUser, "Software\\Valve\\Steam", "SteamPath"}] =
             "\"" + (h.Root() / "Steam").string() + "//\"";
         return {h.SteamGame("Steam", "100", "Velkaro")};
       },
       [](const FakeHome& h, const Searched& s) {
         // The whole list is compared, so the same folder listed a second time under another
         // spelling would fail here.
         EXPECT_EQ(FolderTexts(s.discovery),
                   std::vector{(h.Root() / "Steam" / "steamapps" / "common" / "Velkaro").native()});
       }},
      {"a library whose path is not UTF-8: noted, the install's own library and the next searched",
       DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         h.ops.registry[{RegistryRoot::CurrentUser, "Software\\Valve\\Steam", "SteamPath"}] =
             (h.Root() / "Steam").generic_string();
         // A Latin-1 letter, as a list written by hand in an old editor holds it.
         h.File("Steam/steamapps/libraryfolders.vdf",
                "\"libraryfolders\" { \"1\" { \"path\" \"" + (h.Root() / "D").generic_string() +
                    "/Caf\xE9\" } \"2\" { \"path\" " + Quoted(h.Root() / "E/SteamLibrary") + " } }");
         // Library 1 contributes no exe. Library 2 comes after it in the list, so finding its game
         // shows that the bad entry did not end the reading.
         return {h.SteamGame("Steam", "100", "Velkaro"),
                 h.SteamGame("E/SteamLibrary", "200", "Velkaro2", GameEdition::Edition2)};
       },
       [](const FakeHome& h, const Searched& s) {
         // Named as far as its text allows: U+FFFD for the letter on Windows, the byte elsewhere.
         const std::filesystem::path library = h.Root() / "D" / CafeName();
         // Compared as paths: the list's separators are '/', the test's Windows' own.
         const auto note = std::find_if(s.discovery.notes.begin(), s.discovery.notes.end(),
                                        [&](const SourceNote& n) { return n.where == library / "steamapps"; });
         // An ASSERT, because the checks after it read through the iterator, which must not be the
         // end.
         ASSERT_NE(note, s.discovery.notes.end());
         EXPECT_EQ(note->source, SourceKind::SteamManifest);
         EXPECT_EQ(note->fault, SourceFault::Missing);
       }},
      {"GOG's keys, in both views", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         // The 32-bit view is reached here by spelling out WOW6432Node under the 64-bit root. The
         // next key, without that node, is the 64-bit view, and a game has to come from each of
         // them.
         h.ops.registry[{RegistryRoot::LocalMachine64, "SOFTWARE\\WOW6432Node\\GOG.com\\Games\\1207", "path"}] =
             (h.Root() / "GOG Games/Velkaro").string();
         h.ops.registry[{RegistryRoot::LocalMachine64, "SOFTWARE\\GOG.com\\Games\\1208", "path"}] =
             (h.Root() / "GOG Games/Velkaro 2").string();
         return {h.Exe("GOG Games/Velkaro 2/V2.exe", GameEdition::Edition2), h.Exe("GOG Games/Velkaro/V.exe")};
       },
       [](const FakeHome&, const Searched& s) {
         // No SteamPath was given, so Steam's install is noted as missing; that must not keep
         // GOG's keys from being read.
         EXPECT_TRUE(HasNote(s.discovery, SourceKind::SteamInstall, SourceFault::Missing));
       }},
      {"installers' InstallLocation under HKLM's two views and HKCU", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         h.ops.registry[{RegistryRoot::LocalMachine64, kUninstall + "Velkaro", "InstallLocation"}] =
             "\"" + (h.Root() / "Games/A").string() + "\"";
         // With a root of /t this reads /t/Games//B/, and the check expects /t/Games/B: the
         // doubled separator is folded and the last one dropped.
         h.ops.registry[{RegistryRoot::LocalMachine32, kUninstall + "Velkaro2", "InstallLocation"}] =
             (h.Root() / "Games").string() + "//B/";
         h.ops.registry[{RegistryRoot::CurrentUser, kUninstall + "{1234}", "InstallLocation"}] =
             (h.Root() / "Games/C").string();
         // An entry with a DisplayName and no InstallLocation. It must add no folder, which the
         // comparison with exactly A, B and C shows.
         h.ops.registry[{RegistryRoot::CurrentUser, kUninstall + "NoLocation", "DisplayName"}] = "x";
         return {h.Exe("Games/A/a.exe"), h.Exe("Games/B/b.exe"), h.Exe("Games/C/sub/c.exe")};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_EQ(FolderTexts(s.discovery),
                   (std::vector{(h.Root() / "Games" / "A").native(), (h.Root() / "Games" / "B").native(),
                                (h.Root() / "Games" / "C").native()}));
       }},
      {"an InstallLocation that names the program: its folder is searched", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         const auto exe = h.Exe("Games/E/Velkaro.exe");
         // The value is the path of the exe itself. The second exe beside it is expected too, so
         // the folder must be searched and not just the file that was named.
         h.ops.registry[{RegistryRoot::LocalMachine32, kUninstall + "Velkaro", "InstallLocation"}] = exe.string();
         return {exe, h.Exe("Games/E/Velkaro2.exe", GameEdition::Edition2)};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_EQ(FolderTexts(s.discovery), std::vector{(h.Root() / "Games" / "E").native()});
       }},
      {"install folders that are gone: each noted with the key that named it", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         // Neither folder is created, so there is no exe to find and the notes are what this case
         // is about.
         h.ops.registry[{RegistryRoot::LocalMachine64, kUninstall + "Gone", "InstallLocation"}] =
             (h.Root() / "Games/Gone").string();
         h.ops.registry[{RegistryRoot::LocalMachine32, kUninstall + "Gone2", "InstallLocation"}] =
             (h.Root() / "Games/Gone2").string();
         return {};
       },
       [](const FakeHome& h, const Searched& s) {
         // Both keys are given to the fake with the same kUninstall prefix and differ in their
         // root. The origin has to tell them apart, so the 32-bit root is written out as
         // WOW6432Node.
         const struct {
           const char* folder;
           const char* origin;
         } expected[] = {
             {"Gone", "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gone"},
             {"Gone2", "HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gone2"},
         };
         for (const auto& e : expected) {
           // Looked up by the folder that is gone; the key that named it is in the note's origin.
           const SourceNote* note = NoteAbout(s.discovery, h.Root() / "Games" / e.folder);
           ASSERT_NE(note, nullptr) << e.folder;
           EXPECT_EQ(note->source, SourceKind::RegistryFolder);
           EXPECT_EQ(note->fault, SourceFault::Missing);
           EXPECT_EQ(note->origin, e.origin);
         }
       }},
      {"keys that may not be read: noted as such, the rest searched", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         // The value and the game exist in full, and only the denial below hides them. If the
         // denial were ignored, Steam's exe would turn up as one too many. The Locked key is set
         // up in the same way.
         h.ops.registry[{RegistryRoot::CurrentUser, "Software\\Valve\\Steam", "SteamPath"}] =
             (h.Root() / "Steam").string();
         h.SteamGame("Steam", "100", "Velkaro");
         h.ops.deniedKeys.insert({RegistryRoot::CurrentUser, "Software\\Valve\\Steam"});
         h.ops.registry[{RegistryRoot::CurrentUser, kUninstall + "Locked", "InstallLocation"}] =
             (h.Root() / "Games/Locked").string();
         h.Exe("Games/Locked/Velkaro.exe");
         h.ops.deniedKeys.insert({RegistryRoot::CurrentUser, kUninstall + "Locked"});
         // kUninstall ends in a separator so that a subkey's name can be appended to it. Cutting
         // that last character names the parent key itself, so here the whole 32-bit list is
         // refused and not one entry in it.
         h.ops.deniedKeys.insert({RegistryRoot::LocalMachine32, kUninstall.substr(0, kUninstall.size() - 1)});
         // A sibling of Locked under the same parent: one refused entry must not end the walk over
         // the others.
         h.ops.registry[{RegistryRoot::CurrentUser, kUninstall + "Open", "InstallLocation"}] =
             (h.Root() / "Games/Open").string();
         return {h.Exe("Games/Open/Velkaro.exe")};
       },
       [](const FakeHome&, const Searched& s) {
         // For a refused key the note's place is the key's own name, held as a path, since no
         // folder could be read from it. The keys are a store's key, a single uninstall entry and
         // a whole list of entries.
         for (const char* key :
              {"HKCU\\Software\\Valve\\Steam", "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Locked",
               "HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"}) {
           const SourceNote* note = NoteAbout(s.discovery, PathFromUtf8(key));
           ASSERT_NE(note, nullptr) << key;
           EXPECT_EQ(note->source, SourceKind::Registry) << key;
           EXPECT_EQ(note->fault, SourceFault::Unreadable) << key;
           // The fake's refusal is expected as EACCES. The case on the real registry further down
           // expects Windows' ERROR_ACCESS_DENIED in its place.
           EXPECT_EQ(note->error, ErrnoCode(EACCES)) << key;
         }
         // A key that may not be read does not show that Steam is absent, so the refusal must not
         // be reported as a missing install as well.
         EXPECT_FALSE(HasNote(s.discovery, SourceKind::SteamInstall, SourceFault::Missing));
       }},
      {"itch's database under %APPDATA%", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         h.ops.variables["APPDATA"] = (h.Root() / "AppData" / "Roaming").string();
         const auto located = h.Exe("Games/itch/velkaro/Velkaro.exe");
         const auto custom = h.Exe("D/Velkaro Two/V2.exe", GameEdition::Edition2);
         // This exe is under itch's install location but no cave names its folder, so it must not
         // be found: the location is listed as a place, not searched as a game.
         h.Exe("Games/itch/not-a-cave/Velkaro.exe");
         // The first list holds install locations by id, the second the caves. A cave is either a
         // location's id with a folder name, so "1" and "velkaro" give Games/itch/velkaro, or a
         // full path of its own, as for D/Velkaro Two. The last cave gives Games/itch/gone, which
         // is never created.
         ItchDatabaseFile(h.Root() / "AppData" / "Roaming" / "itch" / "db" / "butler.db",
                          {{"1", h.Root() / "Games" / "itch"}},
                          {{"1", "velkaro", ""}, {"", "", (h.Root() / "D" / "Velkaro Two").string()}, {"1", "gone", ""}});
         return {custom, located};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_TRUE(HasPlace(s.discovery, h.Root() / "Games" / "itch", GameSource::Itch));
         EXPECT_TRUE(HasNoteOn(s.discovery, SourceKind::ItchDatabase, SourceFault::Missing,
                               h.Root() / "Games" / "itch" / "gone"));
       }},
      {"Amazon Games' database under %LOCALAPPDATA%: installed games only", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         h.ops.variables["LOCALAPPDATA"] = (h.Root() / "AppData" / "Local").string();
         const auto installed = h.Exe("Amazon Games/Library/Velkaro/Velkaro.exe");
         // This exe is really on the disk, and its row is marked as not installed. Leaving it out
         // therefore depends on the row, not on a missing file.
         const auto uninstalled = h.Exe("Amazon Games/Library/Velkaro 2/V2.exe", GameEdition::Edition2);
         AmazonDatabaseFile(
             h.Root() / "AppData" / "Local" / "Amazon Games" / "Data" / "Games" / "Sql" / "GameInstallInfo.sqlite",
             // As written by hand: '/' between names (on Windows too), one at the end.
             {{installed.parent_path() / "", true}, {uninstalled.parent_path(), false}, {h.Root() / "Gone", true}});
         return {installed};
       },
       [](const FakeHome& h, const Searched& s) {
         // The row's path ended in a separator, and the expected text has none.
         EXPECT_EQ(FolderTexts(s.discovery), std::vector{(h.Root() / "Amazon Games" / "Library" / "Velkaro").native()})
             << "in the platform's own form";
         EXPECT_TRUE(HasPlace(s.discovery, h.Root() / "Amazon Games" / "Library", GameSource::Amazon));
         EXPECT_TRUE(HasNoteOn(s.discovery, SourceKind::AmazonDatabase, SourceFault::Missing, h.Root() / "Gone"));
         // Neither the uninstalled row nor the folder that is gone may count as a game. The size
         // is also checked before the first game is looked at.
         EXPECT_EQ(s.discovery.games.size(), 1U);
         EXPECT_EQ(s.discovery.games.at(0).source, GameSource::Amazon);
       }},
      {"store databases that are not ones, or not of the schema read", DiscoverWindowsGames,
       [](FakeHome& h) -> Paths {
         h.ops.variables["APPDATA"] = (h.Root() / "Roaming").string();
         h.ops.variables["LOCALAPPDATA"] = (h.Root() / "Local").string();
         // The opening text of an SQLite file with no database behind it.
         h.File("Roaming/itch/db/butler.db", "SQLite format 3");
         // A real database that SQLite can open, but its DbSet table has no column saying whether
         // a game is installed. It must be noted as Malformed, just like the file that is no
         // database.
         testing::TestDatabase(h.Root() / "Local/Amazon Games/Data/Games/Sql/GameInstallInfo.sqlite")
             .Exec("CREATE TABLE DbSet (Id TEXT, InstallDirectory TEXT);");
         return {};
       },
       [](const FakeHome& h, const Searched& s) {
         EXPECT_TRUE(HasNoteOn(s.discovery, SourceKind::ItchDatabase, SourceFault::Malformed,
                               h.Root() / "Roaming" / "itch" / "db" / "butler.db"));
         EXPECT_TRUE(HasNoteOn(s.discovery, SourceKind::AmazonDatabase, SourceFault::Malformed,
                               h.Root() / "Local" / "Amazon Games" / "Data" / "Games" / "Sql" /
                                   "GameInstallInfo.sqlite"));
       }},
  };
}

// Stores that Windows' discovery reads from files or keys, given by a fake registry and environment.
class RegistrySources : public ::testing::TestWithParam<SourceCase> {};

TEST_P(RegistrySources, FindsExactlyThePlantedExes) { testing::ExpectExactlyThePlantedExes(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Registry, RegistrySources, ::testing::ValuesIn(RegistryCases()), testing::CaseName);

#ifdef _WIN32
using testing::RegistryLock;

std::wstring Wide(const std::filesystem::path& p) { return p.wstring(); }

// Registry keys written for one test and deleted afterwards, with what was
// there before left alone; and environment variables set for it.
class RegistryKeys {
 public:
  // Full access is restored before each deletion, because RegDeleteTreeW has to list and query the
  // key, and that is what Deny takes away. The deletion takes the key with everything below it.
  ~RegistryKeys() {
    for (const auto& [root, key] : written_) {
      Restrict(root, key, false);
      ::RegDeleteTreeW(root, key.c_str());
    }
    // A null value removes the variable from the process. An earlier value is not put back, so
    // names passed to Variable should be the test's own.
    for (const std::wstring& name : variables_) ::SetEnvironmentVariableW(name.c_str(), nullptr);
  }
  // Creates `key` (a new leaf) under `root` with a string value; false if it cannot.
  bool Write(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& text,
             DWORD type = REG_SZ) {
    HKEY handle = nullptr;
    // KEY_WOW64_64KEY fixes the 64-bit view whatever the test was built for. A key meant for the
    // 32-bit view therefore has to name WOW6432Node itself, as the GOG and Ubisoft cases do.
    if (::RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY, nullptr, &handle, nullptr) !=
        ERROR_SUCCESS) {
      return false;
    }
    // The size is in bytes and includes the terminating null, as string values require: "Velkaro"
    // is (7 + 1) * 2 = 16 bytes.
    const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    const bool ok = ::RegSetValueExW(handle, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                                     bytes) == ERROR_SUCCESS;
    ::RegCloseKey(handle);
    // Recorded even when setting the value failed, because the key exists by now and the
    // destructor has to delete it.
    written_.emplace_back(root, key);
    return ok;
  }
  // Denies everyone reading `key` (written before), as an administrator's
  // lock-down does; whether the system then refuses to open it for reading.
  bool Deny(HKEY root, const std::wstring& key) {
    // The key must already exist, since Restrict opens it and does not create it.
    if (!Restrict(root, key, true)) return false;
    HKEY handle = nullptr;
    // Setting the access list does not prove that it is enforced, so the key is opened again for
    // reading. Only ERROR_ACCESS_DENIED counts as success; a key that opens, or that fails for
    // another reason, gives false.
    const LONG rc = ::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &handle);
    if (rc == ERROR_SUCCESS) ::RegCloseKey(handle);
    return rc == ERROR_ACCESS_DENIED;
  }
  void Variable(const std::wstring& name, const std::wstring& value) {
    ::SetEnvironmentVariableW(name.c_str(), value.c_str());
    // Remembered so that the destructor removes it. Discovery runs in this same process and so
    // sees the variable.
    variables_.push_back(name);
  }

 private:
  // Sets the key's access list: reading denied to everyone, or everything allowed.
  static bool Restrict(HKEY root, const std::wstring& key, bool deny) {
    HKEY handle = nullptr;
    // Asks for nothing but the right to change the access list. The denial covers querying and
    // enumerating, not WRITE_DAC, so the destructor can still open a denied key here and lift it.
    if (::RegOpenKeyExW(root, key.c_str(), 0, WRITE_DAC | KEY_WOW64_64KEY, &handle) != ERROR_SUCCESS) return false;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    // Room for the list's header and its entries, aligned for ACL because it is used through a
    // pointer to one. With a SID of one sub-authority the two entries take 20 bytes each, so 8 + 2
    // * 20 = 48 bytes are used at most.
    alignas(ACL) BYTE aclBytes[256];
    auto* acl = reinterpret_cast<ACL*>(aclBytes);
    SECURITY_DESCRIPTOR sd;
    // Each call needs the ones before it, and && stops at the first that fails. The denying entry
    // has to come before the allowing one: entries are checked in order, so a leading "allow
    // everything" would grant the read before the denial was reached. The allowing entry is added
    // in both modes, which leaves the other rights in place while reading is denied.
    bool ok =
        ::AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone) != 0 &&
        ::InitializeAcl(acl, sizeof aclBytes, ACL_REVISION) != 0 &&
        (!deny || ::AddAccessDeniedAce(acl, ACL_REVISION, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, everyone) != 0) &&
        ::AddAccessAllowedAce(acl, ACL_REVISION, KEY_ALL_ACCESS, everyone) != 0 &&
        ::InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) != 0 &&
        ::SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE) != 0 &&
        ::RegSetKeySecurity(handle, DACL_SECURITY_INFORMATION, &sd) == ERROR_SUCCESS;
    // Still null when the allocation itself failed. The access list holds its own copy of the SID,
    // so it can be freed here.
    if (everyone != nullptr) ::FreeSid(everyone);
    ::RegCloseKey(handle);
    return ok;
  }

  // The root and key of each successful creation, deleted by the destructor in the order they were
  // written.
  std::vector<std::pair<HKEY, std::wstring>> written_;
  std::vector<std::wstring> variables_;
};

// An entry of the test's own among the installers' entries, written under HKCU by the cases below.
const std::wstring kTestUninstall = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelkaroTestGame";
const std::wstring kSteamKey = L"Software\\Valve\\Steam";

// Keys as Windows, its stores and installers write them, in the system's
// registry (the test prefix's under Wine).
struct WrittenCase {
  // Also the source of the test's name. The two functions below are plain pointers, so the lambdas
  // given for them cannot capture anything; what they need comes in through their parameters.
  const char* name;
  // Writes the keys and plants the games; returns the exes find must report.
  Paths (*plant)(FakeHome&, RegistryKeys&);
  // Further checks of what discovery says.
  void (*check)(const FakeHome&, const Discovery&);
};

// GoogleTest finds this by its name and signature and uses it to print the parameter; otherwise it
// would print the bytes of the struct.
void PrintTo(const WrittenCase& c, std::ostream* os) { *os << c.name; }

// For cases where finding exactly the planted exes says enough; it looks at nothing.
void NoNoteCheck(const FakeHome&, const Discovery&) {}

// How discovery names the game folder that is `folder`; empty when it finds none there.
std::wstring FolderAt(const Discovery& d, const std::filesystem::path& folder) {
  // Matched by what is on the disk, not by spelling, and returned as discovery spelled it. A
  // caller can then compare the text and see a wrong separator or drive letter that a comparison
  // of paths might hide.
  for (const GameFolder& game : d.games) {
    // With an error code a folder that cannot be examined simply does not match, where the other
    // overload would throw.
    std::error_code error;
    if (std::filesystem::equivalent(game.folder, folder, error)) return game.folder.native();
  }
  return {};
}

// `text` with its drive letter in lower case, as Steam writes it.
std::wstring LowerDrive(std::wstring text) {
  // "C:\Games" becomes "c:\Games". Text shorter than two characters, or without a colon in second
  // place, such as a network path, is returned unchanged.
  if (text.size() > 1 && text[1] == L':') text[0] = static_cast<wchar_t>(std::towlower(text[0]));
  return text;
}

std::vector<WrittenCase> WrittenCases() {
  // Unlike the cases on the fake, these write real keys, and discovery is later run with the
  // system's own operations, so the form of each value passes through Windows' registry calls.
  return {
      {"Steam's own form: a lower-case drive and forward slashes",
       [](FakeHome& h, RegistryKeys& keys) -> Paths {
         // With a root of C:\t the value written is c:/t/Steam, while the check expects C:\t\Steam
         // and the folders below it.
         std::wstring steam = LowerDrive(Wide(h.Root() / "Steam"));
         std::replace(steam.begin(), steam.end(), L'\\', L'/');
         // Writing under HKCU is expected to work, so a failure is reported. The HKLM cases
         // further down tolerate one.
         EXPECT_TRUE(keys.Write(HKEY_CURRENT_USER, kSteamKey, L"SteamPath", steam));
         return {h.SteamGame("Steam", "100", "Velkaro")};
       },
       [](const FakeHome& h, const Discovery& d) {
         // Listed as the file system names it, not as Steam wrote it.
         EXPECT_EQ(FolderAt(d, h.Root() / "Steam\\steamapps\\common\\Velkaro"),
                   Wide(h.Root() / "Steam\\steamapps\\common\\Velkaro"));
       }},
      {"a SteamPath in quotes",
       [](FakeHome& h, RegistryKeys& keys) -> Paths {
         EXPECT_TRUE(keys.Write(HKEY_CURRENT_USER, kSteamKey, L"SteamPath", L"\"" + Wide(h.Root() / "Steam") + L"\""));
         return {h.SteamGame("Steam", "100", "Velkaro")};
       },
       NoNoteCheck},
      {"an InstallLocation with doubled, mixed and trailing separators",
       [](FakeHome& h, RegistryKeys& keys) -> Paths {
         // With a root of C:\t this is C:\t\\Installed/\, and the check expects C:\t\Installed.
         EXPECT_TRUE(
             keys.Write(HKEY_CURRENT_USER, kTestUninstall, L"InstallLocation", Wide(h.Root()) + L"\\\\Installed/\\"));
         return {h.Exe("Installed/Velkaro2.exe", GameEdition::Edition2)};
       },
       [](const FakeHome& h, const Discovery& d) {
         EXPECT_EQ(FolderAt(d, h.Root() / "Installed"), Wide(h.Root() / "Installed"));
       }},
      {"an InstallLocation of type REG_EXPAND_SZ",
       [](FakeHome& h, RegistryKeys& keys) -> Paths {
         // A variable of the test's own, in the place of %ProgramFiles%.
         keys.Variable(L"VELKARO_TEST_PROGRAMS", Wide(h.Root() / "Programs"));
         // The registry keeps the text unexpanded, and the type says that it holds a variable. The
         // exe can be found only if the variable is replaced, giving the Programs\Velkaro folder
         // under the root.
         EXPECT_TRUE(keys.Write(HKEY_CURRENT_USER, kTestUninstall, L"InstallLocation",
                                L"%VELKARO_TEST_PROGRAMS%\\Velkaro", REG_EXPAND_SZ));
         return {h.Exe("Programs/Velkaro/Velkaro.exe")};
       },
       NoNoteCheck},
      {"an InstallLocation that names the program",
       [](FakeHome& h, RegistryKeys& keys) -> Paths {
         // Planted first because its full path is the value to write.
         const auto exe = h.Exe("Installed/Velkaro.exe");
         EXPECT_TRUE(keys.Write(HKEY_CURRENT_USER, kTestUninstall, L"InstallLocation", Wide(exe)));
         return {exe};
       },
       NoNoteCheck},
      {"an install folder that is gone",
       [](FakeHome& h, RegistryKeys& keys) -> Paths {
         // The folder is never created, so the result is a note and no exe.
         EXPECT_TRUE(keys.Write(HKEY_CURRENT_USER, kTestUninstall, L"InstallLocation", Wide(h.Root() / "Gone")));
         return {};
       },
       [](const FakeHome& h, const Discovery& d) {
         const SourceNote* note = NoteAbout(d, h.Root() / "Gone");
         ASSERT_NE(note, nullptr);
         EXPECT_EQ(note->source, SourceKind::RegistryFolder);
         EXPECT_EQ(note->fault, SourceFault::Missing);
         EXPECT_EQ(note->origin, "HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelkaroTestGame");
       }},
      {"an installer's key that may not be read",
       [](FakeHome& h, RegistryKeys& keys) -> Paths {
         // Written before Deny, which works on an existing key. The value names a folder that
         // really holds an exe, so if the key were read in spite of the denial, the test would
         // find one exe too many.
         EXPECT_TRUE(keys.Write(HKEY_CURRENT_USER, kTestUninstall, L"InstallLocation", Wide(h.Root() / "Locked")));
         h.Exe("Locked/Velkaro.exe");
         EXPECT_TRUE(keys.Deny(HKEY_CURRENT_USER, kTestUninstall)) << "the system let a denied key be read";
         return {};
       },
       [](const FakeHome&, const Discovery& d) {
         // The note is about the key and not the Locked folder, because the folder's name is in
         // the value that could not be read.
         const SourceNote* note = NoteAbout(
             d, PathFromUtf8("HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelkaroTestGame"));
         ASSERT_NE(note, nullptr);
         EXPECT_EQ(note->source, SourceKind::Registry);
         EXPECT_EQ(note->fault, SourceFault::Unreadable);
         EXPECT_EQ(note->error, Win32Error(ERROR_ACCESS_DENIED));
       }},
      {"GOG's key in HKLM, where the prefix lets a test write there",
       [](FakeHome& h, RegistryKeys& keys) -> Paths {
         const std::wstring gog = L"SOFTWARE\\WOW6432Node\\GOG.com\\Games\\1999999999";
         // Writing to HKLM can be refused. Then no game is planted and none is expected, so the
         // case still passes but checks nothing about GOG.
         if (!keys.Write(HKEY_LOCAL_MACHINE, gog, L"path", Wide(h.Root() / "GOG Games" / "Velkaro"))) return {};
         return {h.Exe("GOG Games/Velkaro/Velkaro.exe")};
       },
       NoNoteCheck},
      {"Ubisoft Connect's key in HKLM's 32-bit view, in its own form",
       [](FakeHome& h, RegistryKeys& keys) -> Paths {
         // Forward slashes and a trailing one, as Ubisoft Connect writes them.
         std::wstring dir = Wide(h.Root() / "Ubisoft" / "games" / "Velkaro") + L"/";
         // Replaced after the trailing slash was added. With a root of C:\t the value is
         // C:/t/Ubisoft/games/Velkaro/.
         std::replace(dir.begin(), dir.end(), L'\\', L'/');
         const std::wstring key = L"SOFTWARE\\WOW6432Node\\Ubisoft\\Launcher\\Installs\\1999999999";
         if (!keys.Write(HKEY_LOCAL_MACHINE, key, L"InstallDir", dir)) return {};
         return {h.Exe("Ubisoft/games/Velkaro/Velkaro.exe")};
       },
       [](const FakeHome& h, const Discovery& d) {
         const std::wstring folder = FolderAt(d, h.Root() / "Ubisoft" / "games" / "Velkaro");
         if (folder.empty()) return;  // the prefix did not let the test write HKLM
         // Compared as text, so the forward slashes and the trailing one must be gone from the
         // name discovery gives.
         EXPECT_EQ(folder, Wide(h.Root() / "Ubisoft" / "games" / "Velkaro"));
       }},
  };
}

class WrittenRegistry : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(WrittenRegistry, FindsExactlyThePlantedExes) {
  const WrittenCase& c = GetParam();
  const RegistryLock lock;  // released after the keys are deleted
  FakeHome h;
  // Declared after the lock and the home, so it is destroyed before both: the keys go first, then
  // the folders they name, and the lock is released last.
  RegistryKeys keys;
  const Paths expected = c.plant(h, keys);
  // Exes that must not be reported; any that was would break the count below.
  PlantDecoys(h);

  // The system's own operations in place of h.ops, so the keys just written are read from the real
  // registry. A game that discovery finds elsewhere on the machine would be counted too, so these
  // cases need a machine or prefix without one.
  const Discovery d = DiscoverGames(SystemPlaceOps());
  ExeSearch search;
  Paths found;
  SearchSink sink;
  sink.found = [&](const Recognition& seen) { found.push_back(seen.file); };
  sink.note = [](const SearchNote&) {};
  for (const GameFolder& game : d.games) search.Search(game.folder, sink);
  // Equal sizes, with each expected file found exactly once, leave no room for an extra exe or for
  // one reported twice.
  EXPECT_EQ(found.size(), expected.size());
  for (const auto& file : expected) {
    // Compared as files on the disk, because a found path may be spelled differently from the
    // planted one.
    EXPECT_EQ(std::count_if(found.begin(), found.end(),
                            [&](const std::filesystem::path& f) { return std::filesystem::equivalent(f, file); }),
              1)
        << file;
  }
  // Run while the home still exists, since FolderAt needs the folders on the disk to match them.
  c.check(h, d);
}

// GoogleTest takes no spaces or punctuation in a parameter's name, and the case names are
// sentences, so they go through TestName.
std::string WrittenName(const ::testing::TestParamInfo<WrittenCase>& info) { return TestName(info.param.name); }

// Listing the cases touches no key; the registry is written when a test calls its plant function,
// under the lock.
INSTANTIATE_TEST_SUITE_P(WindowsRegistry, WrittenRegistry, ::testing::ValuesIn(WrittenCases()), WrittenName);
#endif

}  // namespace
}  // namespace velkaro
