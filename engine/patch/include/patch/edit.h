// Editing one stretch of one file: open and lock it, find the stretch, write
// the replacement, sync and read it back, and report.
//
// Nothing here throws: expected ends are PatchStatus values, system failures
// carry their error code. Each run opens, locks and closes its own descriptor, so
// runs on different threads are independent.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "model/patch_table.h"
#include "model/progress.h"
#include "model/scanner.h"
#include "patch/read_blocks.h"
#include "system/file_io.h"

namespace velkaro {

// Why a run ended.
enum class PatchStatus {
  Patched,         // the replacement is written, synced and read back at `offset`
  Found,           // a stretch is at `offset`; the caller chose to write nothing
  NotFound,        // no stretch in the file; nothing written
  InvalidRequest,  // an edition or preset outside its enumeration; nothing opened
  CannotOpen,      // open failed (missing, no permission, read-only, ...); `error` is set
  NotRegularFile,  // a directory, FIFO, device or socket; never read
  Locked,          // another run holds the file; nothing read
  ReadFailed,      // taking the length or a read failed; nothing written
  WriteFailed,     // a seek, write, sync or close failed; see `content`
  VerifyFailed,    // the bytes read back differ from those written; see `content`
};

// What the stretch at `offset` holds when the run ends.
enum class FileContent {
  Original,     // the bytes found; the file is as it was
  Replacement,  // the bytes written
  Unknown,      // neither could be confirmed; a failed restore
};

struct PatchOutcome {
  PatchStatus status = PatchStatus::NotFound;
  std::filesystem::path file;
  std::uint64_t offset = 0;  // when a stretch was found
  std::error_code error{};   // of the failing call, none if none
  FileContent content = FileContent::Original;
  bool unlocked = false;  // the file system cannot lock: the run went on without a lock
  bool readOnly = false;  // CannotOpen for writing: the file is marked read-only (Windows)
};

class TemporaryWatch;

// Knobs of a run; the defaults are the product's.
struct PatchOptions {
  FileOps* ops = nullptr;  // system calls; null means SystemFileOps()
  std::size_t blockSize = kDefaultBlockSize;
  // RunPatch's shortest time between two progress positions (0 and 255 excepted).
  std::chrono::steady_clock::duration progressInterval = std::chrono::milliseconds(16);
  TemporaryWatch* temporaries = nullptr;  // told of a backup's temporary copy; may be null

  // The system calls a run makes: `ops`, or the system's own.
  FileOps& Ops() const noexcept { return ops != nullptr ? *ops : SystemFileOps(); }
};

// The PatchOutcome of a failed OpenRegularFile.
PatchOutcome OpenFailure(const std::filesystem::path& file, const OpenedFile& opened);

// Given the run's open, locked file, the bytes to write over the stretch (as
// long as the stretch), or nullopt to write nothing. It may read the file (its
// position is not kept) but must not write it.
using ReplacementChooser = std::function<std::optional<ByteString>(File& file)>;

// Opens `file` for update (never a non-regular file), holding it alone (see
// OpenRegularFile), and checks that the bytes at `offset`, found by a
// read-only pass, are still `expected`; otherwise nothing is written and the
// run ends NotFound. Then writes the chosen replacement, syncs and reads it
// back; if a write fails, or the bytes read back differ, `expected` is written
// back where possible.
PatchOutcome EditStretchAt(const std::filesystem::path& file, std::uint64_t offset, BytePattern expected,
                           const ReplacementChooser& choose, const PatchOptions& options = {});

// Rewrites the edition's first unpatched stretch (see FirstUnpatched) with
// the preset's size: found in one pass over the file under the run's
// exclusive lock, which reads no further than the block that completes the
// stretch, then written, synced and read back as EditStretchAt does. `meter` (may be null) sees the scan; it is not
// finished here.
PatchOutcome PatchFile(const std::filesystem::path& file, GameEdition edition, ResolutionPreset preset,
                       ProgressMeter* meter, const PatchOptions& options = {});

}  // namespace velkaro
