// Reading a file front to back in blocks, with progress.
// Failures are returned as error codes; nothing throws but memory exhaustion.
// Any thread; a File is read by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "model/progress.h"
#include "system/file_io.h"

namespace velkaro {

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

}  // namespace velkaro
