// Where games are installed on this machine: the game folders that stores and
// launchers record (Steam's libraries, app manifests, non-Steam shortcuts and
// Proton prefixes, GOG's, Ubisoft's and installers' registry keys, Epic's
// manifests, Heroic's, legendary's and Minigalaxy's lists, the databases of
// Lutris, itch and Amazon Games, Bottles' bottles, PlayOnLinux's and Wine
// prefixes, and the Windows stores run in those), and the store folders that
// hold them.
//
// Each source is read only where it exists; one that is missing, unreadable
// or malformed is skipped with a note, never an error. Nothing throws (an
// allocation failure aside). The system is reached through PlaceOps, which
// tests derive from to give a fake home, environment and registry. Any
// thread; one PlaceOps per call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "discovery/exe_search.h"
#include "system/environment.h"
#include "system/scratch_folder.h"

namespace velkaro {

// FolderOps, and what discovery reads besides folders. Defaults are the
// system's; the registry is empty outside Windows.
class PlaceOps : public FolderOps {
 public:
  // The environment variable, as UTF-8; nullopt when unset or empty.
  virtual std::optional<std::string> Variable(const char* name);
  // The whole of a regular file of at most kMaxSourceFileSize bytes, opened
  // without blocking; file_too_large, Errc::NotRegularFile (a folder, FIFO,
  // socket or device: never opened for reading), or the system's error.
  virtual std::error_code ReadText(const std::filesystem::path& file, std::string& text);
  // A regular file opened for reading from its start as ReadText opens it,
  // whatever its size, and sharing it with writers: Errc::NotRegularFile, or
  // the system's error.
  virtual std::error_code OpenText(const std::filesystem::path& file, File& handle);
  // Where discovery may make a private folder of its own: the system's
  // temporary folder, as the environment names it, whether it exists or not.
  virtual std::filesystem::path ScratchParent();
  // Told of the private folders discovery makes (may be null, as by default).
  virtual ScratchWatch* ScratchWatcher();
  // Whether `folder` is on a removable medium (an SD card).
  virtual bool Removable(const std::filesystem::path& folder);
  // A string value as UTF-8 in `text` (REG_SZ as stored, REG_EXPAND_SZ with
  // its %variables% expanded); no_such_file_or_directory when the key or a
  // string value of that name is absent, permission_denied when the key may
  // not be read, or the system's error.
  virtual std::error_code RegistryText(RegistryRoot root, const std::string& key, const std::string& name,
                                       std::string& text);
  // The names of a key's subkeys in `names`; no_such_file_or_directory when
  // the key is absent, permission_denied when it may not be read, or the
  // system's error.
  virtual std::error_code RegistrySubkeys(RegistryRoot root, const std::string& key, std::vector<std::string>& names);
};

inline constexpr std::uint64_t kMaxSourceFileSize = std::uint64_t{16} << 20;

PlaceOps& SystemPlaceOps();

// Who recorded a game folder or keeps a store folder: each store, launcher
// and kind of prefix once.
enum class GameSource {
  Steam,      // an app manifest's installdir in a Steam library
  Gog,        // GOG's registry key (Windows)
  Installer,  // an installer's InstallLocation (Windows)
  Heroic,     // Heroic's lists (GOG, Epic, Amazon and side-loaded games)
  Lutris,     // Lutris' database
  Bottles,    // a Bottles bottle's program folders
  Wine,       // a Wine prefix's program folders

