#include "patch/read_blocks.h"

#include <algorithm>
#include <cerrno>
#include <vector>

namespace velkaro {

int ReadBlocks(File& file, std::uint64_t total, ProgressMeter* meter, std::size_t blockSize,
               const std::function<bool(std::span<const std::uint8_t> block)>& consume) {
  // No bigger than the file: a search over many small files would otherwise
  // spend its time clearing buffers.
  const std::uint64_t fits = std::min<std::uint64_t>(blockSize, total + 1);
  std::vector<std::uint8_t> buffer(std::max<std::size_t>(static_cast<std::size_t>(fits), 1));
  std::uint64_t done = 0;
  for (;;) {
    if (meter != nullptr) meter->Update(done, total);
    const ssize_t got = file.ReadSome(buffer.data(), buffer.size());
    if (got < 0) return errno;
    if (got == 0) return done == total ? 0 : kChangedWhileRead;
    done += static_cast<std::uint64_t>(got);
    if (done > total) return kChangedWhileRead;
    if (consume({buffer.data(), static_cast<std::size_t>(got)})) return 0;
  }
}

}  // namespace velkaro
