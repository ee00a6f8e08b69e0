/*
 * Decides whether bytes hold an edition's signature with an acceptable size in it, and finds the
 * first place in a stream that still holds the original size. The same fixed-byte flags drive the
 * scanner's filter and RecognizeAt, which then judges the two size fields. FirstUnpatched passes
 * each block to its scanner, whose visits go through RecognizeAt. Blocks have to come in file
 * order, with Finish after the last one for starts whose full window never arrived.
 */
#include "model/stretch.h"

#include <algorithm>
#include <array>
#include <utility>

#include "model/sizes.h"

namespace velkaro {
namespace {

// Which of the signature's bytes stay the same whatever size it holds.
class FixedBytes {
 public:
  explicit FixedBytes(GameEdition edition) {
    const EditionPatch& row = GetEditionPatch(edition);
    length_ = std::min(row.signature.size(), flags_.size());
    std::fill_n(flags_.begin(), length_, true);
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

// Indexed by the enumerator's value, so the array has to keep the enum's order. Being static, it
// keeps the spans from Flags() valid after the call.
const FixedBytes& FixedOf(GameEdition edition) {
  static const FixedBytes fixed[] = {FixedBytes(GameEdition::Edition1), FixedBytes(GameEdition::Edition2)};
  return fixed[static_cast<std::size_t>(edition)];
}

// Low byte first: the bytes 80 07 give 0x0780, which is 1920.
std::uint16_t Field(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// What the candidate window must hold past the stretch: the height constant's high half.
constexpr std::size_t kTrailing = kFollowingBytes;

}  // namespace

std::optional<DisplaySize> RecognizeAt(GameEdition edition, std::span<const std::uint8_t> window) noexcept {
  const EditionPatch& row = GetEditionPatch(edition);
  const std::size_t length = row.signature.size();
  if (window.size() < length) return std::nullopt;
  const std::span<const bool> fixed = FixedOf(edition).Flags();
  for (std::size_t i = 0; i < length; ++i) {
    if (fixed[i] && window[i] != row.signature[i]) return std::nullopt;
  }
  const DisplaySize size{Field(window, row.widthOffset), Field(window, row.heightOffset)};
  if (size == kOriginalSize || IsKnownSize(size)) return size;
  // An unlisted size needs more proof: two zero bytes after the signature. A window cut short by
  // the end of the data cannot give it, so only the original and known sizes pass there.
  const bool continuesAsOurs = window.size() >= length + kTrailing && window[length] == 0 && window[length + 1] == 0;
  if (continuesAsOurs && IsWritableSize(size)) return size;
  return std::nullopt;
}

// Builds the window a write would leave and asks RecognizeAt itself, so the two cannot disagree.
// Fewer following bytes give a shorter window, as at the end of a file.
bool RecognizedAfterWriting(GameEdition edition, DisplaySize size, std::span<const std::uint8_t> following) noexcept {
  const EditionPatch& row = GetEditionPatch(edition);
  std::array<std::uint8_t, 16 + kTrailing> window{};
  const std::size_t length = std::min(row.signature.size(), window.size() - kTrailing);
  std::copy_n(row.signature.begin(), length, window.begin());
  for (const auto& [at, value] : {std::pair{row.widthOffset, size.width}, std::pair{row.heightOffset, size.height}}) {
    window[at] = static_cast<std::uint8_t>(value & 0xFF);
    window[at + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  const std::size_t tail = std::min(following.size(), kTrailing);
  std::copy_n(following.begin(), tail, window.begin() + static_cast<std::ptrdiff_t>(length));
  return RecognizeAt(edition, {window.data(), length + tail}) == size;
}

CandidateScanner EditionScanner(GameEdition edition, ScanKernel kernel) {
  const EditionPatch& row = GetEditionPatch(edition);
  return CandidateScanner(row.signature, FixedOf(edition).Flags(), row.signature.size() + kTrailing, kernel);
}

FirstUnpatched::FirstUnpatched(GameEdition edition, ScanKernel kernel)
    : edition_(edition),
      scanner_(EditionScanner(edition, kernel)),
      visit_([this](std::uint64_t offset, std::span<const std::uint8_t> window) {
        // Visits come in rising order, so the first match is kept and later ones in the same block
        // are ignored. The visitor holds this, so the object must stay where it was built.
        if (!offset_ && RecognizeAt(edition_, window) == kOriginalSize) offset_ = offset;
      }) {}

bool FirstUnpatched::Feed(std::span<const std::uint8_t> block) {
  if (!offset_) scanner_.Feed(block, visit_);
  return offset_.has_value();
}

void FirstUnpatched::Finish() {
  if (!offset_) scanner_.Finish(visit_);
}

}  // namespace velkaro
