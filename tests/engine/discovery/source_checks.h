// What the discovery tests check of a Discovery, shared by the tests of each
// store's reader: its notes, its folders as printed, and the names and files
// the cases plant.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "discovery/game_folders.h"
#include "support/binary_vdf.h"

namespace velkaro {

inline bool HasNote(const Discovery& d, SourceKind source, SourceFault fault, int line = -1) {
  return std::any_of(d.notes.begin(), d.notes.end(), [&](const SourceNote& n) {
    return n.source == source && n.fault == fault && (line < 0 || n.line == line);
  });
}

// Whether a note of that source and fault is about `where`.
inline bool HasNoteOn(const Discovery& d, SourceKind source, SourceFault fault, const std::filesystem::path& where) {
  return std::any_of(d.notes.begin(), d.notes.end(), [&](const SourceNote& n) {
    return n.source == source && n.fault == fault && n.where == where;
  });
}

// A shortcuts.vdf holding one shortcut per entry, each given as its entries' bytes.
inline std::string ShortcutsVdf(const std::vector<std::string>& shortcuts) {
  std::string bytes = testing::VdfMap("shortcuts");
  for (std::size_t i = 0; i < shortcuts.size(); ++i) {
    bytes += testing::VdfMap(std::to_string(i)) + testing::VdfInt("appid", -1000 - static_cast<int>(i)) + shortcuts[i] +
             testing::kVdfEnd;
  }
  return bytes + testing::kVdfEnd + testing::kVdfEnd;
}

inline const std::string kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The game folders as find prints them: the text itself, not path equality,
// which overlooks doubled and mixed separators.
inline std::vector<std::filesystem::path::string_type> FolderTexts(const Discovery& d) {
  std::vector<std::filesystem::path::string_type> texts;
  for (const GameFolder& game : d.games) texts.push_back(game.folder.native());
  std::sort(texts.begin(), texts.end());
  return texts;
}

// The note about `where` (a folder, or a key as regedit names it), if any.
inline const SourceNote* NoteAbout(const Discovery& d, const std::filesystem::path& where) {
  const auto found = std::find_if(d.notes.begin(), d.notes.end(),
                                  [&](const SourceNote& n) { return n.where.native() == where.native(); });
  return found == d.notes.end() ? nullptr : &*found;
}

// "Caf\xE9", a name that is not UTF-8, as a path made from it names it.
inline std::filesystem::path CafeName() {
#ifdef _WIN32
  return L"Caf\uFFFD";
#else
  return "Caf\xE9";
#endif
}

}  // namespace velkaro
