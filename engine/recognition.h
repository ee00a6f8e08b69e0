// What the engine recognises in an executable, and changing it: for each
// edition, its signature (the unpatched state) or the same stretch with one of
// the known sizes written into its two fields, byte for byte as BuildStretch
// builds it. Nothing else is ever reported as ours or rewritten.
//
// Nothing here throws or prints: ends are status values, system failures carry
// their errno.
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
  // The failure as a PatchOutcome, for DescribeOutcome.
  PatchOutcome AsOutcome() const;
};

// Reads `path` once, front to back, and finds each edition's first recognised
// stretch. The file is opened read-only (a read-only file can be inspected)
// and shared with readers only, so a patch run in progress is refused
// (Locked) rather than read half-written. `meter` (may be null) sees the scan; it is
// not finished here.
Recognition Recognize(const std::filesystem::path& path, ProgressMeter* meter, const PatchOptions& options = {});

struct ResizeRequest {
  DisplaySize target = kOriginalSize;  // kOriginalSize restores; otherwise a known size
  std::optional<GameEdition> edition;  // nullopt: the edition whose stretch the file holds
  bool dryRun = false;                 // report what would change; open nothing for writing
  bool backup = false;                 // copy the file to FILE.bak before writing
};

enum class ResizeStatus {
  Changed,         // the stretch now holds the target: written, synced, read back
  AlreadyThere,    // the stretch already holds the target; nothing written
  WouldChange,     // dry run: `oldBytes` would become `newBytes`; nothing written
  Absent,          // no recognised stretch (of the requested edition); nothing written
  Ambiguous,       // no edition requested and the file holds both editions' stretches
  InvalidTarget,   // the target is neither kOriginalSize nor a known size; nothing opened
  BackupConflict,  // something stands at FILE.bak that is not a copy of the file (`existing`); nothing written
  BackupFailed,    // the backup could not be made (`error`); nothing written
  Failed,          // reading or writing the file failed; see `run`
};

// What stood at FILE.bak when it could not serve as the backup.
enum class ExistingBackup {
  None,        // no conflict
  Differs,     // a regular file with other bytes
  Link,        // a symbolic link (dangling or not), never followed
  SameFile,    // the file itself under another name (a hard link)
  NotRegular,  // a directory, FIFO, device, ...
};

struct ResizeOutcome {
  ResizeStatus status = ResizeStatus::Absent;
  std::filesystem::path file;
  std::optional<GameEdition> searched;  // the edition looked for; nullopt: both
  std::optional<GameEdition> edition;   // when a stretch was found
  std::uint64_t offset = 0;
  DisplaySize before{};  // the size the stretch held
  DisplaySize target{};
  ByteString oldBytes;                             // the stretch as found
  ByteString newBytes;                             // the stretch with the target
  std::filesystem::path backup;                    // the backup made or kept; empty if none
  ExistingBackup existing = ExistingBackup::None;  // for BackupConflict
  int error = 0;                                   // for BackupFailed
  PatchOutcome run;                                // for Failed: the failing run or read
};

// The backup's name: the file's name with ".bak" appended.
std::filesystem::path BackupPath(const std::filesystem::path& file);

// Rewrites the first recognised stretch of the edition with `target`: patch,
// re-patch or restore. Under the same exclusive lock as a patch run, the
// stretch is found, the backup (if asked for) is made from the run's own
// handle through the same FileOps, and the new bytes are
// written, synced, read back and put back on failure. Without an edition the
// file is first read to tell which edition it holds. `progress` (may be empty)
// receives each pass's positions from 0 to 255.
ResizeOutcome Resize(const std::filesystem::path& path, const ResizeRequest& request,
                     const ProgressMeter::Sink& progress, const PatchOptions& options = {});

}  // namespace velkaro
