#include "patch/resize.h"

#include <algorithm>
#include <new>
#include <utility>

#include "model/sizes.h"

namespace velkaro {
namespace {

void Describe(ResizeOutcome& out, GameEdition edition, std::uint64_t offset, DisplaySize before) {
  out.edition = edition;
  out.offset = offset;
  out.before = before;
  out.oldBytes = BuildStretch(edition, before);
  out.newBytes = BuildStretch(edition, out.target);
}

// The read-only pass over what `seen` recognised of the file: which edition
// and which stretch, and for a dry run, what would change. Returns true when `out` is final; otherwise `chosen` is the
// stretch to change.
bool InspectSeen(const std::filesystem::path& path, const Recognition& seen, const ResizeRequest& request,
                 const PatchOptions& options, ResizeOutcome& out, FoundStretch& chosen) {
  out.run.unlocked = seen.unlocked;
  if (seen.status != PatchStatus::Found && seen.status != PatchStatus::NotFound) {
    out.status = ResizeStatus::Failed;
    out.run.status = seen.status;
    out.run.file = seen.file;
    out.run.error = seen.error;
    return true;
  }
  std::vector<FoundStretch> candidates;
  for (const FoundStretch& f : seen.stretches) {
    if (request.edition && f.edition != *request.edition) continue;
    if (request.offset && f.offset != *request.offset) continue;
    candidates.push_back(f);
  }
  if (candidates.empty()) {
    out.status = ResizeStatus::Absent;
    return true;
  }
  const bool bothEditions = std::any_of(candidates.begin(), candidates.end(),
                                        [&](const FoundStretch& f) { return f.edition != candidates.front().edition; });
  if (bothEditions && !request.offset) {
    out.status = ResizeStatus::BothEditions;
    out.candidates = candidates;
    return true;
  }
  if (candidates.size() > 1) {
    out.status = ResizeStatus::Several;
    out.candidates = candidates;
    return true;
  }
  chosen = candidates.front();
  const bool changes = chosen.size != request.target;
  if (changes && !RecognizedAfterWriting(chosen.edition, request.target, chosen.following)) {
    Describe(out, chosen.edition, chosen.offset, chosen.size);
    out.status = ResizeStatus::Unrecognizable;
    return true;
  }
  if (!request.dryRun) return false;

  Describe(out, chosen.edition, chosen.offset, chosen.size);
  if (!changes) {
    out.status = ResizeStatus::AlreadyThere;
    return true;
  }
  out.status = ResizeStatus::WouldChange;
  if (request.backup) {
    const BackupCheck check = CheckBackup(path, options.Ops());
    if (check.state == BackupState::Conflict) {
      out.status = ResizeStatus::BackupConflict;
      out.existing = check.existing;
    }
    if (check.state == BackupState::Failed) {
      out.status = ResizeStatus::BackupFailed;
      out.error = check.error;
    }
  }
  return true;
}

// The read-only pass, reading the file.
bool Inspect(const std::filesystem::path& path, const ResizeRequest& request, const ProgressMeter::Sink& progress,
             const PatchOptions& options, ResizeOutcome& out, FoundStretch& chosen) {
  ProgressMeter meter(progress);
  meter.Start();
  const Recognition seen = Recognize(path, &meter, options);
  meter.Finish();
  return InspectSeen(path, seen, request, options, out, chosen);
}

// Whether Resize takes `request` at all: a writable target and a known edition.
bool Valid(const ResizeRequest& request) {
  const bool editionValid = !request.edition || ToGameEdition(static_cast<int>(*request.edition));
  return editionValid && IsWritableSize(request.target);
}

// `out` as a run that ran out of memory.
void OutOfMemoryRun(const std::filesystem::path& path, ResizeOutcome& out) {
  out.status = ResizeStatus::Failed;
  out.run = PatchOutcome{};
  out.run.status = PatchStatus::ReadFailed;
  out.run.file = path;
  out.run.error = OutOfMemory();
}

// Fills `out`. From the first write on, nothing is allocated: the outcome is
// described beforehand and moved into place, so a failed allocation can end a
// run only while the file is as it was.
void ResizeChecked(const std::filesystem::path& path, const ResizeRequest& request,
                   const ProgressMeter::Sink& progress, const PatchOptions& options, ResizeOutcome& out) {
  if (!Valid(request)) {
    out.status = ResizeStatus::InvalidTarget;
    return;
  }
  out.searched = request.edition;
  out.searchedOffset = request.offset;
  FoundStretch chosen;
  if (Inspect(path, request, progress, options, out, chosen)) return;

  std::filesystem::path backupPath = BackupPath(path);
  std::optional<BackupCheck> backup;
  bool unrecognizable = false;
  std::error_code followingError;
  const ReplacementChooser choose = [&](File& file) -> std::optional<ByteString> {
    if (chosen.size == request.target) return std::nullopt;
    // The bytes past the stretch may have changed since the first pass.
    std::uint8_t following[kFollowingBytes];
    const std::size_t length = GetEditionPatch(chosen.edition).signature.size();
    const IoResult got = file.ReadAt(chosen.offset + length, following, sizeof following);
    if (got.error) {
      followingError = got.error;
      return std::nullopt;
    }
    if (!RecognizedAfterWriting(chosen.edition, request.target, {following, got.count})) {
      unrecognizable = true;
      return std::nullopt;
    }
    if (request.backup) {
      // From the run's own locked handle: the backup holds exactly the bytes
      // about to change, whatever happens to the file's name meanwhile.
      backup = EnsureBackup(file, backupPath, options.Ops(), options.temporaries);
      if (backup->state != BackupState::Same) return std::nullopt;
    }
    return BuildStretch(chosen.edition, request.target);
  };

  ByteString oldBytes = BuildStretch(chosen.edition, chosen.size);
  ByteString newBytes = BuildStretch(chosen.edition, request.target);
  PatchOutcome run = EditStretchAt(path, chosen.offset, oldBytes, choose, options);

  const bool inspectedUnlocked = out.run.unlocked;
  out.run = std::move(run);
  out.run.unlocked = out.run.unlocked || inspectedUnlocked;
  const PatchStatus ran = out.run.status;
  const bool held = ran == PatchStatus::Found || ran == PatchStatus::Patched || ran == PatchStatus::WriteFailed ||
                    ran == PatchStatus::VerifyFailed;
  if (held) {
    out.edition = chosen.edition;
    out.offset = chosen.offset;
    out.before = chosen.size;
    out.oldBytes = std::move(oldBytes);
    out.newBytes = std::move(newBytes);
  }
  if (backup && backup->state == BackupState::Same) out.backup = std::move(backupPath);

  switch (ran) {
    case PatchStatus::Patched: out.status = ResizeStatus::Changed; break;
    case PatchStatus::NotFound: out.status = ResizeStatus::Absent; break;
    case PatchStatus::Found:
      if (unrecognizable) {
        out.status = ResizeStatus::Unrecognizable;
      } else if (followingError) {
        out.status = ResizeStatus::Failed;
        out.run.status = PatchStatus::ReadFailed;
        out.run.error = followingError;
      } else if (!backup) {
        out.status = ResizeStatus::AlreadyThere;
      } else if (backup->state == BackupState::Conflict) {
        out.status = ResizeStatus::BackupConflict;
        out.existing = backup->existing;
      } else {
        out.status = ResizeStatus::BackupFailed;
        out.error = backup->error;
      }
      break;
    default: out.status = ResizeStatus::Failed; break;
  }
}

}  // namespace

ResizeOutcome Resize(const std::filesystem::path& path, const ResizeRequest& request,
                     const ProgressMeter::Sink& progress, const PatchOptions& options) {
  ResizeOutcome out;
  out.file = path;
  out.target = request.target;
  try {
    ResizeChecked(path, request, progress, options, out);
  } catch (const std::bad_alloc&) {
    OutOfMemoryRun(path, out);
  }
  return out;
}

}  // namespace velkaro
