// What the engine recognises in an executable: for each edition, its signature
// (the unpatched state) or the same stretch with one of the known sizes written
// into its two fields, byte for byte as BuildStretch builds it. Nothing else is
// ever reported as ours.
//
// Nothing here throws or prints: ends are status values, system failures carry
// their errno. Everything may be called from any thread.
#pragma once

#include <array>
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

  // The found stretches in file order.
  std::vector<FoundStretch> InFileOrder() const;
};

// Reads `path` once, front to back, and finds each edition's first recognised
// stretch. The file is opened read-only (a read-only file can be inspected)
// and shared with readers only, so a patch run in progress is refused
// (Locked) rather than read half-written. `meter` (may be null) sees the scan; it is
// not finished here.
Recognition Recognize(const std::filesystem::path& path, ProgressMeter* meter, const PatchOptions& options = {});

}  // namespace velkaro
