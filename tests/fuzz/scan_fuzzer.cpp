// Differential check of the dialog's search and its patch run against
// std::search for the signature.
// Input: byte 0 picks the edition and preset, bytes 1-2 the read-block size,
// the rest is the file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "model/stretch.h"
#include "patch/edit.h"

namespace {

using velkaro::fuzz::Mismatch;
using velkaro::fuzz::ScratchFile;
using velkaro::fuzz::WriteScratch;

using Bytes = std::vector<std::uint8_t>;

// Durability is not what is fuzzed here: skipping fsync keeps the rate up.
class NoSyncOps : public velkaro::FileOps {
 public:
  int Fsync(int) noexcept override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const auto edition = static_cast<velkaro::GameEdition>(data[0] & 1);
  const auto preset = static_cast<velkaro::ResolutionPreset>((data[0] >> 1) % 3);
  const std::size_t block = 1 + ((std::size_t{data[1]} << 8 | data[2]) % 4096);
  const Bytes file(data + 3, data + size);

  const velkaro::EditionSignature signature = velkaro::GetEditionPatch(edition).signature;
  const auto expected = std::search(file.begin(), file.end(), signature.begin(), signature.end());

  // The dialog's search, fed in blocks.
  velkaro::FirstUnpatched search(edition);
  bool found = false;
  for (std::size_t at = 0; at < file.size() && !found; at += block) {
    found = search.Feed({file.data() + at, std::min(block, file.size() - at)});
  }
  search.Finish();
  const std::optional<std::uint64_t> hit = search.Offset();
  if (hit.has_value() != (expected != file.end())) Mismatch("search found / missed");
  if (hit && *hit != static_cast<std::uint64_t>(expected - file.begin())) Mismatch("search offset");

  // The whole run on a real file: exactly the replacement's bytes change, at that offset.
  WriteScratch(file);
  NoSyncOps ops;
  const velkaro::PatchOutcome outcome = velkaro::PatchFile(ScratchFile(), edition, preset, nullptr, {&ops, block});
  std::ifstream in(ScratchFile(), std::ios::binary);
  const Bytes after{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

  Bytes want = file;
  if (expected != file.end()) {
    const velkaro::ByteString replacement = velkaro::BuildReplacement(edition, preset);
    std::copy(replacement.begin(), replacement.end(), want.begin() + (expected - file.begin()));
    if (outcome.status != velkaro::PatchStatus::Patched) Mismatch("run did not patch");
    if (outcome.offset != static_cast<std::uint64_t>(expected - file.begin())) Mismatch("run offset");
  } else if (outcome.status != velkaro::PatchStatus::NotFound) {
    Mismatch("run status without a signature");
  }
  if (after != want) Mismatch("file bytes after the run");
  return 0;
}
