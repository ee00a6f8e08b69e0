/*
 * Reads an executable front to back once, passing each block to an optional hash and to one
 * candidate scanner per edition. The scanners are told which signature bytes no size can change;
 * RecognizeAt then judges each candidate by its two size fields and the bytes that follow.
 * Accepted stretches are sorted by offset, which gives each edition's first one and the final
 * status. RecognizedAfterWriting puts a stretch built in memory through the same RecognizeAt, so a
 * size can be tested before it is written.
 */
#include "engine/recognition.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "engine/display_size.h"

namespace velkaro {
namespace {

// Order matters: StretchForms puts kOriginalSize in front, so entry i here is pattern i + 1 there.
// 1920x1080, entry 2, is pattern 3.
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

// Works on a copy that keeps `file` and `unlocked` but drops finds and digest, so a read that
// broke off half way reports no partial result.
Recognition ReadFailure(Recognition r, PatchStatus status, int error) {
  r.status = status;
  r.error = error;
  r.found = {};
  r.stretches.clear();
  r.sha256.reset();
  return r;
}

// Which of the signature's bytes stay the same whatever size it holds.
class FixedBytes {
 public:
  explicit FixedBytes(GameEdition edition) {
    const EditionPatch& row = GetEditionPatch(edition);
    length_ = std::min(row.signature.size(), flags_.size());
    std::fill_n(flags_.begin(), length_, true);
    // Each size field is 16 bits wide, so two flags are cleared per field.
    for (const std::size_t field : {row.widthOffset, row.heightOffset}) {
      flags_[field] = false;
      flags_[field + 1] = false;
    }
  }
  std::span<const bool> Flags() const noexcept { return {flags_.data(), length_}; }

