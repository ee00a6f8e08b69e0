// The WebAssembly SIMD kernel: compiled into the module built with -msimd128
// only; empty in every other build.
#include "scan_kernels.h"

#if defined(__wasm_simd128__)

#include <wasm_simd128.h>

#include <bit>

namespace velkaro {
namespace {

// Lane k of the result is all ones where at[k] and at[otherAt + k] both hold the wanted bytes,
// else zero. Neither load needs alignment.
v128_t Hits(const std::uint8_t* at, std::size_t otherAt, v128_t firsts, v128_t others) noexcept {
  return wasm_v128_and(wasm_i8x16_eq(wasm_v128_load(at), firsts), wasm_i8x16_eq(wasm_v128_load(at + otherAt), others));
}

}  // namespace

// 16 starts per vector, 64 between two branches.
std::size_t FindPairSimd128(const std::uint8_t* data, std::size_t starts, const PairFilter& filter) noexcept {
  constexpr std::size_t kLanes = 16;
  const v128_t firsts = wasm_i8x16_splat(static_cast<std::int8_t>(filter.first));
  const v128_t others = wasm_i8x16_splat(static_cast<std::int8_t>(filter.other));
  const std::size_t otherAt = filter.otherAt;
  std::size_t i = 0;
  for (; i + 4 * kLanes <= starts; i += 4 * kLanes) {
    const v128_t h0 = Hits(data + i, otherAt, firsts, others);
    const v128_t h1 = Hits(data + i + kLanes, otherAt, firsts, others);
    const v128_t h2 = Hits(data + i + 2 * kLanes, otherAt, firsts, others);
    const v128_t h3 = Hits(data + i + 3 * kLanes, otherAt, firsts, others);
    // Breaking leaves i at the head of these 64 starts, so the next loop finds which vector holds
    // the earliest hit.
    if (wasm_v128_any_true(wasm_v128_or(wasm_v128_or(h0, h1), wasm_v128_or(h2, h3)))) break;
  }
  for (; i + kLanes <= starts; i += kLanes) {
    const std::uint32_t mask = wasm_i8x16_bitmask(Hits(data + i, otherAt, firsts, others));
    // Bit k stands for start i + k: with i = 64 and mask 0b101000, three trailing zeros give 67.
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
  }
  // At most 15 starts are left; another whole vector could load past data[starts - 1 + otherAt].
  for (; i < starts; ++i) {
    if (data[i] == filter.first && data[i + filter.otherAt] == filter.other) return i;
  }
  return starts;
}

}  // namespace velkaro

#endif
