#include "lutris.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "system/error.h"

namespace velkaro {
namespace {

using std::filesystem::path;

// A private folder, removed with what it holds.
class ScratchFolder {
 public:
  // Makes the folder inside `parent`.
  std::error_code Make(const path& parent) {
    std::string name = (parent / "velkaro-lutris-XXXXXX").native();
    if (::mkdtemp(name.data()) == nullptr) return LastSystemError();
    folder_ = name;
    return {};
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  ScratchFolder() = default;
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const path& Path() const { return folder_; }

 private:
  path folder_;
};

// Writes `bytes` to the new file `file`.
std::error_code WriteNewFile(const path& file, const std::string& bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return LastSystemError();
  std::error_code error;
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = LastSystemError();
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && !error) error = LastSystemError();
  return error;
}

// The database and its WAL as of one moment, read as plain files; no error, or
// ReadText's answer for `failed`. A checkpoint copies pages from the WAL into
// the database while Lutris runs, and only a reset of the WAL (which rewrites
// its header) drops them from it: with the same header read before and after
// the database, every page a checkpoint touched meanwhile is in the WAL read
// last, which overrides it. A WAL that is not there reads as empty.
std::error_code ReadSnapshot(PlaceOps& ops, const path& db, std::string& main, std::string& wal, path& failed) {
  constexpr std::size_t kWalHeader = 32;
  path walFile = db;
  walFile += "-wal";
  const auto readWal = [&](std::string& text) {
    const std::error_code error = ops.ReadText(walFile, text);
    if (error != std::errc::no_such_file_or_directory) return error;
    text.clear();
    return std::error_code();
  };
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string before;
    std::error_code error = readWal(before);
    if (!error) {
      error = ops.ReadText(db, main);
      if (error) {
        failed = db;
        return error;
      }
      error = readWal(wal);
    }
    if (error) {
      failed = walFile;
      return error;
    }
    if (before.substr(0, kWalHeader) == wal.substr(0, kWalHeader)) break;
  }
  return {};  // after a reset at every try, the last: a torn copy reads as malformed
}

}  // namespace

std::vector<std::string> LutrisDirectories(Collector& c, const path& db) {
  // Lutris may be running, its database in WAL mode with committed rows only
  // in the -wal file. `immutable` ignores the WAL; a plain read-only open
  // reads it only through the WAL's index (-shm), which SQLite creates beside
  // the database when it is absent and which a reader writes. So the
  // database and its WAL are read as plain files (never blocking, as every
  // store file) and opened as a copy in a private folder, where SQLite
  // rebuilds the index from the WAL and takes its committed transactions
  // only. Nothing beside the database is created, locked or written, so
  // Lutris can always write while we read.
  std::string main;
  std::string wal;
  path failed;
  if (const std::error_code error = ReadSnapshot(c.Ops(), db, main, wal, failed); error) {
    c.NoteReadFailure(SourceKind::LutrisDatabase, failed, error);
    return {};
  }
  ScratchFolder scratch;
  std::error_code error = scratch.Make(c.Ops().ScratchParent());
  if (!error) error = WriteNewFile(scratch.Path() / "pga.db", main);
  if (!error && !wal.empty()) error = WriteNewFile(scratch.Path() / "pga.db-wal", wal);
  if (error) {
    c.Note(SourceKind::LutrisDatabase, SourceFault::Unreadable, db, error);
    return {};
  }
  sqlite3* handle = nullptr;
  int rc = sqlite3_open_v2((scratch.Path() / "pga.db").c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  std::vector<std::string> directories;
  sqlite3_stmt* query = nullptr;
  if (rc == SQLITE_OK) {
    rc = sqlite3_prepare_v2(handle, "SELECT directory FROM games WHERE directory IS NOT NULL AND directory <> ''", -1,
                            &query, nullptr);
  }
  while (rc == SQLITE_OK || rc == SQLITE_ROW) {
    rc = sqlite3_step(query);
    if (rc == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
      if (text != nullptr) directories.emplace_back(text);
    }
  }
  if (rc != SQLITE_DONE) {
    c.Note(SourceKind::LutrisDatabase, SourceFault::Malformed, db, {}, 0,
           handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(rc));
  }
  sqlite3_finalize(query);
  sqlite3_close(handle);
  return directories;
}

}  // namespace velkaro
