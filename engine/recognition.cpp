#include "engine/recognition.h"

#include <algorithm>
#include <cerrno>
#include <new>

namespace velkaro {
namespace {

constexpr DisplaySize kKnownSizes[] = {
    {1280, 720},  {1366, 768},  {1920, 1080},  // the presets, in preset order
    {1280, 800},  {1440, 900},  {1600, 900},  {1680, 1050}, {1920, 1200},
    {2560, 1080}, {2560, 1440}, {3440, 1440}, {3840, 2160},
};

constexpr bool PresetsLeadTheTable() {
  for (std::size_t i = 0; i < std::size(kAllPresets); ++i) {
    const std::size_t preset = static_cast<std::size_t>(kAllPresets[i]);
    if (preset != i) return false;
  }
  return true;
}
static_assert(PresetsLeadTheTable(), "the presets' values index the head of the known sizes");

Recognition ReadFailure(Recognition r, PatchStatus status, int error) {
  r.status = status;
  r.error = error;
  r.found = {};
  return r;
}

}  // namespace

std::span<const DisplaySize> KnownSizes() noexcept { return kKnownSizes; }

bool IsKnownSize(DisplaySize size) noexcept {
  return std::find(std::begin(kKnownSizes), std::end(kKnownSizes), size) != std::end(kKnownSizes);
}

std::string SizeName(DisplaySize size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

StretchForms::StretchForms(GameEdition edition) : edition_(edition) {
  sizes_.push_back(kOriginalSize);
  sizes_.insert(sizes_.end(), std::begin(kKnownSizes), std::end(kKnownSizes));
  for (const DisplaySize size : sizes_) bytes_.push_back(BuildStretch(edition, size));
  for (const ByteString& b : bytes_) patterns_.emplace_back(b);
}

const StretchForms& FormsOf(GameEdition edition) noexcept {
  static const StretchForms forms[] = {StretchForms(GameEdition::Edition1), StretchForms(GameEdition::Edition2)};
  return forms[static_cast<std::size_t>(edition)];
}

std::vector<FoundStretch> Recognition::InFileOrder() const {
  std::vector<FoundStretch> stretches;
  for (const auto& f : found) {
    if (f) stretches.push_back(*f);
  }
  std::sort(stretches.begin(), stretches.end(),
            [](const FoundStretch& a, const FoundStretch& b) { return a.offset < b.offset; });
  return stretches;
}

Recognition Recognize(const std::filesystem::path& path, ProgressMeter* meter, const PatchOptions& options) {
  Recognition r;
  r.file = path;
  try {
    File file;
    // Read-only, so a read-only file can be inspected; shared with readers
    // only, so a patch run in progress is refused rather than read half-written.
    const OpenedFile opened = OpenRegularFile(path, Access::Read, options.Ops(), file);
    if (const PatchOutcome failed = OpenFailure(path, opened); failed.status != PatchStatus::Found) {
      return ReadFailure(r, failed.status, failed.error);
    }
    r.unlocked = opened.unlocked;
    const std::uint64_t total = opened.length;

    StretchScanner scanners[] = {StretchScanner(FormsOf(GameEdition::Edition1).Patterns()),
                                 StretchScanner(FormsOf(GameEdition::Edition2).Patterns())};
    const int error = ReadBlocks(file, total, meter, options.blockSize, [&](std::span<const std::uint8_t> block) {
      for (const GameEdition edition : kAllEditions) {
        auto& slot = r.found[static_cast<std::size_t>(edition)];
        if (slot) continue;
        if (auto hit = scanners[static_cast<std::size_t>(edition)].Feed(block)) {
          slot = FoundStretch{edition, hit->offset, FormsOf(edition).SizeAt(hit->pattern)};
        }
      }
      return r.found[0] && r.found[1];
    });
    if (error != 0) return ReadFailure(r, PatchStatus::ReadFailed, error);
    r.status = (r.found[0] || r.found[1]) ? PatchStatus::Found : PatchStatus::NotFound;
    return r;
  } catch (const std::bad_alloc&) {
    return ReadFailure(r, PatchStatus::ReadFailed, ENOMEM);
  }
}

}  // namespace velkaro
