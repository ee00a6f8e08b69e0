#include "system/text.h"

namespace velkaro {

// A POSIX name is bytes: kept as they are, so that a name that is not UTF-8 still names its file.
std::filesystem::path PathFromUtf8(std::string_view utf8) { return std::filesystem::path(utf8); }

}  // namespace velkaro
