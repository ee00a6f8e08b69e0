#include "discovery/binary_keyvalues.h"

#include <vector>

#include "ascii_case.h"

namespace velkaro {
namespace {

constexpr unsigned char kEnd = 0x08;
constexpr unsigned char kEndAlternative = 0x0B;

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  // Hands the map's entries to the sink up to its end marker (or the end of
  // the bytes, at the top level).
  BinaryKeyValuesStatus Map(const BinaryKeyValuesSink& sink, int depth) {
    for (;;) {
      if (at_ >= bytes_.size())
        return depth == 0 ? BinaryKeyValuesStatus::Read : Fault(BinaryKeyValuesStatus::Truncated);
      const std::size_t start = at_;
      const auto type = static_cast<unsigned char>(bytes_[at_++]);
      if (type == kEnd || type == kEndAlternative) return BinaryKeyValuesStatus::Read;
      if (!Known(type)) return FaultAt(start, BinaryKeyValuesStatus::UnknownType);
      std::string_view key;
      if (!String(key)) return Fault(BinaryKeyValuesStatus::Truncated);
      const auto kind = static_cast<BinaryValueType>(type);
      std::uint64_t bits = 0;
      switch (kind) {
        case BinaryValueType::Map: {
          if (depth + 1 >= kMaxKeyValuesDepth) return FaultAt(start, BinaryKeyValuesStatus::TooDeep);
          if (sink.open) sink.open(key);
          const BinaryKeyValuesStatus inner = Map(sink, depth + 1);
          if (inner != BinaryKeyValuesStatus::Read) return inner;
          if (sink.close) sink.close();
          continue;
        }
        case BinaryValueType::String: {
          std::string_view text;
          if (!String(text)) return Fault(BinaryKeyValuesStatus::Truncated);
          if (sink.text) sink.text(key, text);
          continue;
        }
        case BinaryValueType::Int32:
          if (!Number(4, bits)) return Fault(BinaryKeyValuesStatus::Truncated);
          bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(bits)));
          break;
        case BinaryValueType::Float32:
        case BinaryValueType::Pointer:
        case BinaryValueType::Color:
          if (!Number(4, bits)) return Fault(BinaryKeyValuesStatus::Truncated);
          break;
        case BinaryValueType::UInt64:
          if (!Number(8, bits)) return Fault(BinaryKeyValuesStatus::Truncated);
          break;
      }
      if (sink.number) sink.number(key, kind, bits);
    }
  }

  std::size_t FaultOffset() const noexcept { return fault_; }

 private:
  static bool Known(unsigned char type) noexcept {
    switch (type) {
      case 0x00:
      case 0x01:
      case 0x02:
      case 0x03:
      case 0x04:
      case 0x06:
      case 0x07: return true;
      default: return false;
    }
  }

  BinaryKeyValuesStatus Fault(BinaryKeyValuesStatus status) noexcept { return FaultAt(bytes_.size(), status); }
  BinaryKeyValuesStatus FaultAt(std::size_t offset, BinaryKeyValuesStatus status) noexcept {
    fault_ = offset;
    return status;
  }

  // The bytes up to the next NUL, which is passed; false if there is none.
  bool String(std::string_view& out) noexcept {
    const std::size_t nul = bytes_.find('\0', at_);
    if (nul == std::string_view::npos) return false;
    out = bytes_.substr(at_, nul - at_);
    at_ = nul + 1;
    return true;
  }

  // `size` bytes as a little-endian number; false if fewer are left.
  bool Number(std::size_t size, std::uint64_t& out) noexcept {
    if (bytes_.size() - at_ < size) return false;
    out = 0;
    for (std::size_t i = 0; i < size; ++i) {
      out |= std::uint64_t{static_cast<unsigned char>(bytes_[at_ + i])} << (8 * i);
    }
    at_ += size;
    return true;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
  std::size_t fault_ = 0;
};

}  // namespace

const BinaryKeyValue* BinaryKeyValue::Find(std::string_view name) const noexcept {
  for (const BinaryKeyValue& child : children) {
    if (SameIgnoringCase(child.key, name)) return &child;
  }
  return nullptr;
}

const std::string* BinaryKeyValue::Text(std::string_view name) const noexcept {
  for (const BinaryKeyValue& child : children) {
    if (child.type == BinaryValueType::String && SameIgnoringCase(child.key, name)) return &child.text;
  }
  return nullptr;
}

BinaryKeyValuesScan ScanBinaryKeyValues(std::string_view bytes, const BinaryKeyValuesSink& sink) {
  BinaryKeyValuesScan scan;
  if (bytes.size() > kMaxBinaryKeyValuesSize) {
    scan.status = BinaryKeyValuesStatus::TooLarge;
    return scan;
  }
  Reader reader(bytes);
  scan.status = reader.Map(sink, 0);
  if (scan.status != BinaryKeyValuesStatus::Read) scan.offset = reader.FaultOffset();
  return scan;
}

BinaryKeyValues ReadBinaryKeyValues(std::string_view bytes) {
  BinaryKeyValues result;
  // The maps open, innermost last: a map's children are only added while it
  // is innermost, so the pointers to the maps around it stay valid.
  std::vector<BinaryKeyValue*> open{&result.root};
  BinaryKeyValuesSink sink;
  sink.open = [&open](std::string_view key) {
    BinaryKeyValue& child = open.back()->children.emplace_back();
    child.key = key;
    open.push_back(&child);
  };
  sink.text = [&open](std::string_view key, std::string_view text) {
    BinaryKeyValue& child = open.back()->children.emplace_back();
    child.key = key;
    child.type = BinaryValueType::String;
    child.text = text;
  };
  sink.number = [&open](std::string_view key, BinaryValueType type, std::uint64_t number) {
    BinaryKeyValue& child = open.back()->children.emplace_back();
    child.key = key;
    child.type = type;
    child.number = number;
  };
  sink.close = [&open] { open.pop_back(); };
  const BinaryKeyValuesScan scan = ScanBinaryKeyValues(bytes, sink);
  result.status = scan.status;
  result.offset = scan.offset;
  return result;
}

}  // namespace velkaro
