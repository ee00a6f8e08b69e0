// The one reader of the stores' JSON lists (ReadJson, JsonPath, JsonText),
// and the lists of Minigalaxy's config and Epic's manifests.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ascii_case.h"
#include "sources.h"
#include "system/text.h"

namespace velkaro {
namespace {

using std::filesystem::path;

// A character of `text` that no escape of a file's name stands for.
constexpr char kMark = '\0';

int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// The four hex digits at `at` in `text`, if there are.
std::optional<unsigned> HexAt(std::string_view text, std::size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value;
}

// JSON text with each lone UTF-16 surrogate escape, which the JSON parser
// refuses, made a mark that it takes: Python's clients (legendary,
// Minigalaxy, nile) write a byte of a name that is not UTF-8 as \udc80 to
// \udcff. In the parsed strings, kMark and two hex digits stand for that
// byte, "00" for a surrogate that is no byte and for a NUL itself.
std::string MarkLoneSurrogates(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (!inString || ch != '\\' || i + 1 >= text.size()) {
      if (ch == '"') inString = !inString;
      out += ch;
      continue;
    }
    const auto unit = text[i + 1] == 'u' ? HexAt(text, i + 2) : std::nullopt;
    if (!unit) {
      out.append(text.substr(i, 2));  // another escape, kept as it is
      ++i;
      continue;
    }
    const bool high = *unit >= 0xD800 && *unit <= 0xDBFF;
    const auto next = text.substr(i + 6, 2) == "\\u" ? HexAt(text, i + 8) : std::nullopt;
    if (high && next && *next >= 0xDC00 && *next <= 0xDFFF) {
      out.append(text.substr(i, 12));  // a pair: one character
      i += 11;
      continue;
    }
    if (*unit == 0 || (*unit >= 0xD800 && *unit <= 0xDFFF)) {
      static constexpr char kHex[] = "0123456789abcdef";
      const unsigned byte = *unit >= 0xDC80 && *unit <= 0xDCFF ? *unit & 0xFF : 0;
      out += "\\u0000";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out.append(text.substr(i, 6));
    }
    i += 5;
  }
  return out;
}

// What a reader of the lists may take of a value: kept as it is parsed, the
// rest passed over, so that a list of many entries nobody reads takes no
// more memory than its text.
enum class Role {
  Dropped,  // nothing, nor of what it holds
  Top,      // the document's object: games keyed by name, the lists, the config's values
  Items,    // an array of entries (the document's, "installed", "games"), kept even when empty
  Entry,    // a game's object
  Install,  // an entry's "install"
  Bare,     // kept for its type alone, what it holds dropped
};

struct Want {
  bool text = false;             // a string
  bool scalar = false;           // any value that is no object or array
  Role object = Role::Dropped;   // an object, read as this
  Role array = Role::Dropped;    // an array, read as this (always kept)
  bool always = false;           // the object kept when nothing in it is
};

// The document itself is kept, whatever it is.
constexpr Want kDocument{true, true, Role::Top, Role::Items, true};

// What the readers take of a member `key` of an object read as `role`, or
// (with no key) of an element of an array read as `role`: exactly what
// store_lists.cpp and heroic.cpp look at.
Want WantOf(Role role, std::string_view key) {
  switch (role) {
    case Role::Top:
      if (key == "installed" || key == "games") return {false, false, Role::Entry, Role::Items, false};
      // Minigalaxy tells a missing install_dir from one of another type.
      if (key == "install_dir") return {true, true, Role::Entry, Role::Bare, true};
      if (key == "InstallLocation") return {true, false, Role::Entry, Role::Dropped, false};
      return {false, false, Role::Entry, Role::Dropped, false};
    case Role::Items: return {false, false, Role::Entry, Role::Dropped, false};
    case Role::Entry:
      if (key == "install_path" || key == "path" || key == "folder_name") return {true};
      if (key == "install") return {false, false, Role::Install, Role::Dropped, false};
      return {};
    case Role::Install:
      if (key == "executable") return {true};
      return {};
    case Role::Dropped:
    case Role::Bare: return {};
  }
  return {};
}

// A kept value being read: an object or array.
struct KeptFrame {
  Role role;
  bool always;
  nlohmann::json value;
  std::string key;  // in an object: the member being read
  Want next;        // in an object: what is taken of that member
};

// Builds what the readers take of a document from the parser's events into
// `document`, the kept values being read in `frames` (the innermost last);
// any depth of what is dropped is only counted. Both are its caller's: a
// json's destructor may allocate, which none of the builder's may.
class ListBuilder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  using json = nlohmann::json;

  ListBuilder(std::vector<KeptFrame>& frames, json& document) : frames_(frames), document_(document) {}

  bool null() override { return Scalar(json(nullptr), false); }
  bool boolean(bool value) override { return Scalar(json(value), false); }
  bool number_integer(number_integer_t value) override { return Scalar(json(value), false); }
  bool number_unsigned(number_unsigned_t value) override { return Scalar(json(value), false); }
  bool number_float(number_float_t value, const string_t&) override { return Scalar(json(value), false); }
  bool string(string_t& value) override { return Scalar(json(std::move(value)), true); }
  bool binary(binary_t&) override { return Scalar(json(nullptr), false); }  // not in JSON text

  bool start_object(std::size_t) override { return Start(Here().object, json::object()); }
  bool start_array(std::size_t) override {
    const Role role = Here().array;
    return Start(role, json::array());
  }
  bool end_object() override { return End(); }
  bool end_array() override { return End(); }

