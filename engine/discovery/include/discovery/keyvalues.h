// A tolerant reader of Valve's KeyValues text, as the Steam client writes its
// library list and app manifests: quoted or bare keys and values, nested
// blocks, backslash escapes, // comments, LF or CRLF line ends.
//
// Pure and thread-safe; never throws for any input (an allocation failure
// aside): text that cannot be read is an error value with its line.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velkaro {

// One key with either a text value or a block of children.
struct KeyValue {
  std::string key;
  std::string value;              // for a text value; empty for a block
  std::vector<KeyValue> children;  // for a block
  bool block = false;

  // The first child named `name`, compared without regard to ASCII case
  // (Steam itself writes "LibraryFolders" and "libraryfolders"); null if none.
  const KeyValue* Find(std::string_view name) const noexcept;
  // The first child named `name` that holds text; null if none.
  const std::string* Text(std::string_view name) const noexcept;
};

enum class KeyValuesStatus {
  Read,              // the whole text was read
  UnterminatedText,  // a quoted token runs to the end of the text
  UnclosedBlock,     // the text ends inside a block
  StrayClose,        // a '}' with no block open
  MissingValue,      // a key with no value or block after it
  TooDeep,           // blocks nested deeper than kMaxKeyValuesDepth
};

inline constexpr int kMaxKeyValuesDepth = 64;

struct KeyValues {
  KeyValuesStatus status = KeyValuesStatus::Read;
  int line = 0;  // 1-based line of the fault; 0 when Read
  // The top-level keys. On a fault: what was read before it.
  KeyValue root;
};

// Reads `text`. A leading UTF-8 byte-order mark is skipped; a bare token ends
// at white space, a quote or a brace; conditions such as [$WIN32] after a
// value are skipped.
KeyValues ReadKeyValues(std::string_view text);

// The entries of a text as ScanKeyValues meets them; any may be empty.
struct KeyValuesSink {
  std::function<void(std::string_view key)> open;                          // a block starts
  std::function<void(std::string_view key, std::string_view value)> text;  // a key with a text value
  std::function<void()> close;                                             // the innermost open block ends
};

struct KeyValuesScan {
  KeyValuesStatus status = KeyValuesStatus::Read;
  int line = 0;  // 1-based line of the fault; 0 when Read
};

// Reads `text` as ReadKeyValues does but builds no tree: each entry goes to
// `sink` as it is read, so memory stays at the longest token whatever the
// text's size. On a fault the scan stops; blocks still open get no close.
KeyValuesScan ScanKeyValues(std::string_view text, const KeyValuesSink& sink);

}  // namespace velkaro
