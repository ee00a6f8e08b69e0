// Reading a file front to back in blocks, with progress, and scanning it.
// Failures are returned as error codes; nothing throws but memory exhaustion.
// Any thread; a File is read by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "model/progress.h"
#include "model/scanner.h"
#include "system/file_io.h"

namespace velkaro {

enum class ScanStatus {
  Found,       // `hit` holds the first occurrence
  NotFound,    // the stream ended without one
  ReadFailed,  // a read failed; `error` says why
};

struct ScanResult {
  ScanStatus status;
  ScanHit hit{};
  std::error_code error{};
};

inline constexpr std::size_t kDefaultBlockSize = std::size_t{1} << 20;

// Reads `file` from its current position to its end in blocks of `blockSize`
// bytes and hands each block to `consume`, stopping early once it returns
// true. `total` is how many bytes the file held from there when it was
// opened: a file that ends before it or goes on past it changed while it was
// read (Errc::ChangedWhileRead). Reports progress against `total` to `meter` (may
// be null) before each block. Memory: one block. Returns no error, or the
// error of a failed read.
std::error_code ReadBlocks(File& file, std::uint64_t total, ProgressMeter* meter, std::size_t blockSize,
                           const std::function<bool(std::span<const std::uint8_t> block)>& consume);

// ReadBlocks through one StretchScanner: the first occurrence of any pattern.
ScanResult ScanFile(File& file, std::uint64_t total, std::span<const BytePattern> patterns, ProgressMeter* meter,
                    std::size_t blockSize = kDefaultBlockSize);

}  // namespace velkaro
