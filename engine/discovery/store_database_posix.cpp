#include "store_database.h"

namespace velkaro {

// A POSIX name's bytes, which SQLite's POSIX layer opens as they are.
std::string DatabaseName(const std::filesystem::path& file) { return file.native(); }

}  // namespace velkaro
