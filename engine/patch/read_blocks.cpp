#include "patch/read_blocks.h"

#include <algorithm>
#include <vector>

namespace velkaro {

std::error_code ReadBlocks(File& file, std::uint64_t total, ProgressMeter* meter, std::size_t blockSize,
                           const std::function<bool(std::span<const std::uint8_t> block)>& consume) {
  // No bigger than the file: a search over many small files would otherwise
  // spend its time clearing buffers.
  const std::uint64_t fits = std::min<std::uint64_t>(blockSize, total + 1);
  std::vector<std::uint8_t> buffer(std::max<std::size_t>(static_cast<std::size_t>(fits), 1));
  std::uint64_t done = 0;
  for (;;) {
    if (meter != nullptr) meter->Update(done, total);
    const IoResult got = file.ReadSome(buffer.data(), buffer.size());
    if (got.error) return got.error;
    if (got.count == 0) return done == total ? std::error_code() : Errc::ChangedWhileRead;
    done += got.count;
    if (done > total) return Errc::ChangedWhileRead;
    if (consume({buffer.data(), got.count})) return {};
  }
}

}  // namespace velkaro
