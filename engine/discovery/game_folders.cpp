// The sources each platform reads, in the order they are read: each store's
// reader is in a file of its own (steam.cpp, heroic.cpp, lutris.cpp, itch.cpp,
// amazon.cpp, store_lists.cpp, wine_prefix.cpp, windows_registry.cpp).
#include "discovery/game_folders.h"

#include "collector.h"
#include "database_sources.h"
#include "sources.h"
#include "system/text.h"

namespace velkaro {
namespace {
using std::filesystem::path;
}  // namespace

Discovery DiscoverWindowsGames(PlaceOps& ops) {
  Collector c(ops);
  SteamFromRegistry(c);
  for (const char* key : {"SOFTWARE\\WOW6432Node\\GOG.com\\Games", "SOFTWARE\\GOG.com\\Games"}) {
    RegistryGames(c, RegistryRoot::LocalMachine64, key, "path", GameSource::Gog);
  }
  for (const RegistryRoot root :
       {RegistryRoot::LocalMachine64, RegistryRoot::LocalMachine32, RegistryRoot::CurrentUser}) {
    RegistryGames(c, root, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", "InstallLocation",
                  GameSource::Installer);
  }
  // Ubisoft Connect is a 32-bit program: its key is in the 32-bit view (WOW6432Node).
  RegistryGames(c, RegistryRoot::LocalMachine32, "SOFTWARE\\Ubisoft\\Launcher\\Installs", "InstallDir",
                GameSource::Ubisoft);
  if (const auto programData = ops.Variable("ProgramData")) {
    EpicManifests(c, PathFromUtf8(*programData) / "Epic" / "EpicGamesLauncher" / "Data" / "Manifests");
  } else {
    c.Note(SourceKind::EpicManifests, SourceFault::Missing, path("%ProgramData%"));
  }
  if (const auto appData = ops.Variable("APPDATA")) {
    ItchDatabase(c, PathFromUtf8(*appData) / "itch" / "db" / "butler.db");
    HeroicLists(c, PathFromUtf8(*appData) / "heroic");
  }
  if (const auto profile = ops.Variable("USERPROFILE")) {
    HeroicList(c, PathFromUtf8(*profile) / ".config" / "legendary" / "installed.json", GameSource::Legendary,
               SourceKind::LegendaryList);
  }
  if (const auto localAppData = ops.Variable("LOCALAPPDATA")) {
    AmazonDatabase(c,
                   PathFromUtf8(*localAppData) / "Amazon Games" / "Data" / "Games" / "Sql" / "GameInstallInfo.sqlite");
  }
  return c.Take();
}

Discovery DiscoverHomeGames(PlaceOps& ops) {
  Collector c(ops);
  const auto home = ops.Variable("HOME");
  if (!home) {
    c.Note(SourceKind::SteamInstall, SourceFault::Missing, path("$HOME"));
    return c.Take();
  }
  const path h = PathFromUtf8(*home);
  const auto dataVar = ops.Variable("XDG_DATA_HOME");
  const auto configVar = ops.Variable("XDG_CONFIG_HOME");
  const path data = dataVar ? PathFromUtf8(*dataVar) : h / ".local" / "share";
  const path config = configVar ? PathFromUtf8(*configVar) : h / ".config";

  // ~/.steam/steam is usually a link to one of the others: last, so that
  // games are named by where they are.
  for (const path& root :
       {data / "Steam", h / ".var" / "app" / "com.valvesoftware.Steam" / ".local" / "share" / "Steam",
        h / "snap" / "steam" / "common" / ".local" / "share" / "Steam", h / ".steam" / "steam"}) {
    SteamInstall(c, root, /*proton=*/true);
  }
  const path heroicFlatpak = h / ".var" / "app" / "com.heroicgameslauncher.hgl" / "config";
  for (const path& base : {config, heroicFlatpak}) HeroicLists(c, base / "heroic");
  HeroicList(c, config / "legendary" / "installed.json", GameSource::Legendary, SourceKind::LegendaryList);
  for (const path& base : {config, h / ".var" / "app" / "io.github.sharkwouter.Minigalaxy" / "config"}) {
    MinigalaxyConfig(c, base / "minigalaxy" / "config.json", h);
  }
  LutrisDatabase(c, data / "lutris" / "pga.db");
  LutrisDatabase(c, h / ".var" / "app" / "net.lutris.Lutris" / "data" / "lutris" / "pga.db");
  ItchDatabase(c, config / "itch" / "db" / "butler.db");
  ItchDatabase(c, h / ".var" / "app" / "io.itch.itch" / "config" / "itch" / "db" / "butler.db");
  for (const path& bottles :
       {data / "bottles" / "bottles", h / ".var" / "app" / "com.usebottles.bottles" / "data" / "bottles" / "bottles"}) {
    PrefixFolder(c, bottles, "", GameSource::Bottles, SourceKind::BottlesFolder);
  }
  PrefixFolder(c, h / ".PlayOnLinux" / "wineprefix", "", GameSource::PlayOnLinux, SourceKind::PlayOnLinuxFolder);
  WinePrefix(c, h / ".wine", GameSource::Wine, SourceKind::WinePrefix);
  if (const auto prefix = ops.Variable("WINEPREFIX")) {
    WinePrefix(c, PathFromUtf8(*prefix), GameSource::Wine, SourceKind::WinePrefix);
  }
  return c.Take();
}

}  // namespace velkaro
