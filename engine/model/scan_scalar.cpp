#include <cstring>

#include "scan_kernels.h"

namespace velkaro {

// Each start's two bytes are XORed with the wanted ones and ORed together: a
// zero byte of the result is a start where both match, which the classic
// zero-byte test finds in a word without telling where; the starts of a word
// that has one are then tested one by one, in order.
std::size_t FindPairScalar(const std::uint8_t* data, std::size_t starts, const PairFilter& filter) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  const std::uint64_t firsts = kOnes * filter.first;
  const std::uint64_t others = kOnes * filter.other;
  auto differs = [&](std::size_t at) {
    std::uint64_t a, b;
    std::memcpy(&a, data + at, sizeof a);
    std::memcpy(&b, data + at + filter.otherAt, sizeof b);
    const std::uint64_t x = (a ^ firsts) | (b ^ others);
    return (x - kOnes) & ~x;
  };
  std::size_t i = 0;
  for (; i + 16 <= starts; i += 16) {
    if (((differs(i) | differs(i + 8)) & kHighs) != 0) break;
  }
  for (; i < starts; ++i) {
    if (data[i] == filter.first && data[i + filter.otherAt] == filter.other) return i;
  }
  return starts;
}

}  // namespace velkaro
