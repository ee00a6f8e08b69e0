// A reader of Valve's binary KeyValues, as the Steam client writes its
// shortcuts.vdf: each entry a type byte, a NUL-terminated key and the value
// the type says; a map's entries run to its end marker.
//
// Pure and thread-safe; never throws for any input (an allocation failure
// aside): bytes that cannot be read are an error value with their offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/keyvalues.h"

namespace velkaro {

// The types a value may have, by the byte that marks them.
enum class BinaryValueType : std::uint8_t {
  Map = 0x00,      // a nested map of entries, up to its end marker
  String = 0x01,   // NUL-terminated bytes
  Int32 = 0x02,    // 32-bit little-endian signed integer
  Float32 = 0x03,  // 32-bit little-endian IEEE-754 float (kept as its bits)
  Pointer = 0x04,  // 32 bits, little-endian
  Color = 0x06,    // four bytes: red, green, blue, alpha
  UInt64 = 0x07,   // 64-bit little-endian unsigned integer
};

// One entry: a map with children, or a value of another type.
struct BinaryKeyValue {
  std::string key;
  BinaryValueType type = BinaryValueType::Map;
  std::string text;                      // for String
  std::uint64_t number = 0;              // for the others but Map: the value's bits (Int32 sign-extended)
  std::vector<BinaryKeyValue> children;  // for Map

  // The first child named `name`, compared without regard to ASCII case
  // (Steam has written both "Exe" and "exe"); null if none.
  const BinaryKeyValue* Find(std::string_view name) const noexcept;
  // The first child named `name` that is a String; null if none.
  const std::string* Text(std::string_view name) const noexcept;
};

enum class BinaryKeyValuesStatus {
  Read,         // read up to the top level's end marker, or the end of the bytes at the top level
  Truncated,    // the bytes end inside a key, a value or a nested map
  UnknownType,  // a type byte this reader does not know (wide strings among them)
  TooDeep,      // maps nested deeper than kMaxKeyValuesDepth
  TooLarge,     // more than kMaxBinaryKeyValuesSize bytes; not read
};

inline constexpr std::size_t kMaxBinaryKeyValuesSize = std::size_t{16} << 20;

struct BinaryKeyValues {
  BinaryKeyValuesStatus status = BinaryKeyValuesStatus::Read;
  std::size_t offset = 0;  // where the fault is; 0 when Read or TooLarge
  // The top-level entries (a Map). On a fault: what was read before it.
  BinaryKeyValue root;
};

// Reads `bytes`. A map ends at 0x08 (what Steam writes) or 0x0B; bytes after
// the top level's end marker are not read.
BinaryKeyValues ReadBinaryKeyValues(std::string_view bytes);

// The entries of `bytes` as ScanBinaryKeyValues meets them; any may be empty.
// The views point into the bytes scanned.
struct BinaryKeyValuesSink {
  std::function<void(std::string_view key)> open;                          // a map starts
  std::function<void(std::string_view key, std::string_view text)> text;  // a String
  // A value of another type but Map: its bits, as BinaryKeyValue::number holds them.
  std::function<void(std::string_view key, BinaryValueType type, std::uint64_t number)> number;
  std::function<void()> close;  // the innermost open map ends
};

struct BinaryKeyValuesScan {
  BinaryKeyValuesStatus status = BinaryKeyValuesStatus::Read;
  std::size_t offset = 0;  // where the fault is; 0 when Read or TooLarge
};

// Reads `bytes` as ReadBinaryKeyValues does but builds no tree: each entry
// goes to `sink` as it is read, so memory stays the same whatever the size.
// On a fault the scan stops; maps still open get no close.
BinaryKeyValuesScan ScanBinaryKeyValues(std::string_view bytes, const BinaryKeyValuesSink& sink);

}  // namespace velkaro
