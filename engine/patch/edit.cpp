#include "patch/edit.h"

#include <algorithm>
#include <new>

#include "model/stretch.h"

namespace velkaro {
namespace {

PatchOutcome Ended(PatchStatus status, const std::filesystem::path& file, std::error_code error = {}) {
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
  FileContent content = FileContent::Unknown;
  if (!file.WriteAt(offset, original.data(), original.size()).error && !file.Sync()) {
    const IoResult got = file.ReadAt(offset, check.data(), check.size());
    if (!got.error && got.count == check.size() && std::equal(check.begin(), check.end(), original.begin())) {
      content = FileContent::Original;
    }
  }
  return content;
}

// Writes `replacement` (as long as `original`) at the outcome's offset. The
// read-back buffer is allocated before the first write and the outcome is
// moved, not copied: a failed allocation can end the run only while the file
// is as it was.
PatchOutcome WriteStretch(File& file, PatchOutcome outcome, BytePattern original, const ByteString& replacement) {
  const std::uint64_t offset = outcome.offset;
  ByteString check(replacement.size());
  auto end = [&outcome](PatchStatus status, std::error_code error, FileContent content) {
    outcome.status = status;
    outcome.error = error;
    outcome.content = content;
  };

  if (const IoResult written = file.WriteAt(offset, replacement.data(), replacement.size()); written.error) {
    end(PatchStatus::WriteFailed, written.error,
        written.count == 0 ? FileContent::Original : Restore(file, offset, original, check));
    return outcome;
  }
  if (const std::error_code error = file.Sync()) {
    end(PatchStatus::WriteFailed, error, Restore(file, offset, original, check));
    return outcome;
  }
  const IoResult got = file.ReadAt(offset, check.data(), check.size());
  if (got.error || got.count != check.size() || check != replacement) {
    end(PatchStatus::VerifyFailed, got.error, Restore(file, offset, original, check));
    return outcome;
  }
  // Synced and read back: whatever close says, the new bytes are on disk.
  if (const std::error_code error = file.Close()) {
    end(PatchStatus::WriteFailed, error, FileContent::Replacement);
    return outcome;
  }
  end(PatchStatus::Patched, {}, FileContent::Replacement);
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
    const std::error_code error =
        end > opened.length
            ? std::error_code()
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
    if (error) {
      outcome.status = PatchStatus::ReadFailed;
      outcome.error = error;
      return outcome;
    }
    if (held.size() != expected.size() || !std::equal(held.begin(), held.end(), expected.begin())) {
      outcome.status = PatchStatus::NotFound;
      return outcome;
    }
    const std::optional<ByteString> replacement = choose ? choose(handle) : std::nullopt;
    if (!replacement) return outcome;
    if (replacement->size() != expected.size()) {
      outcome.status = PatchStatus::InvalidRequest;
      outcome.error = std::make_error_code(std::errc::invalid_argument);
      return outcome;
    }
    return WriteStretch(handle, outcome, expected, *replacement);
  } catch (const std::bad_alloc&) {
    return Ended(PatchStatus::ReadFailed, file, OutOfMemory());
  }
}

PatchOutcome PatchFile(const std::filesystem::path& file, GameEdition edition, ResolutionPreset preset,
                       ProgressMeter* meter, const PatchOptions& options) {
  if (!ToGameEdition(static_cast<int>(edition)) || !ToResolutionPreset(static_cast<int>(preset))) {
    return Ended(PatchStatus::InvalidRequest, file, std::make_error_code(std::errc::invalid_argument));
  }
  try {
    File handle;
    const OpenedFile opened = OpenRegularFile(file, Access::ReadWrite, options.Ops(), handle);
    PatchOutcome outcome = OpenFailure(file, opened);
    if (outcome.status != PatchStatus::Found) return outcome;

    // Found and written under one lock: what is written over is what was found.
    FirstUnpatched search(edition);
    const std::error_code error = ReadBlocks(handle, opened.length, meter, options.blockSize,
                                 [&search](std::span<const std::uint8_t> block) { return search.Feed(block); });
    if (error) {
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
    return Ended(PatchStatus::ReadFailed, file, OutOfMemory());
  }
}

}  // namespace velkaro
