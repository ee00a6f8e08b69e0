// The patch layer's own conditions, which no system call reports: values of
// PatchErrc in a category of their own, beside the system layer's Errc
// (system/error.h), worded by ErrorText alike. Nothing throws; any thread.
#pragma once

#include <system_error>
#include <type_traits>

namespace velkaro {

enum class PatchErrc {
  DigestFailed = 1,  // the SHA-256 of the bytes read could not be computed
};

// The category of PatchErrc values, named "velkaro-patch".
const std::error_category& PatchErrorCategory() noexcept;

std::error_code make_error_code(PatchErrc error) noexcept;  // found by ADL: PatchErrc converts to std::error_code

}  // namespace velkaro

template <>
struct std::is_error_code_enum<velkaro::PatchErrc> : std::true_type {};
