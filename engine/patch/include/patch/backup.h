// The backup made before a file is changed: FILE.bak, a separate regular file
// holding exactly the file's bytes, never put over anything that stands there.
//
// Nothing here throws or prints: ends are BackupState values, system failures
// carry their error code. Each call works on the handles it is given, from any thread.
#pragma once

#include <filesystem>

#include "system/file_io.h"

namespace velkaro {

// What stood at FILE.bak when it could not serve as the backup.
enum class ExistingBackup {
  None,        // no conflict
  Differs,     // a regular file with other bytes
  Link,        // a symbolic link (dangling or not), never followed
  SameFile,    // the file itself under another name (a hard link)
  NotRegular,  // a directory, FIFO, device, ...
};

// The backup's name: the name of the file opened (OpenedName) with ".bak" appended.
std::filesystem::path BackupPath(const std::filesystem::path& file);

enum class BackupState {
  Same,      // FILE.bak is a separate regular file with exactly the file's bytes
  Missing,   // there is no FILE.bak
  Conflict,  // FILE.bak stands in the way; `existing` says how
  Failed,    // could not tell or could not write; `error` says why
};

struct BackupCheck {
  BackupState state;
  std::error_code error{};
  ExistingBackup existing = ExistingBackup::None;
};

// Told of the temporary copy a backup writes, so that a front end can remove
// it if the process is stopped meanwhile. Called on the backup's thread.
class TemporaryWatch {
 public:
  virtual ~TemporaryWatch() = default;
  // `path` has just been created and is being written; it is the backup's until Ended().
  virtual void Began(const std::filesystem::path& path) noexcept = 0;
  // The temporary is gone: moved into place or removed.
  virtual void Ended() noexcept = 0;
};

// The temporary copy's name for `backup`: in the same folder, short enough
// for any name that fits there, and the same on every run, so that a later
// backup finds one that a stopped run left behind.
std::filesystem::path TemporaryPath(const std::filesystem::path& backup);

// Makes sure `backup` holds the open file's current bytes (read from its
// start) without ever replacing anything that stands at that name: an equal
// copy is kept, a missing one is written to a temporary beside it (removing a
// stale one that no process holds), synced and moved into place. `watch` (may
// be null) is told of the temporary. Same, Conflict or Failed.
BackupCheck EnsureBackup(File& src, const std::filesystem::path& backup, FileOps& ops, TemporaryWatch* watch = nullptr);

// What EnsureBackup would find for `file`'s backup, opening nothing for
// writing and taking no lock: Same, Missing, Conflict or Failed.
BackupCheck CheckBackup(const std::filesystem::path& file, FileOps& ops);

}  // namespace velkaro
