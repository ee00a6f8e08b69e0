#include "store_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "system/text.h"

namespace velkaro {
namespace {

using std::filesystem::path;

constexpr std::size_t kCopyBlock = std::size_t{1} << 20;
constexpr std::size_t kDatabaseHeader = 100;  // the change counter is at 24
constexpr std::size_t kWalHeader = 32;
constexpr std::size_t kJournalHeader = 28;

path Beside(const path& file, const char* suffix) {
  path beside = file;
  beside += suffix;
  return beside;
}

// Where a copy went wrong: reading `file`, writing the scratch folder, or
// the process is being stopped.
struct CopyFault {
  enum class At {
    None,     // copied
    Source,   // reading `file` failed with `error`
    Scratch,  // the scratch folder could not take the copy (`error`)
    Stop,     // the process is being stopped: nothing to say
  };
  At at = At::None;
  path file;
  std::error_code error;
};

// Copies `from` into the scratch folder as `name` in blocks of `buffer`,
// its first bytes into `head`. A file that is not there is a fault when it
// is `required`; otherwise it leaves no copy and an empty head.
CopyFault CopyFile(PlaceOps& ops, const path& from, ScratchFolder& scratch, const path& name, bool required,
                   std::vector<char>& buffer, std::string& head, ScratchWatch* watch) {
  head.clear();
  if (const std::error_code error = scratch.Remove(name)) return {CopyFault::At::Scratch, {}, error};
  File source;
  if (const std::error_code error = ops.OpenText(from, source)) {
    if (!required && error == std::errc::no_such_file_or_directory) return {};
    return {CopyFault::At::Source, from, error};
  }
  File copy;
  if (const std::error_code error = scratch.Create(name, copy)) return {CopyFault::At::Scratch, {}, error};
  for (std::uint64_t total = 0;;) {
    if (watch != nullptr && watch->Stopping()) return {CopyFault::At::Stop, {}, {}};
    const IoResult got = source.ReadSome(buffer.data(), buffer.size());
    if (got.error) return {CopyFault::At::Source, from, got.error};
    if (got.count == 0) break;
    total += got.count;
    if (total > kMaxStoreDatabaseFileSize) {
      return {CopyFault::At::Source, from, std::make_error_code(std::errc::file_too_large)};
    }
    head.append(buffer.data(), std::min(got.count, kDatabaseHeader - std::min(head.size(), kDatabaseHeader)));
    if (const IoResult put = copy.WriteAll(buffer.data(), got.count); put.error) {
      return {CopyFault::At::Scratch, {}, put.error};
    }
  }
  if (const std::error_code error = copy.Close()) return {CopyFault::At::Scratch, {}, error};
  return {};
}

// The first bytes of `file` (fewer if it is shorter); empty when it is not there.
CopyFault ReadHead(PlaceOps& ops, const path& file, std::size_t count, std::string& head) {
  head.clear();
  File handle;
  if (const std::error_code error = ops.OpenText(file, handle)) {
    if (error == std::errc::no_such_file_or_directory) return {};
    return {CopyFault::At::Source, file, error};
  }
  head.resize(count);
  const IoResult got = handle.ReadFull(head.data(), count);
  head.resize(got.count);
  if (got.error) return {CopyFault::At::Source, file, got.error};
  return {};
}

// What tells one rollback journal from another: all of its header but the
// record count, which a writer rewrites as the journal grows.
std::string JournalKey(const std::string& head) {
  return head.substr(0, std::min<std::size_t>(head.size(), 8)) + (head.size() > 12 ? head.substr(12) : "");
}

// The database, its WAL and its rollback journal copied into `scratch` as of
// one moment, as plain files: nothing beside the database is created, locked
// or written, so the client can always write while we read.
//
// In WAL mode a checkpoint copies pages from the WAL into the database while
// the client runs, and only a reset of the WAL (which rewrites its header)
// drops them from it: with the same header read before and after the
// database, every page a checkpoint touched meanwhile is in the WAL copied
// last, which overrides it. In rollback mode a writer journals a page's
// original before it changes the page in the database: with the same journal
// before and after, every page changed meanwhile has its original in the
// journal copied last, which SQLite rolls back in the copy; and with no
// journal either time, an unchanged header (its change counter) says that no transaction
// came and went in between.
CopyFault CopySnapshot(PlaceOps& ops, const path& db, ScratchFolder& scratch, ScratchWatch* watch) {
  const path wal = Beside(db, "-wal");
  const path journal = Beside(db, "-journal");
  const path name = db.filename();
  std::vector<char> buffer(kCopyBlock);
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string walBefore, journalBefore, dbHead, walHead, journalHead, dbAfter;
    CopyFault fault = ReadHead(ops, wal, kWalHeader, walBefore);
    const auto then = [&fault](auto step) {
      if (fault.at == CopyFault::At::None) fault = step();
    };
    then([&] { return ReadHead(ops, journal, kJournalHeader, journalBefore); });
    then([&] { return CopyFile(ops, db, scratch, name, true, buffer, dbHead, watch); });
    then([&] { return CopyFile(ops, wal, scratch, Beside(name, "-wal"), false, buffer, walHead, watch); });
    then([&] { return CopyFile(ops, journal, scratch, Beside(name, "-journal"), false, buffer, journalHead, watch); });
    then([&] { return ReadHead(ops, db, kDatabaseHeader, dbAfter); });
    if (fault.at != CopyFault::At::None) return fault;
    const bool walSame = walBefore.substr(0, kWalHeader) == walHead.substr(0, kWalHeader);
    const bool journalSame = JournalKey(journalBefore) == JournalKey(journalHead.substr(0, kJournalHeader));
    const bool counterSame = !walHead.empty() || dbHead.substr(0, kDatabaseHeader) == dbAfter;
    if (walSame && journalSame && counterSame) break;
  }
  return {};  // torn at every try, the last is read: a torn copy reads as malformed
}

// An open connection to a copy, whose queries are bounded in steps, in the
// size of a value and in the size of their answer.
class Connection {
 public:
  explicit Connection(ScratchWatch* watch) : watch_(watch) {}
  ~Connection() {
    sqlite3_finalize(query_);
    sqlite3_close(handle_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // SQLite's code of the first step that failed, SQLITE_DONE after the last row.
  int Run(const path& file, const char* sql, std::vector<DatabaseRow>& rows) {
    int rc = sqlite3_open_v2(DatabaseName(file).c_str(), &handle_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_limit(handle_, SQLITE_LIMIT_LENGTH, kMaxQueryValueSize);
      sqlite3_progress_handler(handle_, kStepsPerCall, &Connection::OnProgress, this);
      // A small page cache, and no mapping of a file that may be of any size.
      rc = sqlite3_exec(handle_, "PRAGMA cache_size = -2048; PRAGMA mmap_size = 0;", nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(handle_, sql, -1, &query_, nullptr);
    std::size_t answer = 0;
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
      rc = sqlite3_step(query_);
      if (rc != SQLITE_ROW) break;
      DatabaseRow row;
      for (int i = 0, n = sqlite3_column_count(query_); i < n; ++i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query_, i));
        row.emplace_back(text != nullptr ? text : "");
        answer += row.back().size() + sizeof(std::string);
      }
      if (answer > kMaxQueryAnswerSize) {
        stop_ = Stop::Answer;
        rc = SQLITE_FULL;
        break;
      }
      rows.push_back(std::move(row));
    }
    return rc;
  }

  // Whether the query was stopped because the process is being stopped.
  bool Stopped() const { return stop_ == Stop::Process; }

  // Words for the failure `rc`: SQLite's own, or the limit the query met.
  std::string Message(int rc) const {
    switch (stop_) {
      case Stop::Steps:
        return "the query took more than " + std::to_string(kMaxQuerySteps) + " steps; stopped";
      case Stop::Answer: return "the answer is larger than " + MebibyteText(kMaxQueryAnswerSize) + "; stopped";
      case Stop::None:
      case Stop::Process: break;
    }
    return handle_ != nullptr ? sqlite3_errmsg(handle_) : sqlite3_errstr(rc);
  }

 private:
  static constexpr int kStepsPerCall = 1000;

  enum class Stop {
    None,     // not stopped
    Steps,    // past kMaxQuerySteps
    Answer,   // past kMaxQueryAnswerSize
    Process,  // the process is being stopped
  };

  // Called by SQLite every kStepsPerCall steps; non-zero interrupts the query.
  static int OnProgress(void* self) {
    auto& connection = *static_cast<Connection*>(self);
    if (connection.watch_ != nullptr && connection.watch_->Stopping()) {
      connection.stop_ = Stop::Process;
      return 1;
    }
    if (++connection.calls_ > kMaxQuerySteps / kStepsPerCall) {
      connection.stop_ = Stop::Steps;
      return 1;
    }
    return 0;
  }

  ScratchWatch* watch_;
  sqlite3* handle_ = nullptr;
  sqlite3_stmt* query_ = nullptr;
  std::uint64_t calls_ = 0;
  Stop stop_ = Stop::None;
};

}  // namespace

path StoredFolder(const std::string& text) {
  path folder = PathFromUtf8(text);
  folder.make_preferred();
  while (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  return folder;
}

std::vector<DatabaseRow> QueryStoreDatabase(Collector& c, SourceKind kind, const path& db, const char* query) {
  // The client may be running, its database in WAL mode with committed rows
  // only in the -wal file, or in rollback mode with a transaction's changes
  // already in the database and their originals in the -journal. `immutable`
  // ignores both; a plain read-only open reads the WAL only through its index
  // (-shm), which SQLite creates beside the database when it is absent and
  // which a reader writes, and it waits on or fails at the writer's locks. So
  // the files are copied as plain files (never blocking, as every store
  // file) into a private folder and opened there, where SQLite rebuilds the
  // index from the WAL and takes its committed transactions only, or rolls
  // back the journal's.
  PlaceOps& ops = c.Ops();
  {
    File probe;  // a database that is not there needs no folder
    if (const std::error_code error = ops.OpenText(db, probe)) {
      c.NoteReadFailure(kind, db, error);
      return {};
    }
  }
  const path parent = ops.ScratchParent();
  const path name = db.filename();
  ScratchWatch* watch = ops.ScratchWatcher();
  ScratchFolder scratch;
  std::error_code error =
      scratch.Make(parent, {name, Beside(name, "-wal"), Beside(name, "-journal"), Beside(name, "-shm")}, watch);
  CopyFault fault;
  if (error) {
    fault = {error == std::errc::operation_canceled ? CopyFault::At::Stop : CopyFault::At::Scratch, {}, error};
  } else {
    fault = CopySnapshot(ops, db, scratch, watch);
  }
  switch (fault.at) {
    case CopyFault::At::None: break;
    case CopyFault::At::Source: c.NoteReadFailure(kind, fault.file, fault.error); return {};
    case CopyFault::At::Scratch: c.Note(kind, SourceFault::ScratchUnwritable, parent, fault.error); return {};
    case CopyFault::At::Stop: return {};
  }
  std::vector<DatabaseRow> rows;
  Connection connection(watch);
  if (const int rc = connection.Run(scratch.Path() / name, query, rows); rc != SQLITE_DONE && !connection.Stopped()) {
    c.Note(kind, SourceFault::Malformed, db, {}, 0, connection.Message(rc));
  }
  return rows;
}

}  // namespace velkaro
