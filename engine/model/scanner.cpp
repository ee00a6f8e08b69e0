#include "model/scanner.h"

#include <algorithm>

#include "scan_kernels.h"

namespace velkaro {

FindPairFn FindPairOf(ScanKernel kernel) noexcept {
  switch (kernel) {
    case ScanKernel::Scalar: return FindPairScalar;
#if defined(VELKARO_SCAN_X86)
    case ScanKernel::Sse2: return FindPairSse2;
    case ScanKernel::Avx2: return ProcessorHasAvx2() ? FindPairAvx2 : nullptr;
#else
    case ScanKernel::Sse2:
    case ScanKernel::Avx2: return nullptr;
#endif
#if defined(__wasm_simd128__)
    case ScanKernel::Simd128: return FindPairSimd128;
#else
    case ScanKernel::Simd128: return nullptr;
#endif
  }
  return nullptr;
}

bool ScanKernelRuns(ScanKernel kernel) noexcept { return FindPairOf(kernel) != nullptr; }

ScanKernel FastestScanKernel() noexcept {
  for (const ScanKernel kernel : {ScanKernel::Avx2, ScanKernel::Simd128, ScanKernel::Sse2}) {
    if (ScanKernelRuns(kernel)) return kernel;
  }
  return ScanKernel::Scalar;
}

std::string_view ScanKernelName(ScanKernel kernel) noexcept {
  switch (kernel) {
    case ScanKernel::Scalar: return "scalar";
    case ScanKernel::Sse2: return "sse2";
    case ScanKernel::Avx2: return "avx2";
    case ScanKernel::Simd128: return "simd128";
  }
  return "unknown";
}

CandidateScanner::CandidateScanner(BytePattern pattern, std::span<const bool> fixed, std::size_t window,
                                   ScanKernel kernel)
    : pattern_(pattern),
      fixed_(fixed),
      window_(std::max(window, pattern.size())),
      kernel_(ScanKernelRuns(kernel) ? kernel : ScanKernel::Scalar) {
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
// the kernel finds each next start where the first byte and the byte at
// filterAt_ match, and only those few are tested in full.
void CandidateScanner::SearchWhole(const std::uint8_t* data, std::size_t size, std::uint64_t base,
                                   const Visit& visit) const {
  if (size < window_) return;
  const FindPairFn findPair = FindPairOf(kernel_);
  const PairFilter filter{pattern_.front(), pattern_[filterAt_], filterAt_};
  // Every load of the kernel stays below data + starts - 1 + filterAt_, inside the block.
  const std::size_t starts = size - window_ + 1;
  for (std::size_t at = 0; at < starts; ++at) {
    at += findPair(data + at, starts - at, filter);
    if (at == starts) break;
    if (FixedMatch(data + at)) visit(base + at, {data + at, window_});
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
