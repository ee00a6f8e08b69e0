#include <cerrno>

#include "system/error.h"

namespace velkaro {

// errno values are the portable codes that std::errc names, hence generic_category:
// a code compares equal to its condition directly, as std::filesystem's do here.
std::error_code LastSystemError() noexcept { return ErrnoCode(errno); }

// strerror's words for errno values, as every category here gives them.
std::string ErrorText(const std::error_code& error) { return error.message(); }

}  // namespace velkaro
