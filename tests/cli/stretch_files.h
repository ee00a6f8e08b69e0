// Small executables made of filler bytes with recognised stretches put in.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/patch_table.h"
#include "tests/engine/temp_dir.h"

namespace velkaro::testing {

inline constexpr std::uint8_t kFill = 0x90;

inline void Put(Bytes& bytes, std::size_t offset, const ByteString& stretch) {
  std::copy(stretch.begin(), stretch.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

// `size` filler bytes with `stretch` at `offset`.
inline Bytes WithStretch(std::size_t size, std::size_t offset, const ByteString& stretch) {
  Bytes bytes(size, kFill);
  Put(bytes, offset, stretch);
  return bytes;
}

}  // namespace velkaro::testing
