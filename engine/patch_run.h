// One patch run over one file: open and lock it, find the first stretch, write
// the replacement, sync and read it back, and report.
//
// Nothing here throws: expected ends are PatchStatus values, system failures
// carry their errno. Each run opens, locks and closes its own descriptor, so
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
#include <string_view>

#include "engine/file_io.h"
#include "engine/patch_table.h"
#include "engine/scanner.h"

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
  std::size_t pattern = 0;   // which of the searched stretches was found
  int error = 0;             // errno of the failing call, 0 if none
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

// Given the index of the stretch found and the run's open, locked file, the
// bytes to write over it (as long as the stretch), or nullopt to write nothing.
// It may read the file (its position is not kept) but must not write it.
using ReplacementChooser = std::function<std::optional<ByteString>(std::size_t pattern, File& file)>;

// Opens `file` for update (never a non-regular file), holding it alone (see
// OpenRegularFile), finds the first occurrence of any of `patterns` (all one
// length), writes the chosen replacement, syncs and reads it back. If a write
// fails, or the bytes read back differ, the found bytes are written back where
// possible. `meter` (may be null) sees the scan; it is not finished here.
PatchOutcome EditFirstStretch(const std::filesystem::path& file, std::span<const BytePattern> patterns,
                              const ReplacementChooser& choose, ProgressMeter* meter, const PatchOptions& options = {});

// As EditFirstStretch, for a stretch already found by a read-only pass: under
// the lock, the bytes at `offset` must still be `expected` (pattern 0 for
// `choose`); otherwise nothing is written and the run ends NotFound.
PatchOutcome EditStretchAt(const std::filesystem::path& file, std::uint64_t offset, BytePattern expected,
                           const ReplacementChooser& choose, const PatchOptions& options = {});

// Rewrites the first occurrence of the edition's signature with the preset's size.
PatchOutcome PatchFile(const std::filesystem::path& file, GameEdition edition, ResolutionPreset preset,
                       ProgressMeter* meter, const PatchOptions& options = {});

inline constexpr std::string_view kPatchedMessage = "Patched Successfully!";
inline constexpr std::string_view kNotPatchedMessage = "Not Patched!";

// What a run needs from its front end. Every call is synchronous: it returns
// once the front end has carried it out (ShowResultMessage once the user has
// closed the message). Calls come from the run's thread, in this order:
// SetProgressRange(0, 255); SetProgressPos(0); EnableGo(false);
// EnableCancel(false); SetProgressPos with strictly increasing positions up
// to 255 (the last always 255), at most about one per
// PatchOptions::progressInterval; ShowResultMessage with kPatchedMessage or
// kNotPatchedMessage; EnableCancel(true). EnableGo(true) is never called.
// The view must outlive the run.
class PatchRunView {
 public:
  virtual ~PatchRunView() = default;
  virtual void SetProgressRange(int lower, int upper) = 0;
  virtual void SetProgressPos(int pos) = 0;
  virtual void EnableGo(bool enable) = 0;
  virtual void EnableCancel(bool enable) = 0;
  virtual void ShowResultMessage(std::string_view text) = 0;
};

// PatchFile driven through `view`; true exactly when the run ended Patched:
// written, synced, read back and closed. A run that fails only at the close
// returns false although the replacement is on disk (the outcome's `content`
// says so). The outcome, if asked for, is stored in `*outcome`.
bool RunPatch(const std::filesystem::path& fileName, GameEdition edition, ResolutionPreset preset, PatchRunView& view,
              const PatchOptions& options, PatchOutcome* outcome = nullptr);
bool RunPatch(const std::filesystem::path& fileName, GameEdition edition, ResolutionPreset preset, PatchRunView& view);

// One run as a front end starts it, copied when the user confirms it: the
// worker owns its copy, so nothing the dialog does afterwards reaches the run.
struct RunRequest {
  std::filesystem::path file;  // absolute: the current directory plays no part
  GameEdition edition = GameEdition::Edition1;
  ResolutionPreset preset = ResolutionPreset::Res1280x720;
  PatchOptions options;
};

// The request for a dialog's two radio-group values, or nullopt when either is
// outside its enumeration (a group with no button checked).
std::optional<RunRequest> MakeRunRequest(std::filesystem::path file, int edition, int preset,
                                         const PatchOptions& options);

// RunPatch for a request; what a front end's worker thread runs.
bool RunPatch(const RunRequest& request, PatchRunView& view);

}  // namespace velkaro
