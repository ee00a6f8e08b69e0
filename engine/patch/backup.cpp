#include "patch/backup.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace velkaro {
namespace {

constexpr std::size_t kCopyBlock = std::size_t{1} << 16;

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

// The temporary for one backup name and attempt: ".velkaro-<hash of the
// backup's name>-<attempt>.tmp", hidden where a leading dot hides.
std::filesystem::path TemporaryName(const std::filesystem::path& backup, unsigned attempt) {
  std::uint64_t hash = 0xcbf29ce484222325;  // FNV-1a, 64 bits
  const std::filesystem::path name = backup.filename();
  for (const auto unit : name.native()) {
    for (std::size_t byte = 0; byte < sizeof unit; ++byte) {
      hash ^= (static_cast<std::uint64_t>(unit) >> (8 * byte)) & 0xFF;
      hash *= 0x100000001b3;
    }
  }
  char tmp[48];
  std::snprintf(tmp, sizeof tmp, ".velkaro-%016llx-%u.tmp", static_cast<unsigned long long>(hash), attempt);
  return backup.parent_path() / tmp;
}

// Copies the open file to a temporary name beside the backup, syncs it and
// moves it into place without replacing anything, so a crash leaves either no
// backup or a whole one.
BackupCheck WriteBackup(File& src, const std::filesystem::path& backup, FileOps& ops, TemporaryWatch* watch) {
  File tmp;
  std::filesystem::path tmpPath;
  int created = EEXIST;
  // A temporary that a stopped run left is removed; one that a process still
  // holds is passed over for the next name.
  for (unsigned attempt = 0; attempt < 8 && (created == EEXIST || created == EBUSY); ++attempt) {
    tmpPath = TemporaryName(backup, attempt);
    created = RemoveUnheldFile(tmpPath, ops);
    if (created == 0) created = CreateNewFile(tmpPath, src, ops, tmp);
  }
  if (created != 0) return {BackupState::Failed, created};
  if (watch != nullptr) watch->Began(tmpPath);
  auto ended = [watch] {
    if (watch != nullptr) watch->Ended();
  };
  auto fail = [&](int error) {
    tmp.Close();
    RemoveFile(tmpPath, ops);
    ended();
    return BackupCheck{BackupState::Failed, error};
  };

  // A copy of another length than the file's is of neither its old nor its new bytes.
  std::uint64_t length = 0;
  if (const int error = src.Length(length); error != 0) return fail(error);
  if (!src.SeekTo(0)) return fail(errno);
  std::vector<std::uint8_t> block(kCopyBlock);
  std::uint64_t copied = 0;
  for (;;) {
    const ssize_t n = src.ReadFull(block.data(), block.size());
    if (n < 0) return fail(errno);
    if (n == 0) break;
    copied += static_cast<std::uint64_t>(n);
    if (copied > length) return fail(kChangedWhileRead);
    if (!tmp.WriteAll(block.data(), static_cast<std::size_t>(n))) return fail(errno);
  }
  if (copied != length) return fail(kChangedWhileRead);
  if (const int error = tmp.Sync(); error != 0) return fail(error);
  if (const int error = tmp.Close(); error != 0) return fail(error);

  const int placed = MoveNoReplace(tmpPath, backup, ops);
  if (placed != 0) RemoveFile(tmpPath, ops);
  ended();
  if (placed != 0) {
    // Someone else made a backup meanwhile: keep it if it is the same, else refuse.
    if (placed == EEXIST) return CompareBackup(src, backup, ops);
    return {BackupState::Failed, placed};
  }
  SyncFolderOf(backup, ops);
  return {BackupState::Same};
}

}  // namespace

std::filesystem::path BackupPath(const std::filesystem::path& file) {
  // Named after the file the name opens, so that every spelling of it has one backup.
  std::filesystem::path backup = OpenedName(file);
  backup += ".bak";
  return backup;
}

std::filesystem::path TemporaryPath(const std::filesystem::path& backup) { return TemporaryName(backup, 0); }

BackupCheck EnsureBackup(File& src, const std::filesystem::path& backup, FileOps& ops, TemporaryWatch* watch) {
  const BackupCheck existing = CompareBackup(src, backup, ops);
  if (existing.state != BackupState::Missing) return existing;
  return WriteBackup(src, backup, ops, watch);
}

BackupCheck CheckBackup(const std::filesystem::path& file, FileOps& ops) {
  File src;
  const OpenedFile opened = OpenRegularFile(file, Access::Read, ops, src);
  if (opened.status != OpenStatus::Opened) return {BackupState::Failed, opened.error != 0 ? opened.error : EIO};
  return CompareBackup(src, BackupPath(file), ops);
}

}  // namespace velkaro
