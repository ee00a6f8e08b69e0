#include "engine/backup.h"

#include <atomic>
#include <cerrno>
#include <chrono>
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

}  // namespace

std::filesystem::path BackupPath(const std::filesystem::path& file) {
  std::filesystem::path backup = file;
  backup += ".bak";
  return backup;
}

BackupCheck EnsureBackup(File& src, const std::filesystem::path& backup, FileOps& ops) {
  const BackupCheck existing = CompareBackup(src, backup, ops);
  if (existing.state != BackupState::Missing) return existing;
  return WriteBackup(src, backup, ops);
}

BackupCheck CheckBackup(const std::filesystem::path& file, FileOps& ops) {
  File src;
  const OpenedFile opened = OpenRegularFile(file, Access::Read, ops, src);
  if (opened.status != OpenStatus::Opened) return {BackupState::Failed, opened.error != 0 ? opened.error : EIO};
  return CompareBackup(src, BackupPath(file), ops);
}

}  // namespace velkaro
