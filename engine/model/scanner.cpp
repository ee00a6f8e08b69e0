#include "model/scanner.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace velkaro {

StretchScanner::StretchScanner(std::span<const BytePattern> patterns)
    : patterns_(patterns), length_(patterns.empty() ? 0 : patterns.front().size()), firstByteShared_(true) {
  for (const BytePattern& p : patterns_) {
    if (p.size() != length_ || p.empty()) {
      // Unusable pattern set: searching nothing keeps the contract "no false hit".
      patterns_ = {};
      length_ = 0;
      return;
    }
    firstBytes_[p.front()] = true;
    firstByteShared_ = firstByteShared_ && p.front() == patterns_.front().front();
  }
  // Prefer a byte that is rare in code and data: anything but 00 and FF.
  if (firstByteShared_) {
    for (std::size_t k = length_; k-- > 1;) {
      const std::uint8_t b = patterns_.front()[k];
      bool shared = true;
      for (const BytePattern& p : patterns_) shared = shared && p[k] == b;
      if (!shared) continue;
      if (filterAt_ == 0 || (b != 0x00 && b != 0xFF)) filterAt_ = k;
      if (b != 0x00 && b != 0xFF) break;
    }
  }
  carry_.reserve(length_);
  window_.reserve(2 * length_);
}

std::optional<std::size_t> StretchScanner::MatchAt(const std::uint8_t* at) const noexcept {
  for (std::size_t i = 0; i < patterns_.size(); ++i) {
    if (std::memcmp(at, patterns_[i].data(), length_) == 0) return i;
  }
  return std::nullopt;
}

// The first start in [data, data + size - length_] at which a pattern matches.
std::optional<std::size_t> StretchScanner::SearchWhole(const std::uint8_t* data, std::size_t size) const noexcept {
  if (length_ == 0 || size < length_) return std::nullopt;
  const std::uint8_t* const end = data + (size - length_ + 1);  // one past the last start
  if (filterAt_ != 0) return SearchFiltered(data, size);
  if (firstByteShared_) {
    const std::uint8_t first = patterns_.front().front();
    for (const std::uint8_t* p = data; p < end; ++p) {
      p = static_cast<const std::uint8_t*>(std::memchr(p, first, static_cast<std::size_t>(end - p)));
      if (p == nullptr) break;
      if (MatchAt(p)) return static_cast<std::size_t>(p - data);
    }
    return std::nullopt;
  }
  for (const std::uint8_t* p = data; p < end; ++p) {
    if (firstBytes_[*p] && MatchAt(p)) return static_cast<std::size_t>(p - data);
  }
  return std::nullopt;
}

// Tests the first byte and the byte at filterAt_ for 16 starts at once (GCC
// and Clang vector extensions; plain SSE2 on x86-64), then checks the few
// survivors in full.
std::optional<std::size_t> StretchScanner::SearchFiltered(const std::uint8_t* data, std::size_t size) const noexcept {
  using Lanes = std::uint8_t __attribute__((vector_size(16)));
  constexpr std::size_t kLanes = sizeof(Lanes);
  const std::uint8_t first = patterns_.front().front();
  const std::uint8_t other = patterns_.front()[filterAt_];
  const std::size_t lastStart = size - length_;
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
  auto confirm = [&](std::size_t i) -> std::optional<std::size_t> {
    const auto hits = lanesAt(i);
    if (!any(hits)) return std::nullopt;
    for (std::size_t j = 0; j < kLanes; ++j) {
      if (hits[j] != 0 && MatchAt(data + i + j)) return i + j;
    }
    return std::nullopt;
  };

  // Every start in [i, i + span) is a valid start, so all loads stay in range.
  std::size_t i = 0;
  constexpr std::size_t kSpan = 4 * kLanes;
  for (; i + kSpan - 1 <= lastStart; i += kSpan) {
    if (!any(lanesAt(i) | lanesAt(i + kLanes) | lanesAt(i + 2 * kLanes) | lanesAt(i + 3 * kLanes))) continue;
    for (std::size_t at = i; at < i + kSpan; at += kLanes) {
      if (auto hit = confirm(at)) return hit;
    }
  }
  for (; i + kLanes - 1 <= lastStart; i += kLanes) {
    if (auto hit = confirm(i)) return hit;
  }
  for (; i <= lastStart; ++i) {
    if (data[i] == first && data[i + filterAt_] == other && MatchAt(data + i)) return i;
  }
  return std::nullopt;
}

std::optional<ScanHit> StretchScanner::Feed(std::span<const std::uint8_t> block) {
  if (length_ == 0) return std::nullopt;
  const std::uint64_t blockStart = consumed_;

  // Starts in the carried tail, completed by the head of this block.
  if (!carry_.empty()) {
    const std::size_t head = std::min(length_ - 1, block.size());
    window_.assign(carry_.begin(), carry_.end());
    window_.insert(window_.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(head));
    for (std::size_t p = 0; p < carry_.size() && p + length_ <= window_.size(); ++p) {
      if (auto pattern = MatchAt(window_.data() + p)) {
        return ScanHit{blockStart - carry_.size() + p, *pattern};
      }
    }
  }

  // Starts whose whole stretch lies in this block.
  if (auto at = SearchWhole(block.data(), block.size())) {
    const std::size_t pattern = *MatchAt(block.data() + *at);
    return ScanHit{blockStart + *at, pattern};
  }

  // Keep the last length_-1 bytes of the stream: the starts not yet examined.
  const std::size_t keep = length_ - 1;
  if (block.size() >= keep) {
    carry_.assign(block.end() - static_cast<std::ptrdiff_t>(keep), block.end());
  } else {
    carry_.insert(carry_.end(), block.begin(), block.end());
    if (carry_.size() > keep) carry_.erase(carry_.begin(), carry_.end() - static_cast<std::ptrdiff_t>(keep));
  }
  consumed_ += block.size();
  return std::nullopt;
}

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
// the first byte and the byte at filterAt_ are tested for 16 starts at once.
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
  auto seen = [&](std::size_t i) { visit(base + i, std::span<const std::uint8_t>(data + i, window_)); };
  std::size_t i = 0;
  // Every start in [i, i + kLanes) is at most lastStart, so all loads stay in range.
  for (; i + kLanes - 1 <= lastStart; i += kLanes) {
    Lanes a, b;
    std::memcpy(&a, data + i, kLanes);
    std::memcpy(&b, data + i + filterAt_, kLanes);
    const auto hits = (a == firsts) & (b == others);
    std::uint64_t halves[2];
    std::memcpy(halves, &hits, kLanes);
    if ((halves[0] | halves[1]) == 0) continue;
    for (std::size_t j = 0; j < kLanes; ++j) {
      if (hits[j] != 0 && FixedMatch(data + i + j)) seen(i + j);
    }
  }
  for (; i <= lastStart; ++i) {
    if (data[i] == first && FixedMatch(data + i)) seen(i);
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