 private:
  std::array<bool, 16> flags_{};
  std::size_t length_ = 0;
};

const FixedBytes& FixedOf(GameEdition edition) {
  // Built on first use, and in the order of the editions' values, since the value is the index.
  static const FixedBytes fixed[] = {FixedBytes(GameEdition::Edition1), FixedBytes(GameEdition::Edition2)};
  return fixed[static_cast<std::size_t>(edition)];
}

std::uint16_t Field(std::span<const std::uint8_t> bytes, std::size_t at) {
  // Little-endian: the bytes 00 05 give 0x0500, which is 1280.
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// What the candidate window must hold past the stretch: the height constant's high half.
constexpr std::size_t kTrailing = kFollowingBytes;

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
  // Needs a loop of its own after `bytes_` is complete: the patterns are views into its strings,
  // and growing the vector could move them.
  for (const ByteString& b : bytes_) patterns_.emplace_back(b);
}

const StretchForms& FormsOf(GameEdition edition) noexcept {
  static const StretchForms forms[] = {StretchForms(GameEdition::Edition1), StretchForms(GameEdition::Edition2)};
  return forms[static_cast<std::size_t>(edition)];
}

std::vector<FoundStretch> Recognition::InFileOrder() const { return stretches; }

std::vector<FoundStretch> Recognition::Of(GameEdition edition) const {
  std::vector<FoundStretch> of;
  for (const FoundStretch& f : stretches) {
    if (f.edition == edition) of.push_back(f);
  }
  return of;
}

bool Recognition::Ambiguous() const {
  // Counted per edition: one stretch of each edition is not ambiguous, two of the same edition
  // are.
  return std::any_of(std::begin(kAllEditions), std::end(kAllEditions),
                     [this](GameEdition e) { return Of(e).size() > 1; });
}

std::optional<DisplaySize> RecognizeAt(GameEdition edition, std::span<const std::uint8_t> window) noexcept {
  const EditionPatch& row = GetEditionPatch(edition);
  const std::size_t length = row.signature.size();
  // A window cut short by the end of the file may lack the following bytes, but it must hold the
  // whole stretch.
  if (window.size() < length) return std::nullopt;
  const std::span<const bool> fixed = FixedOf(edition).Flags();
  for (std::size_t i = 0; i < length; ++i) {
    if (fixed[i] && window[i] != row.signature[i]) return std::nullopt;
  }
  const DisplaySize size{Field(window, row.widthOffset), Field(window, row.heightOffset)};
  // These sizes are accepted whatever follows the stretch, even at the very end of the file.
  if (size == kOriginalSize || IsKnownSize(size)) return size;
  // The length test comes first, as it guards the two reads past the stretch. With fewer than two
  // bytes left, a size outside the table is refused.
  const bool continuesAsOurs = window.size() >= length + kTrailing && window[length] == 0 && window[length + 1] == 0;
  if (continuesAsOurs && IsWritableSize(size)) return size;
  return std::nullopt;
}

bool RecognizedAfterWriting(GameEdition edition, DisplaySize size, std::span<const std::uint8_t> following) noexcept {
  const EditionPatch& row = GetEditionPatch(edition);
  std::array<std::uint8_t, 16 + kTrailing> window{};
  const std::size_t length = std::min(row.signature.size(), window.size() - kTrailing);
  std::copy_n(row.signature.begin(), length, window.begin());
  // Low byte first, as Field reads it back: 1920 is 0x0780 and is stored as 80 07.
  for (const auto& [at, value] : {std::pair{row.widthOffset, size.width}, std::pair{row.heightOffset, size.height}}) {
    window[at] = static_cast<std::uint8_t>(value & 0xFF);
    window[at + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  const std::size_t tail = std::min(following.size(), kTrailing);
  std::copy_n(following.begin(), tail, window.begin() + static_cast<std::ptrdiff_t>(length));
  // The window ends after the bytes really given, so the array's zero filling never passes for
  // file content. With one following byte it is one too short for a size outside the table. An
  // unrecognised window yields nullopt, which compares unequal to `size`.
  return RecognizeAt(edition, {window.data(), length + tail}) == size;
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

    auto scannerOf = [](GameEdition edition) {
      return CandidateScanner(GetEditionPatch(edition).signature, FixedOf(edition).Flags(),
                              GetEditionPatch(edition).signature.size() + kTrailing);
    };
    CandidateScanner scanners[] = {scannerOf(GameEdition::Edition1), scannerOf(GameEdition::Edition2)};
    auto visitorOf = [&r](GameEdition edition) {
      return [&r, edition](std::uint64_t offset, std::span<const std::uint8_t> window) {
        const auto size = RecognizeAt(edition, window);
        if (!size) return;
        // Cannot start past the window's end: RecognizeAt has already refused windows shorter than
        // the signature.
        const std::span<const std::uint8_t> following = window.subspan(GetEditionPatch(edition).signature.size());
        r.stretches.push_back({edition, offset, *size, ByteString(following.begin(), following.end())});
      };
    };
    const CandidateScanner::Visit visitors[] = {visitorOf(GameEdition::Edition1), visitorOf(GameEdition::Edition2)};
    const int error = ReadBlocks(file, total, meter, options.blockSize, [&](std::span<const std::uint8_t> block) {
      if (hash != nullptr) hash->Update(block);
      for (std::size_t e = 0; e < std::size(scanners); ++e) scanners[e].Feed(block, visitors[e]);
      // Reading goes on after a find, since later stretches and the digest need the whole file.
      return false;
    });
    if (error != 0) return ReadFailure(r, PatchStatus::ReadFailed, error);
    // Candidates near the end of the file, with fewer following bytes than the full window, are
    // still to be reported, so this comes after the last block and before the sort.
    for (std::size_t e = 0; e < std::size(scanners); ++e) scanners[e].Finish(visitors[e]);
    // Within one block Edition1's finds arrive before Edition2's, so offsets 900 and 300 may come
    // in that order. The loop below relies on the sort: the first entry it meets for an edition is
    // the one with the lowest offset.
    std::stable_sort(r.stretches.begin(), r.stretches.end(),
                     [](const FoundStretch& a, const FoundStretch& b) { return a.offset < b.offset; });
    for (const FoundStretch& f : r.stretches) {
      auto& first = r.found[static_cast<std::size_t>(f.edition)];
      if (!first) first = f;
    }
    if (hash != nullptr) {
      r.sha256 = hash->Finish();
      // A failed digest discards the stretches too, even though the scan itself succeeded.
      if (!r.sha256) return ReadFailure(r, PatchStatus::ReadFailed, kDigestFailed);
    }
    r.status = r.stretches.empty() ? PatchStatus::NotFound : PatchStatus::Found;
    return r;
  } catch (const std::bad_alloc&) {
    return ReadFailure(r, PatchStatus::ReadFailed, ENOMEM);
  }
}

}  // namespace

Recognition Recognize(const std::filesystem::path& path, ProgressMeter* meter, const PatchOptions& options,
                      bool digest) {
  if (!digest) return RecognizeHashing(path, meter, options, nullptr);
  Sha256 hash;
  return RecognizeHashing(path, meter, options, &hash);
}

// A completed read finishes `hash` and a broken one may leave it partly fed, so each file needs a
// fresh object.
Recognition Recognize(const std::filesystem::path& path, ProgressMeter* meter, const PatchOptions& options,
                      Sha256& hash) {
  return RecognizeHashing(path, meter, options, &hash);
}

}  // namespace velkaro
