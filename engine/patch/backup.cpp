#include "patch/backup.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace velkaro {
namespace {

constexpr std::size_t kCopyBlock = std::size_t{1} << 16;

BackupCheck Conflict(ExistingBackup existing) { return {BackupState::Conflict, {}, existing}; }

// Compares FILE.bak with the open file's bytes, read from its start. Only a
// separate regular file counts: a link, or the file itself under another
// name, would hold whatever the file holds after the patch.
BackupCheck CompareBackup(File& src, const std::filesystem::path& backup, FileOps& ops) {
  FileIdentity srcId;
  if (const std::error_code error = src.Identity(srcId)) return {BackupState::Failed, error};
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
  if (const std::error_code error = src.Seek(0)) return {BackupState::Failed, error};
  std::vector<std::uint8_t> a(kCopyBlock), b(kCopyBlock);
  for (;;) {
    const IoResult n = src.ReadFull(a.data(), a.size());
    if (n.error) return {BackupState::Failed, n.error};
    const IoResult m = bak.ReadFull(b.data(), b.size());
    if (m.error) return {BackupState::Failed, m.error};
    if (n.count != m.count || std::memcmp(a.data(), b.data(), n.count) != 0) return Conflict(ExistingBackup::Differs);
    if (n.count == 0) return {BackupState::Same};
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
  // A temporary that a stopped run left is removed; one that a process still
  // holds, or that is no file, is passed over for the next name, as is one
  // made meanwhile by another run.
  auto passedOver = [](const std::error_code& error) {
    return error == Errc::Held || error == Errc::NotRegularFile || error == std::errc::file_exists ||
           error == std::errc::device_or_resource_busy;
  };
  std::error_code created = std::make_error_code(std::errc::file_exists);
  for (unsigned attempt = 0; attempt < 8 && passedOver(created); ++attempt) {
    tmpPath = TemporaryName(backup, attempt);
    created = RemoveUnheldFile(tmpPath, ops);
    if (!created) created = CreateNewFile(tmpPath, src, ops, tmp);
  }
  if (created) return {BackupState::Failed, created};
  if (watch != nullptr) watch->Began(tmpPath);
  auto ended = [watch] {
    if (watch != nullptr) watch->Ended();
  };
  auto fail = [&](std::error_code error) {
    tmp.Close();
    RemoveFile(tmpPath, ops);
    ended();
    return BackupCheck{BackupState::Failed, error};
  };

  // A copy of another length than the file's is of neither its old nor its new bytes.
  std::uint64_t length = 0;
  if (const std::error_code error = src.Length(length)) return fail(error);
  if (const std::error_code error = src.Seek(0)) return fail(error);
  std::vector<std::uint8_t> block(kCopyBlock);
  std::uint64_t copied = 0;
  for (;;) {
    const IoResult n = src.ReadFull(block.data(), block.size());
    if (n.error) return fail(n.error);
    if (n.count == 0) break;
    copied += n.count;
    if (copied > length) return fail(Errc::ChangedWhileRead);
    if (const IoResult put = tmp.WriteAll(block.data(), n.count); put.error) return fail(put.error);
  }
  if (copied != length) return fail(Errc::ChangedWhileRead);
  if (const std::error_code error = tmp.Sync()) return fail(error);
  if (const std::error_code error = tmp.Close()) return fail(error);

  const std::error_code placed = MoveNoReplace(tmpPath, backup, ops);
  if (placed) RemoveFile(tmpPath, ops);
  ended();
  if (placed) {
    // Someone else made a backup meanwhile: keep it if it is the same, else refuse.
    if (placed == std::errc::file_exists) return CompareBackup(src, backup, ops);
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
  if (opened.status != OpenStatus::Opened) {
    return {BackupState::Failed, opened.error ? opened.error : std::make_error_code(std::errc::io_error)};
  }
  return CompareBackup(src, BackupPath(file), ops);
}

}  // namespace velkaro
