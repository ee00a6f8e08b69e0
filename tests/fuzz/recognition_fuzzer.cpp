// Differential check of the recognition search against std::search over every
// recognised form. Input: bytes 0-1 pick the read-block size, the rest is the file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "engine/recognition.h"

namespace {

using velkaro::fuzz::Mismatch;
using velkaro::fuzz::ScratchFile;
using velkaro::fuzz::WriteScratch;

using Bytes = std::vector<std::uint8_t>;

// The first offset at which any form of the edition matches, and that form's size.
std::optional<velkaro::FoundStretch> Reference(const Bytes& file, velkaro::GameEdition edition) {
  const velkaro::StretchForms& forms = velkaro::FormsOf(edition);
  std::optional<velkaro::FoundStretch> best;
  for (std::size_t i = 0; i < forms.Patterns().size(); ++i) {
    const auto pattern = forms.Patterns()[i];
    const auto at = std::search(file.begin(), file.end(), pattern.begin(), pattern.end());
    if (at == file.end()) continue;
    const auto offset = static_cast<std::uint64_t>(at - file.begin());
    if (!best || offset < best->offset) best = velkaro::FoundStretch{edition, offset, forms.SizeAt(i)};
  }
  return best;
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
  bool any = false;
  for (velkaro::GameEdition edition : velkaro::kAllEditions) {
    const auto expected = Reference(file, edition);
    const auto& found = recognition.found[static_cast<std::size_t>(edition)];
    any = any || expected.has_value();
    if (found.has_value() != expected.has_value()) Mismatch("found / missed");
    if (found && (found->offset != expected->offset || !(found->size == expected->size))) Mismatch("offset or size");
  }
  if ((recognition.status == velkaro::PatchStatus::Found) != any) Mismatch("status");
  return 0;
}
