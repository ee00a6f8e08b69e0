// A home folder made up by a test: files with a recognised stretch planted
// where stores keep games, store records (text and SQLite) that name them,
// and a PlaceOps that shows discovery this home, its environment, a registry
// and folders that cannot be read.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "discovery/game_folders.h"
#include "model/patch_table.h"
#include "support/temp_dir.h"

namespace velkaro::testing {

class FakePlaceOps : public PlaceOps {
 public:
  std::map<std::string, std::string> variables;
  std::filesystem::path removableRoot;       // folders below it are on an SD card
  std::set<std::filesystem::path> unreadable;  // List fails with EACCES
  std::map<std::filesystem::path, std::error_code> readFailures;  // ReadText and OpenText fail with the code
  std::filesystem::path scratch;                      // ScratchParent, when set
  ScratchWatch* watch = nullptr;                      // ScratchWatcher
  std::map<std::tuple<RegistryRoot, std::string, std::string>, std::string> registry;  // (root, key, name) -> text
  std::set<std::pair<RegistryRoot, std::string>> deniedKeys;  // keys that exist but may not be read (EACCES)

  std::optional<std::string> Variable(const char* name) override {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  }
  bool Removable(const std::filesystem::path& folder) override {
    if (removableRoot.empty()) return false;
    const auto rel = folder.lexically_relative(removableRoot);
    return !rel.empty() && *rel.begin() != "..";
  }
  std::error_code ReadText(const std::filesystem::path& file, std::string& text) override {
    const auto found = readFailures.find(file);
    if (found != readFailures.end()) return found->second;
    return PlaceOps::ReadText(file, text);
  }
  std::error_code OpenText(const std::filesystem::path& file, File& handle) override {
    const auto found = readFailures.find(file);
    if (found != readFailures.end()) return found->second;
    return PlaceOps::OpenText(file, handle);
  }
  std::filesystem::path ScratchParent() override { return scratch.empty() ? PlaceOps::ScratchParent() : scratch; }
  ScratchWatch* ScratchWatcher() override { return watch; }
  std::error_code List(const std::filesystem::path& folder,
                       const std::function<void(const std::filesystem::path&, EntryKind)>& each) noexcept override {
    if (unreadable.count(folder) != 0) return std::make_error_code(std::errc::permission_denied);
    return PlaceOps::List(folder, each);
  }
  std::error_code RegistryText(RegistryRoot root, const std::string& key, const std::string& name,
                               std::string& text) override {
    if (deniedKeys.count({root, key}) != 0) return std::make_error_code(std::errc::permission_denied);
    const auto found = registry.find({root, key, name});
    if (found == registry.end()) return std::make_error_code(std::errc::no_such_file_or_directory);
    text = found->second;
    return {};
  }
  std::error_code RegistrySubkeys(RegistryRoot root, const std::string& key,
                                  std::vector<std::string>& subkeys) override {
    if (deniedKeys.count({root, key}) != 0) return std::make_error_code(std::errc::permission_denied);
    std::set<std::string> names;
    bool exists = false;
    const std::string head = key + "\\";
    for (const auto& [where, text] : registry) {
      const auto& [r, k, n] = where;
      if (r != root || k.compare(0, head.size(), head) != 0) continue;
      exists = true;
      const std::string rest = k.substr(head.size());
      names.insert(rest.substr(0, rest.find('\\')));
    }
    subkeys.assign(names.begin(), names.end());
    return exists ? std::error_code() : std::make_error_code(std::errc::no_such_file_or_directory);
  }
};

class FakeHome {
 public:
  FakeHome() {
    ops.variables["HOME"] = Home().string();
    ops.scratch = Folder("scratch");
  }

  // The temporary folder; the home is its "home" folder, beside other "drives".
  const std::filesystem::path& Root() const { return dir_.Path(); }
  std::filesystem::path Home() const { return dir_.Path() / "home"; }

  // A small executable with the edition's signature at `rel` under Root().
  std::filesystem::path Exe(const std::string& rel, GameEdition edition = GameEdition::Edition1) const {
    Bytes bytes(512, 0x90);
    const ByteString stretch = BuildStretch(edition, kOriginalSize);
    std::copy(stretch.begin(), stretch.end(), bytes.begin() + 100);
    return File(rel, std::string(bytes.begin(), bytes.end()));
  }
  std::filesystem::path File(const std::string& rel, const std::string& text) const {
    const auto file = Root() / rel;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }
  std::filesystem::path Folder(const std::string& rel) const {
    std::filesystem::create_directories(Root() / rel);
    return Root() / rel;
  }
  void Link(const std::string& rel, const std::filesystem::path& target) const {
    std::filesystem::create_directories((Root() / rel).parent_path());
    std::filesystem::create_directory_symlink(target, Root() / rel);
  }

  // A Steam library at `rel` holding the game folder "common/<dir>" that its
  // manifest names, with a planted exe; returns the exe.
  std::filesystem::path SteamGame(const std::string& rel, const std::string& app, const std::string& dir,
                                  GameEdition edition = GameEdition::Edition1) const {
    File(rel + "/steamapps/appmanifest_" + app + ".acf",
         "\"AppState\"\n{\n\t\"appid\"\t\t\"" + app + "\"\n\t\"installdir\"\t\t\"" + dir + "\"\n}\n");
    return Exe(rel + "/steamapps/common/" + dir + "/" + dir + ".exe", edition);
  }

  FakePlaceOps ops;

 private:
  TempDir dir_;
};

}  // namespace velkaro::testing