  Legendary,      // legendary's own installed.json
  PlayOnLinux,    // a PlayOnLinux prefix's program folders
  Proton,         // a Proton prefix's program folders (steamapps/compatdata)
  SteamShortcut,  // a non-Steam game's shortcut in Steam
  Minigalaxy,     // a folder under Minigalaxy's install_dir
  Epic,           // an Epic manifest's InstallLocation (Windows)
  Ubisoft,        // Ubisoft Connect's InstallDir (Windows)
  Itch,           // itch's database: a cave's folder
  Amazon,         // Amazon Games' database: an installed game's InstallDirectory (Windows)
};

struct GameFolder {
  std::filesystem::path folder;
  GameSource source = GameSource::Steam;
};

// A folder that holds a store's games, for a file chooser to name it.
struct StorePlace {
  std::filesystem::path folder;
  // Whose games it holds: a library of Steam's, Heroic's, Lutris', Minigalaxy's,
  // itch's or Amazon Games'; Wine's for a Wine prefix's or bottle's drive_c,
  // whichever store made the prefix.
  GameSource store = GameSource::Steam;
  bool removable = false;  // on a removable medium (an SD card); said of Steam's libraries
};

// Which record a note is about: a file or folder of the store (GameSource)
// that keeps it, or the registry.
enum class SourceKind {
  SteamInstall,    // a Steam install folder (or its registry value)
  SteamLibraries,  // steamapps/libraryfolders.vdf
  SteamManifest,   // an appmanifest_*.acf
  SteamGame,       // a game folder that a manifest names
  Registry,        // a registry key (GOG, installers)
  HeroicList,      // a Heroic list: an installed.json, or side-loaded games' library.json
  LutrisDatabase,  // pga.db (native or Flatpak)
  BottlesFolder,   // Bottles' data folder
  WinePrefix,      // ~/.wine or $WINEPREFIX
  RegistryFolder,  // a game folder that a registry value names (`origin`: the key)

  LegendaryList,      // legendary's own installed.json
  PlayOnLinuxFolder,  // ~/.PlayOnLinux/wineprefix
  ProtonPrefixes,     // a Steam library's steamapps/compatdata, or a prefix in it
  SteamShortcuts,     // a Steam install's userdata, or a user's shortcuts.vdf
  MinigalaxyConfig,   // Minigalaxy's config.json, or the install_dir it names
  EpicManifests,      // Epic's Manifests folder, or an .item in it
  ItchDatabase,       // itch's butler.db
  AmazonDatabase,     // Amazon Games' GameInstallInfo.sqlite
  WineRegistry,       // a Wine prefix's system.reg
};

enum class SourceFault {
  Missing,     // not on this machine
  Unreadable,  // exists but could not be read (`error`)
  NotAFile,    // exists but is not a regular file (a folder, FIFO, socket or device); not opened
  Malformed,   // read, but not in the expected form (`line` where known, `detail`)
  ScratchUnwritable,  // the temporary folder (`where`) could not take the private copy that is read (`error`)
  TooBroad,    // a game folder that is a file system's root, a drive or the home; not searched
};

struct SourceNote {
  SourceKind source = SourceKind::SteamInstall;
  SourceFault fault = SourceFault::Missing;
  std::filesystem::path where;
  std::error_code error{};
  int line = 0;
  std::string detail;  // a library's own message (SQLite, JSON), if any
  std::string origin;  // the registry key whose value named `where`, if any
};

struct Discovery {
  std::vector<GameFolder> games;   // existing folders, each once
  std::vector<StorePlace> places;  // existing folders, each once
  std::vector<SourceNote> notes;
};

// Reads every source this platform has: DiscoverWindowsGames on Windows,
// DiscoverHomeGames elsewhere.
Discovery DiscoverGames(PlaceOps& ops = SystemPlaceOps());
// Steam's install from the registry (with its shortcuts), GOG's, Ubisoft's
// and installers' keys, Epic's manifests, itch's database and Heroic's lists
// under %APPDATA%, Amazon Games' database under %LOCALAPPDATA%, and
// legendary's list under %USERPROFILE%.
Discovery DiscoverWindowsGames(PlaceOps& ops);
// Steam (with its shortcuts and Proton prefixes), Heroic, legendary, Lutris
// and itch (native and Flatpak), Minigalaxy, Bottles, PlayOnLinux and Wine
// under $HOME (and the XDG folders); in each Wine prefix, the stores run there.
Discovery DiscoverHomeGames(PlaceOps& ops);

}  // namespace velkaro
