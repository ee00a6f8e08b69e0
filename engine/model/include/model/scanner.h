// Finding the first occurrence of any of a few equal-length byte strings in a
// stream that arrives in blocks of any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace velkaro {

using BytePattern = std::span<const std::uint8_t>;

struct ScanHit {
  std::uint64_t offset;  // of the occurrence's first byte in the stream
  std::size_t pattern;   // index into the scanner's patterns
};

// Incremental search. Every start position is examined exactly once, in stream
// order, as soon as a whole pattern's length of bytes from it has arrived, so
// occurrences that begin inside a failed candidate or straddle two blocks are
// found. Where several patterns match at one offset, the lowest index wins.
class StretchScanner {
 public:
  // Patterns must be non-empty, all of one length, and outlive the scanner.
  explicit StretchScanner(std::span<const BytePattern> patterns);

  // Consumes the next bytes of the stream; returns the first occurrence once
  // one is complete. After a hit, further calls are not meaningful.
  std::optional<ScanHit> Feed(std::span<const std::uint8_t> block);

  // Bytes consumed so far.
  std::uint64_t Consumed() const noexcept { return consumed_; }
  std::size_t PatternLength() const noexcept { return length_; }

 private:
  std::optional<std::size_t> SearchWhole(const std::uint8_t* data, std::size_t size) const noexcept;
  std::optional<std::size_t> SearchFiltered(const std::uint8_t* data, std::size_t size) const noexcept;
  std::optional<std::size_t> MatchAt(const std::uint8_t* at) const noexcept;

  std::span<const BytePattern> patterns_;
  std::size_t length_;
  bool firstByteShared_;
  // A second position at which every pattern holds the same byte; with the
  // first byte it filters candidates 16 at a time. 0 when there is none.
  std::size_t filterAt_ = 0;
  bool firstBytes_[256] = {};
  std::vector<std::uint8_t> carry_;   // the last length_-1 bytes, not yet examined as starts
  std::vector<std::uint8_t> window_;  // carry_ plus the head of the next block
  std::uint64_t consumed_ = 0;
};

// Every start in a stream at which a pattern's fixed bytes match, each seen
// with the `window` bytes that follow from it: the place where code that holds
// variable fields is looked for. Starts are visited once, in stream order; the
// last ones, whose window the stream's end cuts short, by Finish() with what
// there is (never less than the pattern's length).
class CandidateScanner {
 public:
  using Visit = std::function<void(std::uint64_t offset, std::span<const std::uint8_t> window)>;

  // `fixed[i]` says whether pattern[i] must match; the first byte must be
  // fixed, and `window` be at least the pattern's length. Both spans must
  // outlive the scanner.
  CandidateScanner(BytePattern pattern, std::span<const bool> fixed, std::size_t window);

  void Feed(std::span<const std::uint8_t> block, const Visit& visit);
  void Finish(const Visit& visit);

 private:
  bool FixedMatch(const std::uint8_t* at) const noexcept;
  void SearchWhole(const std::uint8_t* data, std::size_t size, std::uint64_t base, const Visit& visit) const;

  BytePattern pattern_;
  std::span<const bool> fixed_;
  std::size_t window_;
  std::size_t filterAt_ = 0;         // a second fixed byte, tested with the first 16 starts at a time
  std::vector<std::uint8_t> carry_;  // the stream's last bytes, not yet visited as starts
  std::vector<std::uint8_t> joined_;
  std::uint64_t consumed_ = 0;
};

}  // namespace velkaro
