#include "engine/recognition.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace velkaro {
namespace {

constexpr DisplaySize kKnownSizes[] = {
    {1280, 720},  {1366, 768},  {1920, 1080},  // the presets, in preset order
    {1280, 800},  {1440, 900},  {1600, 900},  {1680, 1050}, {1920, 1200},
    {2560, 1080}, {2560, 1440}, {3440, 1440}, {3840, 2160},
};

constexpr bool PresetsLeadTheTable() {
  for (std::size_t i = 0; i < std::size(kAllPresets); ++i) {
    const std::size_t preset = static_cast<std::size_t>(kAllPresets[i]);
    if (preset != i) return false;
  }
  return true;
}
static_assert(PresetsLeadTheTable(), "the presets' values index the head of the known sizes");

constexpr std::size_t kCopyBlock = std::size_t{1} << 16;

enum class BackupState {
  Same,      // FILE.bak is a separate regular file with exactly the file's bytes
  Missing,   // there is no FILE.bak
  Conflict,  // FILE.bak stands in the way; `existing` says how
  Failed,    // could not tell or could not write; errno in `error`
};

struct BackupCheck {
  BackupState state;
  int error = 0;
  ExistingBackup existing = ExistingBackup::None;
};

BackupCheck Conflict(ExistingBackup existing) { return {BackupState::Conflict, 0, existing}; }

// Compares FILE.bak with the open file's bytes, read from its start. Only a
// separate regular file counts: a link, or the file itself under another
// name, would hold whatever the file holds after the patch.
BackupCheck CompareBackup(File& src, const std::filesystem::path& backup, FileOps& ops) {
  FileIdentity srcId;
  if (const int error = src.Identity(srcId); error != 0) return {BackupState::Failed, error};
  File bak;
  const Probe probe = OpenIfRegular(backup, ops, bak);
  if (probe.identity == srcId) return Conflict(ExistingBackup::SameFile);
  switch (probe.status) {
    case ProbeStatus::Regular: break;
    case ProbeStatus::Missing: return {BackupState::Missing};
    case ProbeStatus::Link: return Conflict(ExistingBackup::Link);
    case ProbeStatus::Other: return Conflict(ExistingBackup::NotRegular);
    case ProbeStatus::Failed: return {BackupState::Failed, probe.error};
  }
  if (!src.SeekTo(0)) return {BackupState::Failed, errno};
  std::vector<std::uint8_t> a(kCopyBlock), b(kCopyBlock);
  for (;;) {
    const ssize_t n = src.ReadFull(a.data(), a.size());
    if (n < 0) return {BackupState::Failed, errno};
    const ssize_t m = bak.ReadFull(b.data(), b.size());
    if (m < 0) return {BackupState::Failed, errno};
    if (n != m || std::memcmp(a.data(), b.data(), static_cast<std::size_t>(n)) != 0) {
      return Conflict(ExistingBackup::Differs);
    }
    if (n == 0) return {BackupState::Same};
  }
}

// A name beside `backup` that is unlikely to exist; CreateNewFile refuses one that does.
std::filesystem::path TemporaryName(const std::filesystem::path& backup, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  const auto now = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".tmp-%llx-%x-%x", now, counter.fetch_add(1), attempt);
  std::filesystem::path tmp = backup;
  tmp += suffix;
  return tmp;
}

// Copies the open file to a temporary name beside the backup, syncs it and
// moves it into place without replacing anything, so a crash leaves either no
// backup or a whole one.
BackupCheck WriteBackup(File& src, const std::filesystem::path& backup, FileOps& ops) {
  File tmp;
  std::filesystem::path tmpPath;
  int created = EEXIST;
  for (unsigned attempt = 0; attempt < 8 && created == EEXIST; ++attempt) {
    tmpPath = TemporaryName(backup, attempt);
    created = CreateNewFile(tmpPath, src, ops, tmp);
  }
  if (created != 0) return {BackupState::Failed, created};
  auto fail = [&](int error) {
    tmp.Close();
    RemoveFile(tmpPath, ops);
    return BackupCheck{BackupState::Failed, error};
  };

  if (!src.SeekTo(0)) return fail(errno);
  std::vector<std::uint8_t> block(kCopyBlock);
  for (;;) {
    const ssize_t n = src.ReadFull(block.data(), block.size());
    if (n < 0) return fail(errno);
    if (n == 0) break;
    if (!tmp.WriteAll(block.data(), static_cast<std::size_t>(n))) return fail(errno);
  }
  if (const int error = tmp.Sync(); error != 0) return fail(error);
  if (const int error = tmp.Close(); error != 0) return fail(error);

  const int placed = MoveNoReplace(tmpPath, backup, ops);
  if (placed != 0) {
    RemoveFile(tmpPath, ops);
    // Someone else made a backup meanwhile: keep it if it is the same, else refuse.
    if (placed == EEXIST) return CompareBackup(src, backup, ops);
    return {BackupState::Failed, placed};
  }
  SyncFolderOf(backup, ops);
  return {BackupState::Same};
}

