#include "model/scanner.h"

#include <algorithm>
#include <cstring>

namespace velkaro {

CandidateScanner::CandidateScanner(BytePattern pattern, std::span<const bool> fixed, std::size_t window)
    : pattern_(pattern), fixed_(fixed), window_(std::max(window, pattern.size())) {
  if (pattern_.empty() || fixed_.size() != pattern_.size() || !fixed_.front()) {
    // Unusable: visit nothing rather than everything.
    pattern_ = {};
    return;
  }
  // Prefer a byte that is rare in code and data: anything but 00 and FF.
  for (std::size_t k = pattern_.size(); k-- > 1;) {
    if (!fixed_[k]) continue;
    if (filterAt_ == 0 || (pattern_[k] != 0x00 && pattern_[k] != 0xFF)) filterAt_ = k;
    if (pattern_[k] != 0x00 && pattern_[k] != 0xFF) break;
  }
  carry_.reserve(window_);
  joined_.reserve(2 * window_);
}

bool CandidateScanner::FixedMatch(const std::uint8_t* at) const noexcept {
  for (std::size_t i = 0; i < pattern_.size(); ++i) {
    if (fixed_[i] && at[i] != pattern_[i]) return false;
  }
  return true;
}

// Visits the starts in [data, data + size - window_] whose fixed bytes match:
// the first byte and the byte at filterAt_ are tested for 16 starts at once
// (GCC and Clang vector extensions; plain SSE2 on x86-64), 64 starts between
// two branches, and only the few survivors in full.
void CandidateScanner::SearchWhole(const std::uint8_t* data, std::size_t size, std::uint64_t base,
                                   const Visit& visit) const {
  if (size < window_) return;
  using Lanes = std::uint8_t __attribute__((vector_size(16)));
  constexpr std::size_t kLanes = sizeof(Lanes);
  const std::size_t lastStart = size - window_;
  const std::uint8_t first = pattern_.front();
  const std::uint8_t other = pattern_[filterAt_];
  Lanes firsts, others;
  std::memset(&firsts, first, kLanes);
  std::memset(&others, other, kLanes);
  auto lanesAt = [&](std::size_t i) {
    Lanes a, b;
    std::memcpy(&a, data + i, kLanes);
    std::memcpy(&b, data + i + filterAt_, kLanes);
    return (a == firsts) & (b == others);
  };
  auto any = [](const auto& lanes) {
    std::uint64_t halves[2];
    std::memcpy(halves, &lanes, kLanes);
    return (halves[0] | halves[1]) != 0;
  };
  auto visitLanes = [&](std::size_t i) {
    const auto hits = lanesAt(i);
    if (!any(hits)) return;
    for (std::size_t j = 0; j < kLanes; ++j) {
      if (hits[j] != 0 && FixedMatch(data + i + j)) visit(base + i + j, {data + i + j, window_});
    }
  };
  // Every start in [i, i + span) is at most lastStart, so all loads stay in range.
  std::size_t i = 0;
  constexpr std::size_t kSpan = 4 * kLanes;
  for (; i + kSpan - 1 <= lastStart; i += kSpan) {
    if (!any(lanesAt(i) | lanesAt(i + kLanes) | lanesAt(i + 2 * kLanes) | lanesAt(i + 3 * kLanes))) continue;
    for (std::size_t at = i; at < i + kSpan; at += kLanes) visitLanes(at);
  }
  for (; i + kLanes - 1 <= lastStart; i += kLanes) visitLanes(i);
  for (; i <= lastStart; ++i) {
    if (data[i] == first && FixedMatch(data + i)) visit(base + i, {data + i, window_});
  }
}

void CandidateScanner::Feed(std::span<const std::uint8_t> block, const Visit& visit) {
  if (pattern_.empty()) return;
  const std::uint64_t blockStart = consumed_;
  consumed_ += block.size();

  // Starts in the carried tail, completed by the head of this block.
  std::size_t examined = 0;
  if (!carry_.empty()) {
    const std::size_t head = std::min(window_ - 1, block.size());
    joined_.assign(carry_.begin(), carry_.end());
    joined_.insert(joined_.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(head));
    const std::uint64_t carryStart = blockStart - carry_.size();
    for (; examined < carry_.size() && examined + window_ <= joined_.size(); ++examined) {
      if (FixedMatch(joined_.data() + examined)) {
        visit(carryStart + examined, std::span<const std::uint8_t>(joined_.data() + examined, window_));
      }
    }
    if (examined < carry_.size()) {
      // A block too short to complete them: they wait for the next one.
      carry_.erase(carry_.begin(), carry_.begin() + static_cast<std::ptrdiff_t>(examined));
      carry_.insert(carry_.end(), block.begin(), block.end());
      return;
    }
  }

  SearchWhole(block.data(), block.size(), blockStart, visit);
  // The starts that SearchWhole could not complete: the last window_-1 bytes.
  const std::size_t keep = std::min(window_ - 1, block.size());
  carry_.assign(block.end() - static_cast<std::ptrdiff_t>(keep), block.end());
}

void CandidateScanner::Finish(const Visit& visit) {
  if (pattern_.empty()) return;
  const std::uint64_t carryStart = consumed_ - carry_.size();
  for (std::size_t p = 0; p + pattern_.size() <= carry_.size(); ++p) {
    if (FixedMatch(carry_.data() + p)) {
      visit(carryStart + p, std::span<const std::uint8_t>(carry_.data() + p, carry_.size() - p));
    }
  }
  carry_.clear();
}

}  // namespace velkaro
