// What the engine recognises at an offset: for each edition, its signature
// (the unpatched state), or the same stretch with another size written into
// its two fields as BuildStretch builds it: one of the known sizes, or any
// IsWritableSize() size where the code goes on as ours leaves it (the height
// constant's high half, the two bytes past the stretch, still zero). Nothing
// else is ever reported as ours. A plain instruction pair that ordinary
// programs also hold is thus claimed only with a size a display can have.
// Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/patch_table.h"
#include "model/scanner.h"
#include "model/sizes.h"

namespace velkaro {

struct FoundStretch {
  GameEdition edition = GameEdition::Edition1;
  std::uint64_t offset = 0;  // of the stretch's first byte
  DisplaySize size{};        // kOriginalSize when unpatched
  ByteString following;      // the bytes after the stretch: two, or fewer where the file ends
};

// The size the edition's code holds at the start of `window` (the stretch and
// what follows it in the file), if it is recognised there: the signature, a
// known size, or an IsWritableSize() size followed by two zero bytes.
std::optional<DisplaySize> RecognizeAt(GameEdition edition, std::span<const std::uint8_t> window) noexcept;

// Whether the edition's stretch with `size` written into it, followed by
// `following` (the bytes after it in the file, as many as there are up to
// two), is recognised as holding `size`: true for kOriginalSize and the known
// sizes everywhere, for other sizes only where two zero bytes follow.
bool RecognizedAfterWriting(GameEdition edition, DisplaySize size, std::span<const std::uint8_t> following) noexcept;

// How many bytes past the stretch RecognizedAfterWriting looks at.
inline constexpr std::size_t kFollowingBytes = 2;

// A scanner that visits every start where the edition's fixed bytes match,
// with a window of the stretch and the kFollowingBytes after it, testing
// starts with `kernel` (see CandidateScanner).
CandidateScanner EditionScanner(GameEdition edition, ScanKernel kernel = FastestScanKernel());

// The edition's first unpatched stretch in a stream that arrives in blocks:
// the first start, in stream order, that EditionScanner visits and
// RecognizeAt finds holding kOriginalSize, which is the signature byte for
// byte. Nothing throws but memory exhaustion; one thread at a time. Not
// copyable: its scanner calls back into it.
class FirstUnpatched {
 public:
  explicit FirstUnpatched(GameEdition edition, ScanKernel kernel = FastestScanKernel());
  FirstUnpatched(const FirstUnpatched&) = delete;
  FirstUnpatched& operator=(const FirstUnpatched&) = delete;

  // Consumes the next bytes of the stream; true once the stretch is found, when the rest is not needed.
  bool Feed(std::span<const std::uint8_t> block);
  // Ends the stream: looks at the starts whose window its end cut short.
  void Finish();
  // Where the stretch starts, once found.
  std::optional<std::uint64_t> Offset() const noexcept { return offset_; }

 private:
  GameEdition edition_;
  CandidateScanner scanner_;
  CandidateScanner::Visit visit_;
  std::optional<std::uint64_t> offset_;
};

}  // namespace velkaro
