// Differential check of the block-wise recognition search against the rule
// applied at every offset of the whole file at once: block edges must neither
// hide nor invent a stretch. Input: bytes 0-1 pick the read-block size, the
// rest is the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "patch/recognition.h"

namespace {

using velkaro::fuzz::Mismatch;
using velkaro::fuzz::ScratchFile;
using velkaro::fuzz::WriteScratch;

using Bytes = std::vector<std::uint8_t>;

// Every stretch of both editions that the rule recognises, in file order.
std::vector<velkaro::FoundStretch> Reference(const Bytes& file) {
  std::vector<velkaro::FoundStretch> all;
  const std::span<const std::uint8_t> bytes(file);
  for (std::size_t offset = 0; offset < file.size(); ++offset) {
    for (velkaro::GameEdition edition : velkaro::kAllEditions) {
      if (const auto size = velkaro::RecognizeAt(edition, bytes.subspan(offset))) {
        all.push_back({edition, offset, *size, {}});
      }
    }
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t block = 1 + ((std::size_t{data[0]} << 8 | data[1]) % 4096);
  const Bytes file(data + 2, data + size);
  WriteScratch(file);
  velkaro::PatchOptions options;
  options.blockSize = block;
  const velkaro::Recognition recognition = velkaro::Recognize(ScratchFile(), nullptr, options);
  const std::vector<velkaro::FoundStretch> expected = Reference(file);
  if (recognition.stretches.size() != expected.size()) Mismatch("found / missed");
  for (std::size_t i = 0; i < expected.size() && i < recognition.stretches.size(); ++i) {
    const velkaro::FoundStretch& got = recognition.stretches[i];
    if (got.edition != expected[i].edition || got.offset != expected[i].offset || !(got.size == expected[i].size)) {
      Mismatch("edition, offset or size");
    }
  }
  if ((recognition.status == velkaro::PatchStatus::Found) != !expected.empty()) Mismatch("status");
  return 0;
}
