// The stores' SQLite databases (Lutris' pga.db, itch's butler.db, Amazon
// Games' GameInstallInfo.sqlite), read while their client may be writing
// them: the one part of discovery that sees SQLite. Private to discovery;
// called from the thread of the discovery run whose Collector it is given.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "collector.h"

namespace velkaro {

// One row of a query's answer: each column as UTF-8 text, NULL as empty.
using DatabaseRow = std::vector<std::string>;

// The largest database, WAL or journal file that is copied to be read: far
// beyond any store's (Lutris' cache of a service's games runs to hundreds of
// MiB), yet short of filling the temporary folder with what is not a store's.
inline constexpr std::uint64_t kMaxStoreDatabaseFileSize = std::uint64_t{4} << 30;
// The virtual machine steps that one query may take before it is stopped:
// seconds of work, where the stores' queries take a fraction of it.
inline constexpr std::uint64_t kMaxQuerySteps = std::uint64_t{200} << 20;
// The largest value a query reads, and the most that its answer may hold.
inline constexpr int kMaxQueryValueSize = 1 << 20;
inline constexpr std::size_t kMaxQueryAnswerSize = std::size_t{64} << 20;

// The rows that `query` answers on database `db`, as of one moment of its
// file, its WAL and its rollback journal, without locking, creating or
// changing anything beside it; in time and memory bounded by the limits
// above. A database that is missing, unreadable or malformed (or lacks the
// query's tables and columns, or overruns a limit) is noted in `c` under
// `kind`, with the rows read before a fault still returned; a temporary
// folder that cannot take the copy is noted as the cause.
std::vector<DatabaseRow> QueryStoreDatabase(Collector& c, SourceKind kind, const std::filesystem::path& db,
                                            const char* query);

// A folder as a client stored it (UTF-8) in this platform's own form: on
// Windows with its own separator throughout; without a separator at the end.
std::filesystem::path StoredFolder(const std::string& text);

// `file` as SQLite's open takes it: UTF-8.
std::string DatabaseName(const std::filesystem::path& file);

}  // namespace velkaro
