// What the engine recognises in an executable: for each edition, its signature
// (the unpatched state), or the same stretch with another size written into
// its two fields as BuildStretch builds it: one of the known sizes, or any
// IsWritableSize() size where the code goes on as ours leaves it (the height
// constant's high half, the two bytes past the stretch, still zero). Nothing
// else is ever reported as ours. A plain instruction pair that ordinary
// programs also hold is thus claimed only with a size a display can have.
//
// Nothing here throws or prints: ends are status values, system failures carry
// their errno. Everything may be called from any thread.
#pragma once

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/patch_run.h"
#include "engine/patch_table.h"
#include "engine/scanner.h"
#include "engine/sha256.h"

namespace velkaro {

// The sizes that can be written and recognised besides kOriginalSize: the three
// presets first, in preset order, then the other common sizes.
std::span<const DisplaySize> KnownSizes() noexcept;
bool IsKnownSize(DisplaySize size) noexcept;

// "1920x1080": how sizes are written on a command line.
std::string SizeName(DisplaySize size);

// One edition's recognisable stretches, all of the signature's length: index 0
// is the signature itself (kOriginalSize), then one per known size, in
// KnownSizes() order. Built once; the spans stay valid for the program's life.
class StretchForms {
 public:
  explicit StretchForms(GameEdition edition);
  StretchForms(const StretchForms&) = delete;
  StretchForms& operator=(const StretchForms&) = delete;

  GameEdition Edition() const noexcept { return edition_; }
  std::span<const BytePattern> Patterns() const noexcept { return patterns_; }
  DisplaySize SizeAt(std::size_t pattern) const noexcept { return sizes_[pattern]; }

 private:
  GameEdition edition_;
  std::vector<ByteString> bytes_;
  std::vector<BytePattern> patterns_;
  std::vector<DisplaySize> sizes_;
};

const StretchForms& FormsOf(GameEdition edition) noexcept;

struct FoundStretch {
  GameEdition edition = GameEdition::Edition1;
  std::uint64_t offset = 0;  // of the stretch's first byte
  DisplaySize size{};        // kOriginalSize when unpatched
  ByteString following;      // the bytes after the stretch: two, or fewer where the file ends
};

struct Recognition {
  // Found (at least one edition's stretch), NotFound, or why the file could not
  // be read: CannotOpen, NotRegularFile, Locked, ReadFailed.
  PatchStatus status = PatchStatus::NotFound;
  std::filesystem::path file;
  int error = 0;
  bool unlocked = false;  // the file system cannot lock: read without a lock
  // Each edition's first recognised stretch, indexed by the edition's value.
  std::array<std::optional<FoundStretch>, 2> found;
  // Every recognised stretch of both editions, in file order.
  std::vector<FoundStretch> stretches;
  // The file's SHA-256 from the same read, when asked for and the read went through.
  std::optional<Sha256Digest> sha256;

  // The found stretches in file order (the same as `stretches`).
  std::vector<FoundStretch> InFileOrder() const;
  // The edition's recognised stretches, in file order.
  std::vector<FoundStretch> Of(GameEdition edition) const;
  // Whether some edition has more than one recognised stretch: which one is
  // the game's code cannot be told.
  bool Ambiguous() const;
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

// The error of a file whose SHA-256 was asked for but could not be computed
// (the hash's implementation failed): a read failure of that file, never a
// report without its hash. A code that reading a file never sets by itself.
inline constexpr int kDigestFailed = ENOTRECOVERABLE;

// Reads `path` once, front to back, and finds every recognised stretch of
// both editions, and the file's SHA-256 when `digest` is set. The file is
// opened read-only (a read-only file can be inspected) and shared with
// readers only, so a patch run in progress is refused (Locked) rather than
// read half-written. A file whose length changes while it is read is
// ReadFailed (kChangedWhileRead). `meter` (may be null) sees the scan; it is
// not finished here.
Recognition Recognize(const std::filesystem::path& path, ProgressMeter* meter, const PatchOptions& options = {},
                      bool digest = false);
// Recognize with the SHA-256 computed by `hash`, which must have been fed
// nothing: if it fails, the file is ReadFailed (kDigestFailed).
Recognition Recognize(const std::filesystem::path& path, ProgressMeter* meter, const PatchOptions& options,
                      Sha256& hash);

}  // namespace velkaro
