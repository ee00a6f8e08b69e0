#include "engine/recognition.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

// Files the backup creates or compares, which FileOps (open without a mode)
// does not cover, go straight to the system.
File SystemFile(int fd) { return File(SystemFileOps(), fd); }

File OpenForReading(const std::filesystem::path& path) {
  return SystemFile(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
}

enum class BackupState {
  Same,     // FILE.bak holds exactly the file's bytes
  Missing,  // there is no FILE.bak
  Differs,  // FILE.bak exists with other bytes, or is not a regular file
  Failed,   // could not tell or could not write; errno in `error`
};

struct BackupCheck {
  BackupState state;
  int error = 0;
};

// Compares the existing backup with the file, byte for byte.
BackupCheck CompareBackup(const std::filesystem::path& file, const std::filesystem::path& backup) {
  File bak = OpenForReading(backup);
  if (!bak.IsOpen()) {
    if (errno == ENOENT) return {BackupState::Missing};
    return {BackupState::Failed, errno};
  }
  struct stat bakStat {};
  if (::fstat(bak.Descriptor(), &bakStat) != 0) return {BackupState::Failed, errno};
  if (!S_ISREG(bakStat.st_mode)) return {BackupState::Differs};

  File src = OpenForReading(file);
  if (!src.IsOpen()) return {BackupState::Failed, errno};
  struct stat srcStat {};
  if (::fstat(src.Descriptor(), &srcStat) != 0) return {BackupState::Failed, errno};
  if (srcStat.st_size != bakStat.st_size) return {BackupState::Differs};

  std::vector<std::uint8_t> a(kCopyBlock), b(kCopyBlock);
  for (;;) {
    const ssize_t n = src.ReadFull(a.data(), a.size());
    if (n < 0) return {BackupState::Failed, errno};
    const ssize_t m = bak.ReadFull(b.data(), b.size());
    if (m < 0) return {BackupState::Failed, errno};
    if (n != m || std::memcmp(a.data(), b.data(), static_cast<std::size_t>(n)) != 0) return {BackupState::Differs};
    if (n == 0) return {BackupState::Same};
  }
}

// Puts `tmp` in place as `backup` unless a backup appeared meanwhile.
// Returns 0, EEXIST, or another errno.
int PlaceBackup(const std::filesystem::path& tmp, const std::filesystem::path& backup) {
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, backup.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno == EEXIST) return EEXIST;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  // A file system without no-replace renames: a hard link refuses to replace too.
  if (::link(tmp.c_str(), backup.c_str()) == 0) {
    ::unlink(tmp.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
  // Neither (FAT and the like): check, then rename. Only another writer racing
  // within this window could lose its backup.
  struct stat st {};
  if (::lstat(backup.c_str(), &st) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  return ::rename(tmp.c_str(), backup.c_str()) == 0 ? 0 : errno;
}

void SyncDirectory(const std::filesystem::path& path) {
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  File fd = SystemFile(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.IsOpen()) ::fsync(fd.Descriptor());  // best effort: the backup's bytes are synced already
}

// Copies the file to a temporary name beside the backup, syncs it and renames
// it into place, so a crash leaves either no backup or a whole one.
BackupCheck WriteBackup(const std::filesystem::path& file, const std::filesystem::path& backup) {
  File src = OpenForReading(file);
  if (!src.IsOpen()) return {BackupState::Failed, errno};
  struct stat srcStat {};
  if (::fstat(src.Descriptor(), &srcStat) != 0) return {BackupState::Failed, errno};

  std::string tmpName = backup.string() + ".tmp-XXXXXX";
  File tmp = SystemFile(::mkostemp(tmpName.data(), O_CLOEXEC));
  if (!tmp.IsOpen()) return {BackupState::Failed, errno};
  const std::filesystem::path tmpPath(tmpName);
  auto fail = [&](int error) {
    tmp.Close();
    ::unlink(tmpPath.c_str());
    return BackupCheck{BackupState::Failed, error};
  };

  std::vector<std::uint8_t> block(kCopyBlock);
  for (;;) {
    const ssize_t n = src.ReadFull(block.data(), block.size());
    if (n < 0) return fail(errno);
    if (n == 0) break;
    if (!tmp.WriteAll(block.data(), static_cast<std::size_t>(n))) return fail(errno);
  }
  if (::fchmod(tmp.Descriptor(), srcStat.st_mode & 0777) != 0) return fail(errno);
  if (::fsync(tmp.Descriptor()) != 0) return fail(errno);
  if (const int error = tmp.Close(); error != 0) return fail(error);

  const int placed = PlaceBackup(tmpPath, backup);
  if (placed != 0) {
    ::unlink(tmpPath.c_str());
    // Someone else made a backup meanwhile: keep it if it is the same, else refuse.
    if (placed == EEXIST) return CompareBackup(file, backup);
    return {BackupState::Failed, placed};
  }
  SyncDirectory(backup);
  return {BackupState::Same};
}

// Makes sure FILE.bak holds the file's current bytes without ever replacing a
// backup that differs.
BackupCheck EnsureBackup(const std::filesystem::path& file, const std::filesystem::path& backup) {
  const BackupCheck existing = CompareBackup(file, backup);
  if (existing.state != BackupState::Missing) return existing;
  return WriteBackup(file, backup);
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
  return outcome;
}

Recognition Recognize(const std::filesystem::path& path, ProgressMeter* meter, const PatchOptions& options) {
  Recognition r;
  r.file = path;
  try {
    FileOps& ops = options.ops != nullptr ? *options.ops : SystemFileOps();
    File file;
    std::uint64_t total = 0;
    // Read-only, so a read-only file can be inspected; a shared lock, so a
    // patch run in progress is refused rather than read half-written.
    const PatchOutcome opened = OpenRegularFile(path, ops, O_RDONLY, FileLock::SharedIfSupported, file, total);
    if (opened.status != PatchStatus::Found) return ReadFailure(r, opened.status, opened.error);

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
    const BackupCheck check = CompareBackup(path, BackupPath(path));
    if (check.state == BackupState::Differs) out.status = ResizeStatus::BackupConflict;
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
  const ReplacementChooser choose = [&](std::size_t pattern) -> std::optional<ByteString> {
    if (forms.SizeAt(pattern) == request.target) return std::nullopt;
    if (request.backup) {
      // Under the run's lock: the backup holds exactly the bytes about to change.
      backup = EnsureBackup(path, backupPath);
      if (backup->state != BackupState::Same) return std::nullopt;
    }
    return BuildStretch(*edition, request.target);
  };

  ProgressMeter meter(progress);
  meter.Start();
  const PatchOutcome run = EditFirstStretch(path, forms.Patterns(), choose, &meter, options);
  meter.Finish();

  out.run = run;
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
      } else if (backup->state == BackupState::Differs) {
        out.status = ResizeStatus::BackupConflict;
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
