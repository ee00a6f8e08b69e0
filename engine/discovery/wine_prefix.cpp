// Wine prefixes: the folders where Windows installers put games inside one,
// and the records that Windows stores run in it keep there.
#include "discovery/wine_prefix.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "ascii_case.h"
#include "database_sources.h"
#include "sources.h"
#include "system/text.h"

namespace velkaro {
namespace {

using std::filesystem::path;

// A name of this platform's as UTF-8 (a POSIX name's bytes as they are).
std::string NameText(const path& name) {
  const std::u8string text = name.u8string();
  return {text.begin(), text.end()};
}

// Text unescaped as Wine writes it, built from plain bytes and from UTF-16
// units (its \x escapes), so that a surrogate pair written as two escapes
// comes out as one character.
class Unescaped {
 public:
  void Byte(char c) {
    Flush();
    text_ += c;
  }
  void Unit(char16_t unit) { units_ += unit; }
  std::string Take() {
    Flush();
    return std::move(text_);
  }

 private:
  void Flush() {
    if (units_.empty()) return;
    text_ += Utf8FromUtf16(units_);
    units_.clear();
  }
  std::string text_;
  std::u16string units_;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The escaped text from `at` in `line` up to the unescaped `close`, `at` left
// after it: a backslash before any character is that character, but for the C
// escapes (\n, \t, ...), \x with up to four hex digits (a UTF-16 unit) and a
// backslash with up to three octal digits. Nullopt when `close` never comes.
std::optional<std::string> Unescape(std::string_view line, std::size_t& at, char close) {
  Unescaped out;
  while (at < line.size()) {
    const char c = line[at++];
    if (c == close) return out.Take();
    if (c != '\\' || at == line.size()) {
      out.Byte(c);
      continue;
    }
    const char e = line[at++];
    if (e == 'x' && at < line.size() && HexDigit(line[at]) >= 0) {
      unsigned unit = 0;
      for (int n = 0; n < 4 && at < line.size() && HexDigit(line[at]) >= 0; ++n) {
        unit = unit * 16 + static_cast<unsigned>(HexDigit(line[at++]));
      }
      out.Unit(static_cast<char16_t>(unit));
    } else if (e >= '0' && e <= '7') {
      unsigned unit = static_cast<unsigned>(e - '0');
      for (int n = 1; n < 3 && at < line.size() && line[at] >= '0' && line[at] <= '7'; ++n) {
        unit = unit * 8 + static_cast<unsigned>(line[at++] - '0');
      }
      out.Unit(static_cast<char16_t>(unit));
    } else {
      static constexpr std::string_view kLetters = "abtnvfre";
      static constexpr std::string_view kCodes = "\a\b\t\n\v\f\r\x1b";
      const std::size_t found = kLetters.find(e);
      out.Byte(found == std::string_view::npos ? e : kCodes[found]);
    }
  }
  return std::nullopt;
}

// Whether `name` is a direct subkey of `parent`.
bool IsSubkey(std::string_view name, std::string_view parent) {
  return name.size() > parent.size() + 1 && StartsWithIgnoringCase(name, parent) && name[parent.size()] == '\\' &&
         name.find('\\', parent.size() + 1) == std::string_view::npos;
}

}  // namespace

path PrefixPath(FolderOps& ops, const path& prefix, std::string_view windowsPath) {
  const std::string_view t = windowsPath;
  const bool letter = t.size() >= 3 && AsciiLower(t[0]) >= 'a' && AsciiLower(t[0]) <= 'z';
  if (!letter || t[1] != ':' || (t[2] != '\\' && t[2] != '/')) return {};
  const char drive = AsciiLower(t[0]);
  std::vector<std::string_view> names;
  for (std::size_t start = 3; start <= t.size();) {
    const std::size_t end = std::min(t.find_first_of("\\/", start), t.size());
    const std::string_view name = t.substr(start, end - start);
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    start = end + 1;
  }
  path at = drive == 'c' ? prefix / "drive_c" : prefix / "dosdevices" / (std::string(1, drive) + ":");
  bool resolving = true;
  for (const std::string_view name : names) {
    const path exact = at / PathFromUtf8(name);
    EntryInfo info;
    if (resolving && ops.Identify(exact, info)) {
      path match;
      (void)ops.List(at, [&](const path& entry, EntryKind) {
        if (match.empty() && SameIgnoringCase(NameText(entry), name)) match = entry;
      });
      if (!match.empty()) {
        at /= match;
        continue;
      }
      resolving = false;
    }
    at = exact;
  }
  return at;
}

WineRegistryValues ReadWineRegistryValues(std::string_view text, std::string_view key, std::string_view value) {
  WineRegistryValues read;
  const auto fault = [&](int line) {
    if (read.status == WineRegistryStatus::Read) {
      read.status = WineRegistryStatus::Malformed;
      read.line = line;
    }
  };
  // The key's 32-bit view in a 64-bit prefix: Software\X is Software\Wow6432Node\X.
  constexpr std::string_view kSoftware = "Software\\";
  std::string key64(key);
  if (StartsWithIgnoringCase(key, kSoftware)) {
    key64 = std::string(kSoftware) + "Wow6432Node\\" + std::string(key.substr(kSoftware.size()));
  }
  enum class Arch { Unknown, Win32, Win64 } arch = Arch::Unknown;
  bool wanted = false;
  std::string current;
  int number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (number == 1) {
      if (line.substr(0, 23) != "WINE REGISTRY Version 2") {
        read.status = WineRegistryStatus::NotRegistry;
        return read;
      }
      continue;
    }
    if (line.empty()) continue;
    if (line.substr(0, 6) == "#arch=") {
      arch = line == "#arch=win32" ? Arch::Win32 : line == "#arch=win64" ? Arch::Win64 : Arch::Unknown;
    } else if (line.front() == '[') {
      std::size_t at = 1;
      std::optional<std::string> name = Unescape(line, at, ']');
      wanted = false;
      if (!name) {
        fault(number);
        continue;
      }
      wanted = (arch != Arch::Win64 && IsSubkey(*name, key)) || (arch != Arch::Win32 && IsSubkey(*name, key64));
      current = std::move(*name);
    } else if (wanted && line.front() == '"') {
      std::size_t at = 1;
      const std::optional<std::string> name = Unescape(line, at, '"');
      if (!name) {
        fault(number);
        continue;
      }
      if (!SameIgnoringCase(*name, value) || at >= line.size() || line[at] != '=') continue;
      std::string_view data = line.substr(at + 1);
      // A string is written "...", a REG_EXPAND_SZ str(2):"...", and str:"..." by some writers.
      for (const std::string_view type : {"str:", "str(2):"}) {
        if (data.substr(0, type.size()) == type) data.remove_prefix(type.size());
      }
      if (data.empty() || data.front() != '"') continue;  // a value of another type
      std::size_t inner = 1;
      std::optional<std::string> string = Unescape(data, inner, '"');
      if (!string) {
        fault(number);
        continue;
      }
      read.values.push_back({current, std::move(*string)});
    }
  }
  if (number == 0) read.status = WineRegistryStatus::NotRegistry;
  return read;
}

namespace {

// The folders Windows keeps at the top of drive C:, none a game's; the
// program folders are searched on their own.
bool IsWindowsFolder(std::string_view name) {
  for (const std::string_view own : {"windows", "users", "ProgramData", "Documents and Settings", "PerfLogs",
                                     "Recovery", "System Volume Information", "MSOCache", "Config.Msi"}) {
    if (SameIgnoringCase(name, own)) return true;
  }
  return name.empty() || name.front() == '$' || name.front() == '.' || StartsWithIgnoringCase(name, "Program Files");
}

// Ubisoft Connect's installs, as its key in the prefix's registry names them.
void UbisoftInPrefix(Collector& c, const path& prefix, const FolderMap& inPrefix) {
  const path file = prefix / "system.reg";
  std::string text;
  if (!c.Read(SourceKind::WineRegistry, file, text)) return;
  const WineRegistryValues read = ReadWineRegistryValues(text, "Software\\Ubisoft\\Launcher\\Installs", "InstallDir");
  if (read.status != WineRegistryStatus::Read) {
    c.Note(SourceKind::WineRegistry, SourceFault::Malformed, file, {}, read.line,
           read.status == WineRegistryStatus::NotRegistry ? "not a Wine registry file" : "");
  }
  for (const WineRegistryValue& install : read.values) {
    const path folder = inPrefix(install.text);
    if (!folder.empty()) {
      c.Game(folder, GameSource::Ubisoft, SourceKind::RegistryFolder, "HKLM\\" + install.key + " in " + NameText(file));
    }
  }
}

// The stores run in the prefix, each read where its client's folder is.
void PrefixStores(Collector& c, const path& prefix, const path& driveC) {
  const FolderMap inPrefix = [&c, &prefix](const std::string& text) { return PrefixPath(c.Ops(), prefix, text); };
  for (const path& steam :
       {driveC / "Program Files (x86)" / "Steam", driveC / "Program Files" / "Steam", driveC / "Steam"}) {
    if (c.IsFolder(steam)) SteamInstall(c, steam, /*proton=*/false, inPrefix);
  }
  const path epic = driveC / "ProgramData" / "Epic";
  if (c.IsFolder(epic)) EpicManifests(c, epic / "EpicGamesLauncher" / "Data" / "Manifests", inPrefix);
  std::vector<path> users;
  (void)c.Ops().List(driveC / "users", [&](const path& name, EntryKind kind) {
    if (kind == EntryKind::Folder) users.push_back(name);
  });
  std::sort(users.begin(), users.end());
  for (const path& user : users) {
    const path amazon = driveC / "users" / user / "AppData" / "Local" / "Amazon Games";
    if (c.IsFolder(amazon)) {
      AmazonDatabase(c, amazon / "Data" / "Games" / "Sql" / "GameInstallInfo.sqlite", inPrefix);
    }
  }
  // The registry file is large (megabytes in every prefix): read only where Ubisoft Connect is.
  for (const char* programs : {"Program Files (x86)", "Program Files"}) {
    if (c.IsFolder(driveC / programs / "Ubisoft" / "Ubisoft Game Launcher")) {
      UbisoftInPrefix(c, prefix, inPrefix);
      break;
    }
  }
}

}  // namespace

void WinePrefix(Collector& c, const path& prefix, GameSource source, SourceKind kind, bool place) {
  const path driveC = prefix / "drive_c";
  std::error_code error;
  if (!c.IsFolder(driveC, nullptr, &error)) {
    c.Note(kind, Collector::FaultOf(error), prefix, error);
    return;
  }
  if (place) c.Place(driveC, GameSource::Wine);
  // The deepest folders first: a search does not enter again a folder that
  // one from a broader root has met, where it stopped at its depth.
  PrefixStores(c, prefix, driveC);
  for (const path& base : {driveC / "Program Files (x86)", driveC / "Program Files", driveC}) {
    if (c.IsFolder(base / "GOG Galaxy" / "Games")) c.Game(base / "GOG Galaxy" / "Games", source, kind);
  }
  for (const char* folder : {"Program Files", "Program Files (x86)"}) {
    if (c.IsFolder(driveC / folder)) c.Game(driveC / folder, source, kind);
  }
  // Where else an installer was told to put a game: C:\Games, C:\GOG Games, C:\<game>.
  std::vector<path> others;
  (void)c.Ops().List(driveC, [&](const path& name, EntryKind entry) {
    if (entry == EntryKind::Folder && !IsWindowsFolder(NameText(name))) others.push_back(name);
  });
  std::sort(others.begin(), others.end());
  for (const path& name : others) c.Game(driveC / name, source, kind);
}

void PrefixFolder(Collector& c, const path& folder, const char* inside, GameSource source, SourceKind kind,
                  bool place) {
  std::vector<path> names;
  const std::error_code error = c.Ops().List(folder, [&](const path& name, EntryKind entry) {
    if (entry == EntryKind::Folder) names.push_back(name);
  });
  if (error) {
    c.Note(kind, Collector::FaultOf(error), folder, error);
    return;
  }
  for (const path& name : names) {
    WinePrefix(c, *inside != '\0' ? folder / name / inside : folder / name, source, kind, place);
  }
}

}  // namespace velkaro
