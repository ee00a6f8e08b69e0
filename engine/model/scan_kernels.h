// The scanner's filter, one function per instruction set: where in a block the
// next start lies whose first byte and one other fixed byte match. Each
// kernel answers the same for the same bytes; they differ in how many starts
// they test at once. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/scanner.h"

#if defined(__x86_64__) || defined(__i386__)
#define VELKARO_SCAN_X86 1
#endif

namespace velkaro {

// The two bytes tested at each start: `first` at the start itself, `other` at
// `otherAt` bytes past it.
struct PairFilter {
  std::uint8_t first;
  std::uint8_t other;
  std::size_t otherAt;
};

// The first start s in [0, starts) with data[s] == first and
// data[s + otherAt] == other, or `starts` when there is none. Reads
// data[0, starts - 1 + otherAt] and nothing past it.
using FindPairFn = std::size_t (*)(const std::uint8_t* data, std::size_t starts, const PairFilter& filter) noexcept;

// The kernel's function, or null where it does not run.
FindPairFn FindPairOf(ScanKernel kernel) noexcept;

// Eight starts at a time in plain 64-bit integers: every build.
std::size_t FindPairScalar(const std::uint8_t* data, std::size_t starts, const PairFilter& filter) noexcept;

#if defined(VELKARO_SCAN_X86)
// Sixteen starts at a time (SSE2, which every x86-64 and every processor a
// supported 32-bit Windows runs on has).
std::size_t FindPairSse2(const std::uint8_t* data, std::size_t starts, const PairFilter& filter) noexcept;
// Thirty-two at a time; call only where ProcessorHasAvx2().
std::size_t FindPairAvx2(const std::uint8_t* data, std::size_t starts, const PairFilter& filter) noexcept;
// Whether this processor, and the system's saving of its registers, allow AVX2.
bool ProcessorHasAvx2() noexcept;
#endif

#if defined(__wasm_simd128__)
// Sixteen at a time, in the WebAssembly module built with SIMD.
std::size_t FindPairSimd128(const std::uint8_t* data, std::size_t starts, const PairFilter& filter) noexcept;
#endif

}  // namespace velkaro
