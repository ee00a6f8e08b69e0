// The backup made before a file is changed: FILE.bak, a separate regular file
// holding exactly the file's bytes, never put over anything that stands there.
//
// Nothing here throws or prints: ends are BackupState values, system failures
// carry their errno. Each call works on the handles it is given, from any thread.
#pragma once

#include <filesystem>

#include "engine/file_io.h"

namespace velkaro {

// What stood at FILE.bak when it could not serve as the backup.
enum class ExistingBackup {
  None,        // no conflict
  Differs,     // a regular file with other bytes
  Link,        // a symbolic link (dangling or not), never followed
  SameFile,    // the file itself under another name (a hard link)
  NotRegular,  // a directory, FIFO, device, ...
};

// The backup's name: the file's name with ".bak" appended.
std::filesystem::path BackupPath(const std::filesystem::path& file);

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

// Makes sure `backup` holds the open file's current bytes (read from its
// start) without ever replacing anything that stands at that name: an equal
// copy is kept, a missing one is written beside it, synced and moved into
// place. Same, Conflict or Failed.
BackupCheck EnsureBackup(File& src, const std::filesystem::path& backup, FileOps& ops);

// What EnsureBackup would find for `file`'s backup, opening nothing for
// writing and taking no lock: Same, Missing, Conflict or Failed.
BackupCheck CheckBackup(const std::filesystem::path& file, FileOps& ops);

}  // namespace velkaro
