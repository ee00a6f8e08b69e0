// The x86 kernels: SSE2 for every processor, AVX2 where it runs (compiled for
// it function by function, chosen at run time). Empty elsewhere.
#include "scan_kernels.h"

#if defined(VELKARO_SCAN_X86)

#include <immintrin.h>

#include <bit>

namespace velkaro {
namespace {

// The starts before data + i reaches an `align`-byte boundary (at most
// `starts`), tested one by one: the vector loops then load the first bytes
// aligned, so that only the loads of the other byte can cross a cache line.
std::size_t Head(const std::uint8_t* data, std::size_t starts, std::size_t align) noexcept {
  const auto address = reinterpret_cast<std::uintptr_t>(data);
  const std::size_t head = (align - address % align) % align;
  return head < starts ? head : starts;
}

std::size_t FindOneByOne(const std::uint8_t* data, std::size_t from, std::size_t to,
                         const PairFilter& filter) noexcept {
  for (std::size_t i = from; i < to; ++i) {
    if (data[i] == filter.first && data[i + filter.otherAt] == filter.other) return i;
  }
  return to;
}

__m128i HitsSse2(const std::uint8_t* at, std::size_t otherAt, __m128i firsts, __m128i others) noexcept {
  const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + otherAt));
  return _mm_and_si128(_mm_cmpeq_epi8(a, firsts), _mm_cmpeq_epi8(b, others));
}

__attribute__((target("avx2"))) __m256i HitsAvx2(const std::uint8_t* at, std::size_t otherAt, __m256i firsts,
                                                 __m256i others) noexcept {
  const __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + otherAt));
  return _mm256_and_si256(_mm256_cmpeq_epi8(a, firsts), _mm256_cmpeq_epi8(b, others));
}

}  // namespace

// 16 starts per vector, 64 between two branches.
std::size_t FindPairSse2(const std::uint8_t* data, std::size_t starts, const PairFilter& filter) noexcept {
  constexpr std::size_t kLanes = 16;
  const __m128i firsts = _mm_set1_epi8(static_cast<char>(filter.first));
  const __m128i others = _mm_set1_epi8(static_cast<char>(filter.other));
  const std::size_t otherAt = filter.otherAt;  // kept in a register, not read again per vector
  std::size_t i = Head(data, starts, kLanes);
  if (const std::size_t found = FindOneByOne(data, 0, i, filter); found < i) return found;
  for (; i + 4 * kLanes <= starts; i += 4 * kLanes) {
    const __m128i h0 = HitsSse2(data + i, otherAt, firsts, others);
    const __m128i h1 = HitsSse2(data + i + kLanes, otherAt, firsts, others);
    const __m128i h2 = HitsSse2(data + i + 2 * kLanes, otherAt, firsts, others);
    const __m128i h3 = HitsSse2(data + i + 3 * kLanes, otherAt, firsts, others);
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(h0, h1), _mm_or_si128(h2, h3))) != 0) break;
  }
  for (; i + kLanes <= starts; i += kLanes) {
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(HitsSse2(data + i, otherAt, firsts, others)));
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
  }
  return FindOneByOne(data, i, starts, filter);
}

// 32 starts per vector, 128 between two branches.
__attribute__((target("avx2"))) std::size_t FindPairAvx2(const std::uint8_t* data, std::size_t starts,
                                                         const PairFilter& filter) noexcept {
  constexpr std::size_t kLanes = 32;
  const __m256i firsts = _mm256_set1_epi8(static_cast<char>(filter.first));
  const __m256i others = _mm256_set1_epi8(static_cast<char>(filter.other));
  const std::size_t otherAt = filter.otherAt;  // kept in a register, not read again per vector
  std::size_t i = Head(data, starts, kLanes);
  if (const std::size_t found = FindOneByOne(data, 0, i, filter); found < i) return found;
  for (; i + 4 * kLanes <= starts; i += 4 * kLanes) {
    const __m256i h0 = HitsAvx2(data + i, otherAt, firsts, others);
    const __m256i h1 = HitsAvx2(data + i + kLanes, otherAt, firsts, others);
    const __m256i h2 = HitsAvx2(data + i + 2 * kLanes, otherAt, firsts, others);
    const __m256i h3 = HitsAvx2(data + i + 3 * kLanes, otherAt, firsts, others);
    if (_mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(h0, h1), _mm256_or_si256(h2, h3))) != 0) break;
  }
  for (; i + kLanes <= starts; i += kLanes) {
    const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(HitsAvx2(data + i, otherAt, firsts, others)));
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask));
  }
  return FindOneByOne(data, i, starts, filter);
}

bool ProcessorHasAvx2() noexcept {
  // True only where the system also saves the wide registers: GCC and Clang check XCR0 too.
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

}  // namespace velkaro

#endif
