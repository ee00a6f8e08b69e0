#include "store_database.h"
#include "system/text.h"

namespace velkaro {

std::string DatabaseName(const std::filesystem::path& file) { return Narrow(file.native()); }

}  // namespace velkaro
