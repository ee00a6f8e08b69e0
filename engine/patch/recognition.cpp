#include "patch/recognition.h"

#include <algorithm>
#include <new>
#include <utility>

#include "patch/patch_error.h"
#include "patch/read_blocks.h"

namespace velkaro {
namespace {

Recognition ReadFailure(Recognition r, PatchStatus status, std::error_code error) {
  r.status = status;
  r.error = error;
  r.stretches.clear();
  r.sha256.reset();
  return r;
}

}  // namespace

std::vector<FoundStretch> Recognition::InFileOrder() const { return stretches; }

std::vector<FoundStretch> Recognition::Of(GameEdition edition) const {
  std::vector<FoundStretch> of;
  for (const FoundStretch& f : stretches) {
    if (f.edition == edition) of.push_back(f);
  }
  return of;
}

bool Recognition::SeveralOfOneEdition() const {
  return std::any_of(std::begin(kAllEditions), std::end(kAllEditions),
                     [this](GameEdition e) { return Of(e).size() > 1; });
}

RecognitionScan::RecognitionScan(Sha256* hash)
    : hash_(hash),
      scanners_{EditionScanner(GameEdition::Edition1), EditionScanner(GameEdition::Edition2)},
      visitors_{[this](std::uint64_t offset, std::span<const std::uint8_t> window) {
                  Visit(GameEdition::Edition1, offset, window);
                },
                [this](std::uint64_t offset, std::span<const std::uint8_t> window) {
                  Visit(GameEdition::Edition2, offset, window);
                }} {}

void RecognitionScan::Visit(GameEdition edition, std::uint64_t offset, std::span<const std::uint8_t> window) {
  const auto size = RecognizeAt(edition, window);
  if (!size) return;
  const std::span<const std::uint8_t> following = window.subspan(GetEditionPatch(edition).signature.size());
  stretches_.push_back({edition, offset, *size, ByteString(following.begin(), following.end())});
}

void RecognitionScan::Feed(std::span<const std::uint8_t> block) {
  if (hash_ != nullptr) hash_->Update(block);
  for (std::size_t e = 0; e < std::size(scanners_); ++e) scanners_[e].Feed(block, visitors_[e]);
}

Recognition RecognitionScan::Finish() {
  Recognition r;
  for (std::size_t e = 0; e < std::size(scanners_); ++e) scanners_[e].Finish(visitors_[e]);
  std::stable_sort(stretches_.begin(), stretches_.end(),
                   [](const FoundStretch& a, const FoundStretch& b) { return a.offset < b.offset; });
  r.stretches = std::move(stretches_);
  if (hash_ != nullptr) {
    r.sha256 = hash_->Finish();
    if (!r.sha256) return ReadFailure(r, PatchStatus::ReadFailed, PatchErrc::DigestFailed);
  }
  r.status = r.stretches.empty() ? PatchStatus::NotFound : PatchStatus::Found;
  return r;
}

namespace {

// Recognize, hashing with `hash` when it is not null.
Recognition RecognizeHashing(const std::filesystem::path& path, ProgressMeter* meter, const PatchOptions& options,
                             Sha256* hash) {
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

    RecognitionScan scan(hash);
    const std::error_code error =
        ReadBlocks(file, total, meter, options.blockSize, [&scan](std::span<const std::uint8_t> block) {
          scan.Feed(block);
          return false;
        });
    if (error) return ReadFailure(r, PatchStatus::ReadFailed, error);
    Recognition seen = scan.Finish();
    seen.file = std::move(r.file);
    seen.unlocked = r.unlocked;
    return seen;
  } catch (const std::bad_alloc&) {
    return ReadFailure(r, PatchStatus::ReadFailed, OutOfMemory());
  }
}

}  // namespace

Recognition Recognize(const std::filesystem::path& path, ProgressMeter* meter, const PatchOptions& options,
                      bool digest) {
  if (!digest) return RecognizeHashing(path, meter, options, nullptr);
  Sha256 hash;
  return RecognizeHashing(path, meter, options, &hash);
}

Recognition Recognize(const std::filesystem::path& path, ProgressMeter* meter, const PatchOptions& options,
                      Sha256& hash) {
  return RecognizeHashing(path, meter, options, &hash);
}

}  // namespace velkaro
