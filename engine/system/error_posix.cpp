#include <cerrno>

#include "system/error.h"

namespace velkaro {

// errno values are the portable codes that std::errc names, hence generic_category:
// a code compares equal to its condition directly, as std::filesystem's do here.
std::error_code LastSystemError() noexcept { return ErrnoCode(errno); }

std::string ErrorText(const std::error_code& error) {
  if (error.category() == std::system_category()) return std::generic_category().message(error.value());
  return error.message();
}

}  // namespace velkaro
