// Steam's non-Steam games: each user's shortcuts.vdf, in binary KeyValues.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ascii_case.h"
#include "discovery/binary_keyvalues.h"
#include "sources.h"
#include "system/text.h"

namespace velkaro {
namespace {

using std::filesystem::path;

// A shortcut's path as Steam writes it: in quotes, maybe with arguments after
// them; the text inside the first pair of quotes, or the whole when unquoted.
std::string Unquoted(std::string_view text) {
  const std::size_t start = text.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  text.remove_prefix(start);
  if (text.front() != '"') {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return std::string(text);
  }
  const std::size_t close = text.find('"', 1);
  return std::string(text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
}

const char* FaultText(BinaryKeyValuesStatus status) {
  switch (status) {
    case BinaryKeyValuesStatus::Read: break;
    case BinaryKeyValuesStatus::Truncated: return "cut off";
    case BinaryKeyValuesStatus::UnknownType: return "a value of unknown type";
    case BinaryKeyValuesStatus::TooDeep: return "nested too deep";
    case BinaryKeyValuesStatus::TooLarge: return "too large";
  }
  return "";
}

// What a shortcut names: its first "exe" and "StartDir" texts.
struct Shortcut {
  std::optional<std::string> exe, start;
};

// The game folder of one shortcut: its program's folder, else its start
// folder, in the platform's own form (one preferred separator between names,
// none at the end); empty if neither is a full path.
path ShortcutFolder(const Shortcut& shortcut) {
  path folder;
  if (shortcut.exe) {
    const path program = PathFromUtf8(Unquoted(*shortcut.exe)).lexically_normal();
    if (program.is_absolute() && program.has_filename()) folder = program.parent_path();
  }
  if (folder.empty() && shortcut.start) {
    const path given = PathFromUtf8(Unquoted(*shortcut.start)).lexically_normal();
    if (given.is_absolute()) folder = given;
  }
  if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  return folder;
}

void ShortcutsFile(Collector& c, const path& file) {
  std::string bytes;
  if (!c.Read(SourceKind::SteamShortcuts, file, bytes)) return;
  // A shortcut that starts a launcher from the home or a root names no game's
  // folder: the Collector refuses those.
  auto take = [&](const Shortcut& shortcut) {
    if (const path folder = ShortcutFolder(shortcut); !folder.empty()) {
      c.Game(folder, GameSource::SteamShortcut, SourceKind::SteamShortcuts);
    }
  };
  // Scanned, not read into a tree: a file of many empty entries would take
  // many times its size. The first top-level entry named "shortcuts" is the
  // list (a map, at depth 1), each map in it a shortcut (at depth 2).
  int depth = 0;
  bool named = false;
  bool listed = false;
  bool inList = false;
  std::optional<Shortcut> shortcut;
  auto top = [&](std::string_view key) {
    const bool first = depth == 0 && !named && SameIgnoringCase(key, "shortcuts");
    if (first) named = true;
    return first;
  };
  BinaryKeyValuesSink sink;
  sink.open = [&](std::string_view key) {
    if (top(key)) listed = inList = true;
    ++depth;
    if (depth == 2 && inList) shortcut.emplace();
  };
  sink.text = [&](std::string_view key, std::string_view text) {
    top(key);
    if (depth != 2 || !shortcut) return;
    if (!shortcut->exe && SameIgnoringCase(key, "exe")) shortcut->exe = std::string(text);
    if (!shortcut->start && SameIgnoringCase(key, "StartDir")) shortcut->start = std::string(text);
  };
  sink.number = [&](std::string_view key, BinaryValueType, std::uint64_t) { top(key); };
  sink.close = [&] {
    if (depth == 2 && shortcut) {
      take(*shortcut);
      shortcut.reset();
    }
    if (depth == 1) inList = false;
    --depth;
  };
  const BinaryKeyValuesScan scan = ScanBinaryKeyValues(bytes, sink);
  // What was read before a fault still counts: each shortcut stands on its own.
  if (scan.status != BinaryKeyValuesStatus::Read) {
    c.Note(SourceKind::SteamShortcuts, SourceFault::Malformed, file, {}, 0,
           std::string(FaultText(scan.status)) + " at byte " + std::to_string(scan.offset));
    if (shortcut) take(*shortcut);
  } else if (!listed) {
    c.Note(SourceKind::SteamShortcuts, SourceFault::Malformed, file, {}, 0, "no shortcuts map");
  }
}

}  // namespace

void SteamShortcuts(Collector& c, const path& root) {
  const path userdata = root / "userdata";
  std::vector<path> users;
  const std::error_code error = c.Ops().List(userdata, [&](const path& name, EntryKind kind) {
    if (kind == EntryKind::Folder) users.push_back(name);
  });
  if (error) {
    c.Note(SourceKind::SteamShortcuts, Collector::FaultOf(error), userdata, error);
    return;
  }
  for (const path& user : users) {
    const path file = userdata / user / "config" / "shortcuts.vdf";
    c.Guarded(SourceKind::SteamShortcuts, file, [&] { ShortcutsFile(c, file); });
  }
}

}  // namespace velkaro
