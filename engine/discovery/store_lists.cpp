// The JSON lists of Heroic's Amazon and side-loaded games, Minigalaxy's
// config and Epic's manifests.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "sources.h"
#include "system/text.h"

namespace velkaro {
namespace {

using std::filesystem::path;

// `file` read and parsed; nullopt (with a note) when it cannot be read or is not JSON.
std::optional<nlohmann::json> ReadJson(Collector& c, SourceKind kind, const path& file) {
  std::string text;
  if (!c.Read(kind, file, text)) return std::nullopt;
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) {
    c.Note(kind, SourceFault::Malformed, file);
    return std::nullopt;
  }
  return doc;
}

// The non-empty string `object[name]`, if there is one.
std::optional<std::string> TextOf(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  return found->get<std::string>();
}

// Whether `name` ends in ".item", in any case (in the platform's own characters).
bool IsItemName(const path& name) {
  static constexpr char kItem[] = ".item";
  const auto& text = name.native();
  if (text.size() <= 5) return false;
  for (std::size_t i = 0; i < 5; ++i) {
    auto ch = text[text.size() - 5 + i];
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<decltype(ch)>(ch - 'A' + 'a');
    if (ch != static_cast<decltype(ch)>(kItem[i])) return false;
  }
  return true;
}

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
    const auto folder = TextOf(game, "path");
    if (!folder) continue;
    const path p = PathFromUtf8(*folder);
    if (c.Game(p, GameSource::Heroic, SourceKind::HeroicList)) c.Place(p.parent_path(), PlaceKind::HeroicGames);
  }
}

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
    if (const auto folder = TextOf(game, "folder_name"); folder && PathFromUtf8(*folder).is_absolute()) {
      c.Game(PathFromUtf8(*folder), GameSource::Heroic, SourceKind::HeroicList);
    } else if (const auto install = game.is_object() ? game.find("install") : game.end(); install != game.end()) {
      if (const auto exe = TextOf(*install, "executable")) {
        c.Game(PathFromUtf8(*exe).parent_path(), GameSource::Heroic, SourceKind::HeroicList);
      }
    }
  }
}

void ReadMinigalaxyConfig(Collector& c, const path& file, const path& home) {
  const auto doc = ReadJson(c, SourceKind::MinigalaxyConfig, file);
  if (!doc) return;
  if (!doc->is_object()) {
    c.Note(SourceKind::MinigalaxyConfig, SourceFault::Malformed, file);
    return;
  }
  path installDir = home / "GOG Games";
  if (const auto found = doc->find("install_dir"); found != doc->end() && !found->is_null()) {
    if (!found->is_string()) {
      c.Note(SourceKind::MinigalaxyConfig, SourceFault::Malformed, file, {}, 0, "install_dir is not text");
      return;
    }
    if (!found->get_ref<const std::string&>().empty()) installDir = PathFromUtf8(found->get<std::string>());
  }
  std::vector<path> names;
  const std::error_code error = c.Ops().List(installDir, [&](const path& name, EntryKind kind) {
    if (kind == EntryKind::Folder) names.push_back(name);
  });
  if (error) {
    c.Note(SourceKind::MinigalaxyConfig, Collector::FaultOf(error), installDir, error);
    return;
  }
  c.Place(installDir, PlaceKind::MinigalaxyGames);
  for (const path& name : names) c.Game(installDir / name, GameSource::Minigalaxy, SourceKind::MinigalaxyConfig);
}

}  // namespace

void NileList(Collector& c, const path& file) {
  c.Guarded(SourceKind::HeroicList, file, [&] { ReadNileList(c, file); });
}

void SideloadList(Collector& c, const path& file) {
  c.Guarded(SourceKind::HeroicList, file, [&] { ReadSideloadList(c, file); });
}

void MinigalaxyConfig(Collector& c, const path& file, const path& home) {
  c.Guarded(SourceKind::MinigalaxyConfig, file, [&] { ReadMinigalaxyConfig(c, file, home); });
}

void EpicManifests(Collector& c, const path& folder) {
  std::vector<path> items;
  // Whatever kind the entry is: one that is not a file is said so when read.
  const std::error_code error = c.Ops().List(folder, [&](const path& name, EntryKind) {
    if (IsItemName(name)) items.push_back(name);
  });
  if (error) {
    c.Note(SourceKind::EpicManifests, Collector::FaultOf(error), folder, error);
    return;
  }
  for (const path& name : items) {
    const path item = folder / name;
    c.Guarded(SourceKind::EpicManifests, item, [&] {
      const auto doc = ReadJson(c, SourceKind::EpicManifests, item);
      if (!doc) return;
      const auto location = TextOf(*doc, "InstallLocation");
      if (!location) {
        c.Note(SourceKind::EpicManifests, SourceFault::Malformed, item, {}, 0, "no InstallLocation");
        return;
      }
      c.Game(PathFromUtf8(*location), GameSource::Epic, SourceKind::EpicManifests);
    });
  }
}

}  // namespace velkaro
