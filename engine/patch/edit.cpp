#include "patch/edit.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "model/stretch.h"

namespace velkaro {
namespace {

PatchOutcome Ended(PatchStatus status, const std::filesystem::path& file, int error = 0) {
  PatchOutcome outcome;
  outcome.status = status;
  outcome.file = file;
  outcome.error = error;
  return outcome;
}

// Puts `original` back at `offset` and confirms it on disk, reading it back
// into `check` (as long as `original`): nothing is allocated once the file
// has been written to, so what it holds is always what is reported.
FileContent Restore(File& file, std::uint64_t offset, BytePattern original, std::span<std::uint8_t> check) {
  const int savedErrno = errno;
  FileContent content = FileContent::Unknown;
  if (file.WriteAt(offset, original.data(), original.size()) && file.Sync() == 0 &&
      file.ReadAt(offset, check.data(), check.size()) == static_cast<ssize_t>(check.size()) &&
      std::equal(check.begin(), check.end(), original.begin())) {
    content = FileContent::Original;
  }
  errno = savedErrno;
  return content;
}

// Writes `replacement` (as long as `original`) at the outcome's offset. The
// read-back buffer is allocated before the first write and the outcome is
// moved, not copied: a failed allocation can end the run only while the file
// is as it was.
PatchOutcome WriteStretch(File& file, PatchOutcome outcome, BytePattern original, const ByteString& replacement) {
  const std::uint64_t offset = outcome.offset;
  ByteString check(replacement.size());
  auto end = [&outcome](PatchStatus status, int error, FileContent content) {
    outcome.status = status;
    outcome.error = error;
    outcome.content = content;
  };

  std::size_t written = 0;
  if (!file.WriteAt(offset, replacement.data(), replacement.size(), &written)) {
    const int error = errno;
    end(PatchStatus::WriteFailed, error, written == 0 ? FileContent::Original : Restore(file, offset, original, check));
    return outcome;
  }
  if (const int error = file.Sync(); error != 0) {
    end(PatchStatus::WriteFailed, error, Restore(file, offset, original, check));
    return outcome;
  }
  const ssize_t got = file.ReadAt(offset, check.data(), check.size());
  if (got != static_cast<ssize_t>(check.size()) || check != replacement) {
    const int error = got < 0 ? errno : 0;
    end(PatchStatus::VerifyFailed, error, Restore(file, offset, original, check));
    return outcome;
  }
  // Synced and read back: whatever close says, the new bytes are on disk.
  if (const int error = file.Close(); error != 0) {
    end(PatchStatus::WriteFailed, error, FileContent::Replacement);
    return outcome;
  }
  end(PatchStatus::Patched, 0, FileContent::Replacement);
  return outcome;
}

}  // namespace

PatchOutcome OpenFailure(const std::filesystem::path& file, const OpenedFile& opened) {
  switch (opened.status) {
    case OpenStatus::Opened: break;
    case OpenStatus::CannotOpen: {
      PatchOutcome outcome = Ended(PatchStatus::CannotOpen, file, opened.error);
      outcome.readOnly = opened.readOnly;
      return outcome;
    }
    case OpenStatus::NotRegularFile: return Ended(PatchStatus::NotRegularFile, file, opened.error);
    case OpenStatus::Locked: return Ended(PatchStatus::Locked, file, opened.error);
    case OpenStatus::StatFailed: return Ended(PatchStatus::ReadFailed, file, opened.error);
  }
  PatchOutcome outcome = Ended(PatchStatus::Found, file);
  outcome.unlocked = opened.unlocked;
  return outcome;
}

PatchOutcome EditStretchAt(const std::filesystem::path& file, std::uint64_t offset, BytePattern expected,
                           const ReplacementChooser& choose, const PatchOptions& options) {
  try {
    File handle;
    const OpenedFile opened = OpenRegularFile(file, Access::ReadWrite, options.Ops(), handle);
    PatchOutcome outcome = OpenFailure(file, opened);
    if (outcome.status != PatchStatus::Found) return outcome;
    outcome.offset = offset;
    // Read front to back up to the stretch's end, as a scan reads.
    ByteString held;
    held.reserve(expected.size());
    const std::uint64_t end = offset + expected.size();
    std::uint64_t at = 0;
    const int error =
        end > opened.length
            ? 0
            : ReadBlocks(handle, opened.length, nullptr, options.blockSize, [&](std::span<const std::uint8_t> block) {
                const std::uint64_t blockEnd = at + block.size();
                if (blockEnd > offset && at < end) {
                  const auto from = static_cast<std::size_t>(offset > at ? offset - at : 0);
                  const auto to = static_cast<std::size_t>(std::min(blockEnd, end) - at);
                  held.insert(held.end(), block.begin() + static_cast<std::ptrdiff_t>(from),
                              block.begin() + static_cast<std::ptrdiff_t>(to));
                }
                at = blockEnd;
                return at >= end;
              });
    if (error != 0) {
      outcome.status = PatchStatus::ReadFailed;
      outcome.error = error;
      return outcome;
    }
    if (held.size() != expected.size() || !std::equal(held.begin(), held.end(), expected.begin())) {
      outcome.status = PatchStatus::NotFound;
      return outcome;
    }
    const std::optional<ByteString> replacement = choose ? choose(0, handle) : std::nullopt;
    if (!replacement) return outcome;
    if (replacement->size() != expected.size()) {
      outcome.status = PatchStatus::InvalidRequest;
      outcome.error = EINVAL;
      return outcome;
    }
    return WriteStretch(handle, outcome, expected, *replacement);
  } catch (const std::bad_alloc&) {
    return Ended(PatchStatus::ReadFailed, file, ENOMEM);
  }
}

PatchOutcome PatchFile(const std::filesystem::path& file, GameEdition edition, ResolutionPreset preset,
                       ProgressMeter* meter, const PatchOptions& options) {
  if (!ToGameEdition(static_cast<int>(edition)) || !ToResolutionPreset(static_cast<int>(preset))) {
    return Ended(PatchStatus::InvalidRequest, file, EINVAL);
  }
  try {
    File handle;
    const OpenedFile opened = OpenRegularFile(file, Access::ReadWrite, options.Ops(), handle);
    PatchOutcome outcome = OpenFailure(file, opened);
    if (outcome.status != PatchStatus::Found) return outcome;

    // Found and written under one lock: what is written over is what was found.
    FirstUnpatched search(edition);
    const int error = ReadBlocks(handle, opened.length, meter, options.blockSize,
                                 [&search](std::span<const std::uint8_t> block) { return search.Feed(block); });
    if (error != 0) {
      outcome.status = PatchStatus::ReadFailed;
      outcome.error = error;
      return outcome;
    }
    search.Finish();
    if (!search.Offset()) {
      outcome.status = PatchStatus::NotFound;
      return outcome;
    }
    outcome.offset = *search.Offset();
    const ByteString replacement = BuildReplacement(edition, preset);
    return WriteStretch(handle, outcome, GetEditionPatch(edition).signature, replacement);
  } catch (const std::bad_alloc&) {
    return Ended(PatchStatus::ReadFailed, file, ENOMEM);
  }
}

}  // namespace velkaro