// Makes sure FILE.bak holds the open file's current bytes without ever
// replacing anything that stands at that name.
BackupCheck EnsureBackup(File& src, const std::filesystem::path& backup, FileOps& ops) {
  const BackupCheck existing = CompareBackup(src, backup, ops);
  if (existing.state != BackupState::Missing) return existing;
  return WriteBackup(src, backup, ops);
}

// For a dry run: what EnsureBackup would find, without the run's lock.
BackupCheck CheckBackup(const std::filesystem::path& file, FileOps& ops) {
  File src;
  const OpenedFile opened = OpenRegularFile(file, Access::Read, ops, src);
  if (opened.status != OpenStatus::Opened) return {BackupState::Failed, opened.error != 0 ? opened.error : EIO};
  return CompareBackup(src, BackupPath(file), ops);
}

Recognition ReadFailure(Recognition r, PatchStatus status, int error) {
  r.status = status;
  r.error = error;
  r.found = {};
  return r;
}

}  // namespace

std::span<const DisplaySize> KnownSizes() noexcept { return kKnownSizes; }

bool IsKnownSize(DisplaySize size) noexcept {
  return std::find(std::begin(kKnownSizes), std::end(kKnownSizes), size) != std::end(kKnownSizes);
}

std::string SizeName(DisplaySize size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

StretchForms::StretchForms(GameEdition edition) : edition_(edition) {
  sizes_.push_back(kOriginalSize);
  sizes_.insert(sizes_.end(), std::begin(kKnownSizes), std::end(kKnownSizes));
  for (const DisplaySize size : sizes_) bytes_.push_back(BuildStretch(edition, size));
  for (const ByteString& b : bytes_) patterns_.emplace_back(b);
}

const StretchForms& FormsOf(GameEdition edition) noexcept {
  static const StretchForms forms[] = {StretchForms(GameEdition::Edition1), StretchForms(GameEdition::Edition2)};
  return forms[static_cast<std::size_t>(edition)];
}

std::vector<FoundStretch> Recognition::InFileOrder() const {
  std::vector<FoundStretch> stretches;
  for (const auto& f : found) {
    if (f) stretches.push_back(*f);
  }
  std::sort(stretches.begin(), stretches.end(),
            [](const FoundStretch& a, const FoundStretch& b) { return a.offset < b.offset; });
  return stretches;
}

PatchOutcome Recognition::AsOutcome() const {
  PatchOutcome outcome;
  outcome.status = status;
  outcome.file = file;
  outcome.error = error;
  outcome.unlocked = unlocked;
  return outcome;
}

Recognition Recognize(const std::filesystem::path& path, ProgressMeter* meter, const PatchOptions& options) {
  Recognition r;
  r.file = path;
  try {
    File file;
    // Read-only, so a read-only file can be inspected; shared with readers
    // only, so a patch run in progress is refused rather than read half-written.
    const OpenedFile opened = OpenRegularFile(path, Access::Read, options.Ops(), file);
    if (const PatchOutcome failed = OpenFailure(path, opened); failed.status != PatchStatus::Found) {
      return ReadFailure(r, failed.status, failed.error);
    }
    r.unlocked = opened.unlocked;
    const std::uint64_t total = opened.length;

    StretchScanner scanners[] = {StretchScanner(FormsOf(GameEdition::Edition1).Patterns()),
                                 StretchScanner(FormsOf(GameEdition::Edition2).Patterns())};
    const int error = ReadBlocks(file, total, meter, options.blockSize, [&](std::span<const std::uint8_t> block) {
      for (const GameEdition edition : kAllEditions) {
        auto& slot = r.found[static_cast<std::size_t>(edition)];
        if (slot) continue;
        if (auto hit = scanners[static_cast<std::size_t>(edition)].Feed(block)) {
          slot = FoundStretch{edition, hit->offset, FormsOf(edition).SizeAt(hit->pattern)};
        }
      }
      return r.found[0] && r.found[1];
    });
    if (error != 0) return ReadFailure(r, PatchStatus::ReadFailed, error);
    r.status = (r.found[0] || r.found[1]) ? PatchStatus::Found : PatchStatus::NotFound;
    return r;
  } catch (const std::bad_alloc&) {
    return ReadFailure(r, PatchStatus::ReadFailed, ENOMEM);
  }
}

std::filesystem::path BackupPath(const std::filesystem::path& file) {
  std::filesystem::path backup = file;
  backup += ".bak";
  return backup;
}

namespace {

void Describe(ResizeOutcome& out, GameEdition edition, std::uint64_t offset, DisplaySize before) {
  out.edition = edition;
  out.offset = offset;
  out.before = before;
  out.oldBytes = BuildStretch(edition, before);
  out.newBytes = BuildStretch(edition, out.target);
}

// The read-only pass: which edition, and for a dry run, what would change.
// Returns true when `out` is final.
bool Inspect(const std::filesystem::path& path, const ResizeRequest& request, const ProgressMeter::Sink& progress,
             const PatchOptions& options, ResizeOutcome& out, std::optional<GameEdition>& edition) {
  ProgressMeter meter(progress);
  meter.Start();
  const Recognition seen = Recognize(path, &meter, options);
  meter.Finish();
  out.run.unlocked = seen.unlocked;
  if (seen.status != PatchStatus::Found && seen.status != PatchStatus::NotFound) {
    out.status = ResizeStatus::Failed;
    out.run = seen.AsOutcome();
    return true;
  }
  if (!edition) {
    if (seen.found[0] && seen.found[1]) {
      out.status = ResizeStatus::Ambiguous;
      return true;
    }
    if (seen.found[0]) edition = GameEdition::Edition1;
    if (seen.found[1]) edition = GameEdition::Edition2;
  }
  const auto& found = edition ? seen.found[static_cast<std::size_t>(*edition)] : std::nullopt;
  if (!found) {
    out.status = ResizeStatus::Absent;
    return true;
  }
  if (!request.dryRun) return false;

  Describe(out, found->edition, found->offset, found->size);
  if (found->size == request.target) {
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

}  // namespace

namespace {

ResizeOutcome ResizeChecked(const std::filesystem::path& path, const ResizeRequest& request,
                            const ProgressMeter::Sink& progress, const PatchOptions& options, ResizeOutcome& out) {
  const bool editionValid = !request.edition || ToGameEdition(static_cast<int>(*request.edition));
  if (!editionValid || (request.target != kOriginalSize && !IsKnownSize(request.target))) {
    out.status = ResizeStatus::InvalidTarget;
    return out;
  }

  std::optional<GameEdition> edition = request.edition;
  out.searched = edition;
  if ((!edition || request.dryRun) && Inspect(path, request, progress, options, out, edition)) return out;

  const StretchForms& forms = FormsOf(*edition);
  const std::filesystem::path backupPath = BackupPath(path);
  std::optional<BackupCheck> backup;
  const ReplacementChooser choose = [&](std::size_t pattern, File& file) -> std::optional<ByteString> {
    if (forms.SizeAt(pattern) == request.target) return std::nullopt;
    if (request.backup) {
      // From the run's own locked handle: the backup holds exactly the bytes
      // about to change, whatever happens to the file's name meanwhile.
      backup = EnsureBackup(file, backupPath, options.Ops());
      if (backup->state != BackupState::Same) return std::nullopt;
    }
    return BuildStretch(*edition, request.target);
  };

  ProgressMeter meter(progress);
  meter.Start();
  const PatchOutcome run = EditFirstStretch(path, forms.Patterns(), choose, &meter, options);
  meter.Finish();

  const bool inspectedUnlocked = out.run.unlocked;
  out.run = run;
  out.run.unlocked = run.unlocked || inspectedUnlocked;
  const bool found = run.status == PatchStatus::Found || run.status == PatchStatus::Patched ||
                     run.status == PatchStatus::WriteFailed || run.status == PatchStatus::VerifyFailed;
  if (found) Describe(out, *edition, run.offset, forms.SizeAt(run.pattern));
  if (backup && backup->state == BackupState::Same) out.backup = backupPath;

  switch (run.status) {
    case PatchStatus::Patched: out.status = ResizeStatus::Changed; break;
    case PatchStatus::NotFound: out.status = ResizeStatus::Absent; break;
    case PatchStatus::Found:
      if (!backup) {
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
  return out;
}

}  // namespace

ResizeOutcome Resize(const std::filesystem::path& path, const ResizeRequest& request,
                     const ProgressMeter::Sink& progress, const PatchOptions& options) {
  ResizeOutcome out;
  out.file = path;
  out.target = request.target;
  try {
    return ResizeChecked(path, request, progress, options, out);
  } catch (const std::bad_alloc&) {
    out.status = ResizeStatus::Failed;
    out.run = PatchOutcome{};
    out.run.status = PatchStatus::ReadFailed;
    out.run.file = path;
    out.run.error = ENOMEM;
    return out;
  }
}

}  // namespace velkaro