  bool key(string_t& name) override {
    if (skipped_ != 0) return true;
    Frame& frame = frames_.back();
    // A key given again stands for its last value alone, kept or not.
    frame.value.erase(name);
    frame.next = WantOf(frame.role, name);
    if (frame.next.text || frame.next.scalar || frame.next.object != Role::Dropped ||
        frame.next.array != Role::Dropped) {
      frame.key = std::move(name);
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  using Frame = KeptFrame;

  // What is taken of the value that begins now.
  Want Here() const {
    if (frames_.empty()) return kDocument;
    const Frame& frame = frames_.back();
    return frame.value.is_object() ? frame.next : WantOf(frame.role, {});
  }

  bool Scalar(json value, bool isText) {
    if (skipped_ != 0) return true;
    const Want want = Here();
    if (want.scalar || (isText && want.text)) Put(std::move(value));
    return true;
  }

  bool Start(Role role, json value) {
    if (skipped_ != 0 || role == Role::Dropped) {
      ++skipped_;
      return true;
    }
    const bool always = value.is_array() || Here().always;
    frames_.push_back({role, always, std::move(value), {}, {}});
    return true;
  }

  bool End() {
    if (skipped_ != 0) {
      --skipped_;
      return true;
    }
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (frame.always || !frame.value.empty()) Put(std::move(frame.value));
    return true;
  }

  void Put(json value) {
    if (frames_.empty()) {
      document_ = std::move(value);
    } else if (Frame& frame = frames_.back(); frame.value.is_object()) {
      frame.value[frame.key] = std::move(value);
    } else {
      frame.value.push_back(std::move(value));
    }
  }

  std::vector<Frame>& frames_;
  json& document_;
  std::size_t skipped_ = 0;  // how deep in a dropped value the parser is
};

}  // namespace

std::optional<nlohmann::json> ReadJson(Collector& c, SourceKind kind, const path& file) {
  std::string marked;
  {
    std::string text;
    if (!c.Read(kind, file, text)) return std::nullopt;
    marked = MarkLoneSurrogates(text);
  }
  std::vector<KeptFrame> frames;
  nlohmann::json document;
  ListBuilder builder(frames, document);
  if (!nlohmann::json::sax_parse(marked, &builder)) {
    c.Note(kind, SourceFault::Malformed, file);
    return std::nullopt;
  }
  return document;
}

std::optional<path> JsonPath(Collector& c, SourceKind kind, const path& file, const std::string& name) {
  if (name.find(kMark) == std::string::npos) return PathFromUtf8(name);
  std::string bytes;
  bool named = true;
  for (std::size_t i = 0; i < name.size() && named; ++i) {
    if (name[i] != kMark) {
      bytes += name[i];
      continue;
    }
    const int high = i + 2 < name.size() ? HexDigit(name[i + 1]) : -1;
    const int low = i + 2 < name.size() ? HexDigit(name[i + 2]) : -1;
    named = high > 0 || (high == 0 && low > 0);
    if (named) bytes += static_cast<char>(high * 16 + low);
    i += 2;
  }
#ifdef _WIN32
  named = false;  // Windows' names are UTF-16 text: no bytes
#endif
  if (!named) {
    c.Note(kind, SourceFault::Malformed, file, {}, 0, "a name that no file here can have; that entry");
    return std::nullopt;
  }
  return PathFromUtf8(bytes);
}

std::optional<std::string> JsonText(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  return found->get<std::string>();
}


namespace {

// Whether `name` is an .item file's: a name before the ending, in any case.
bool IsItemName(const path& name) { return name.native().size() > 5 && NameEndsWithIgnoringCase(name, ".item"); }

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
    if (const std::string& text = found->get_ref<const std::string&>(); !text.empty()) {
      const auto named = JsonPath(c, SourceKind::MinigalaxyConfig, file, text);
      if (!named) return;
      installDir = *named;
    }
  }
  std::vector<path> names;
  const std::error_code error = c.Ops().List(installDir, [&](const path& name, EntryKind kind) {
    if (kind == EntryKind::Folder) names.push_back(name);
  });
  if (error) {
    c.Note(SourceKind::MinigalaxyConfig, Collector::FaultOf(error), installDir, error);
    return;
  }
  c.Place(installDir, GameSource::Minigalaxy);
  for (const path& name : names) c.Game(installDir / name, GameSource::Minigalaxy, SourceKind::MinigalaxyConfig);
}

}  // namespace

void MinigalaxyConfig(Collector& c, const path& file, const path& home) {
  c.Guarded(SourceKind::MinigalaxyConfig, file, [&] { ReadMinigalaxyConfig(c, file, home); });
}

void EpicManifests(Collector& c, const path& folder, const FolderMap& folderOf) {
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
      const auto location = JsonText(*doc, "InstallLocation");
      if (!location) {
        c.Note(SourceKind::EpicManifests, SourceFault::Malformed, item, {}, 0, "no InstallLocation");
        return;
      }
      // Inside a Wine prefix the location is a Windows path, mapped into the prefix.
      if (folderOf) {
        c.Game(folderOf(*location), GameSource::Epic, SourceKind::EpicManifests);
      } else if (const auto folder = JsonPath(c, SourceKind::EpicManifests, item, *location)) {
        c.Game(*folder, GameSource::Epic, SourceKind::EpicManifests);
      }
    });
  }
}

}  // namespace velkaro
