// Finding every place in a stream that arrives in blocks of any size where a
// byte pattern, some of whose bytes may be anything, matches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace velkaro {

using BytePattern = std::span<const std::uint8_t>;

// How a scanner tests many starts at once. Which ones there are depends on the
// build and the processor (ScanKernelRuns); all find the same starts.
enum class ScanKernel {
  Scalar,   // eight starts at a time in plain integers: every build
  Sse2,     // sixteen, with SSE2: x86 and x86-64 builds
  Avx2,     // thirty-two, with AVX2: x86 and x86-64 builds, on a processor that has it
  Simd128,  // sixteen, with WebAssembly SIMD: the page's module built for it
};

inline constexpr ScanKernel kAllScanKernels[] = {ScanKernel::Scalar, ScanKernel::Sse2, ScanKernel::Avx2,
                                                 ScanKernel::Simd128};

// Whether this build holds `kernel` and this processor runs it. Any thread.
bool ScanKernelRuns(ScanKernel kernel) noexcept;
// The fastest kernel that runs here, which scanners use unless told otherwise. Any thread.
ScanKernel FastestScanKernel() noexcept;
// "scalar", "sse2", "avx2", "simd128".
std::string_view ScanKernelName(ScanKernel kernel) noexcept;

// Every start in a stream at which a pattern's fixed bytes match, each seen
// with the `window` bytes that follow from it: the place where code that holds
// variable fields is looked for. Starts are visited once, in stream order; the
// last ones, whose window the stream's end cuts short, by Finish() with what
// there is (never less than the pattern's length). An unusable pattern visits
// nothing; nothing throws but memory exhaustion. One thread at a time.
class CandidateScanner {
 public:
  using Visit = std::function<void(std::uint64_t offset, std::span<const std::uint8_t> window)>;

  // `fixed[i]` says whether pattern[i] must match; the first byte must be
  // fixed, and `window` be at least the pattern's length. Both spans must
  // outlive the scanner. A `kernel` that does not run here is replaced by the
  // scalar one.
  CandidateScanner(BytePattern pattern, std::span<const bool> fixed, std::size_t window,
                   ScanKernel kernel = FastestScanKernel());

  // Consumes the next bytes of the stream, visiting the starts whose window they complete.
  void Feed(std::span<const std::uint8_t> block, const Visit& visit);
  // Ends the stream, visiting the starts whose window its end cut short.
  void Finish(const Visit& visit);

 private:
  bool FixedMatch(const std::uint8_t* at) const noexcept;
  void SearchWhole(const std::uint8_t* data, std::size_t size, std::uint64_t base, const Visit& visit) const;

  BytePattern pattern_;
  std::span<const bool> fixed_;
  std::size_t window_;
  std::size_t filterAt_ = 0;  // a second fixed byte, tested with the first by the kernel
  ScanKernel kernel_;
  std::vector<std::uint8_t> carry_;  // the stream's last bytes, not yet visited as starts
  std::vector<std::uint8_t> joined_;
  std::uint64_t consumed_ = 0;
};

}  // namespace velkaro
