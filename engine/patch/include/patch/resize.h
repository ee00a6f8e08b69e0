// Changing the recognised stretch: patch, re-patch or restore one file, with
// an optional backup made first. Nothing else is ever rewritten.
//
// Nothing here throws or prints: ends are ResizeStatus values, system failures
// carry their error code and the file's name. Resize may be called from any thread;
// runs on one file exclude each other by the file's lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "patch/backup.h"
#include "model/sizes.h"
#include "patch/edit.h"
#include "model/patch_table.h"
#include "patch/recognition.h"

namespace velkaro {

struct ResizeRequest {
  DisplaySize target = kOriginalSize;  // kOriginalSize restores; any IsWritableSize() size patches
  std::optional<GameEdition> edition;  // nullopt: the edition whose stretch the file holds
  std::optional<std::uint64_t> offset;  // the recognised stretch at this offset; nullopt: the only one
  bool dryRun = false;                 // report what would change; open nothing for writing
  bool backup = false;                 // copy the file to FILE.bak before writing
};

enum class ResizeStatus {
  Changed,         // the stretch now holds the target: written, synced, read back
  AlreadyThere,    // the stretch already holds the target; nothing written
  WouldChange,     // dry run: `oldBytes` would become `newBytes`; nothing written
  Absent,          // no recognised stretch (of the requested edition); nothing written
  BothEditions,    // no edition requested and the file holds both editions' stretches
  Several,         // no offset requested and the file holds several stretches of the edition (`candidates`)
  InvalidTarget,   // the target is not IsWritableSize(); nothing opened
  Unrecognizable,  // the target written there would not be recognised afterwards (a size outside KnownSizes()
                   // where the code is not followed by two zero bytes), so it could not be restored; nothing written
  BackupConflict,  // something stands at FILE.bak that is not a copy of the file (`existing`); nothing written
  BackupFailed,    // the backup could not be made (`error`); nothing written
  Failed,          // reading or writing the file failed; see `run`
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
  std::error_code error{};                         // for BackupFailed
  PatchOutcome run;                                // for Failed: the failing run or read
  std::optional<std::uint64_t> searchedOffset;     // the offset asked for, if any
  std::vector<FoundStretch> candidates;            // for Several and BothEditions: every recognised stretch
                                                   // asked for, in file order
};

// Rewrites the recognised stretch with `target`: patch, re-patch or restore.
// The file is first read whole to find its stretches: one of the edition (or
// the one at the requested offset) is changed, several are refused. Then,
// under the same exclusive lock as a patch run, the stretch is checked to be
// unchanged and the target to be recognisable there once written (checked
// in the first pass too, so a dry run says the same), the backup (if asked for) is made from the run's own handle
// through the same FileOps, and the new bytes are written, synced, read back
// and put back on failure. `progress` (may be empty) receives each pass's
// positions from 0 to 255.
ResizeOutcome Resize(const std::filesystem::path& path, const ResizeRequest& request,
                     const ProgressMeter::Sink& progress, const PatchOptions& options = {});

}  // namespace velkaro
