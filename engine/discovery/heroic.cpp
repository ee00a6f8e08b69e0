// Heroic's lists (its GOG, Epic and Amazon games, and side-loaded ones) and
// legendary's own list, each read by store_lists.cpp's JSON reader.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "sources.h"

namespace velkaro {
namespace {

using std::filesystem::path;

// Heroic's and legendary's installed.json; the folders that hold Heroic's games are its store places.
void ReadHeroicList(Collector& c, const path& file, GameSource source, SourceKind kind) {
  const auto read = ReadJson(c, kind, file);
  if (!read) return;
  const nlohmann::json& doc = *read;
  if (!doc.is_object()) {
    c.Note(kind, SourceFault::Malformed, file);
    return;
  }
  // GOG's list: {"installed": [{..., "install_path": ...}]}; Epic's: {"<app>": {..., "install_path": ...}}.
  auto take = [&](const nlohmann::json& game) {
    const auto text = JsonText(game, "install_path");
    if (!text) return;
    const auto folder = JsonPath(c, kind, file, *text);
    if (folder && c.Game(*folder, source, kind) && source == GameSource::Heroic) {
      c.Place(folder->parent_path(), GameSource::Heroic);
    }
  };
  if (const auto installed = doc.find("installed"); installed != doc.end() && installed->is_array()) {
    for (const auto& game : *installed) take(game);
  } else {
    for (const auto& game : doc) take(game);
  }
}

// Heroic's Amazon list (nile's installed.json: an array of objects with
// "path"; `null` when none is installed).
void ReadNileList(Collector& c, const path& file) {
  const auto doc = ReadJson(c, SourceKind::HeroicList, file);
  if (!doc) return;
  // nile writes `null` until a first game is installed.
  if (doc->is_null()) return;
  if (!doc->is_array()) {
    c.Note(SourceKind::HeroicList, SourceFault::Malformed, file);
    return;
  }
  for (const auto& game : *doc) {
    const auto text = JsonText(game, "path");
    if (!text) continue;
    const auto p = JsonPath(c, SourceKind::HeroicList, file, *text);
    if (!p) continue;
    if (c.Game(*p, GameSource::Heroic, SourceKind::HeroicList)) c.Place(p->parent_path(), GameSource::Heroic);
  }
}

// Heroic's side-loaded games (library.json: "games", each with a full path
// in "folder_name", or else the folder of "install"/"executable").
void ReadSideloadList(Collector& c, const path& file) {
  const auto doc = ReadJson(c, SourceKind::HeroicList, file);
  if (!doc) return;
  const auto games = doc->is_object() ? doc->find("games") : doc->end();
  if (!doc->is_object() || games == doc->end() || !games->is_array()) {
    c.Note(SourceKind::HeroicList, SourceFault::Malformed, file);
    return;
  }
  for (const auto& game : *games) {
    // A folder_name that is not a full path says nothing of where the game is.
    const auto name = JsonText(game, "folder_name");
    if (const auto folder = name ? JsonPath(c, SourceKind::HeroicList, file, *name) : std::nullopt;
        folder && folder->is_absolute()) {
      c.Game(*folder, GameSource::Heroic, SourceKind::HeroicList);
    } else if (const auto install = game.is_object() ? game.find("install") : game.end(); install != game.end()) {
      const auto text = JsonText(*install, "executable");
      if (const auto exe = text ? JsonPath(c, SourceKind::HeroicList, file, *text) : std::nullopt) {
        c.Game(exe->parent_path(), GameSource::Heroic, SourceKind::HeroicList);
      }
    }
  }
}

void NileList(Collector& c, const path& file) {
  c.Guarded(SourceKind::HeroicList, file, [&] { ReadNileList(c, file); });
}

void SideloadList(Collector& c, const path& file) {
  c.Guarded(SourceKind::HeroicList, file, [&] { ReadSideloadList(c, file); });
}

}  // namespace

void HeroicList(Collector& c, const path& file, GameSource source, SourceKind kind) {
  c.Guarded(kind, file, [&] { ReadHeroicList(c, file, source, kind); });
}

// Heroic's lists under its config folder `heroic`, the same on every platform.
void HeroicLists(Collector& c, const path& heroic) {
  HeroicList(c, heroic / "gog_store" / "installed.json", GameSource::Heroic, SourceKind::HeroicList);
  HeroicList(c, heroic / "legendaryConfig" / "legendary" / "installed.json", GameSource::Heroic,
             SourceKind::HeroicList);
  NileList(c, heroic / "nile_config" / "nile" / "installed.json");
  SideloadList(c, heroic / "sideload_apps" / "library.json");
}

}  // namespace velkaro
