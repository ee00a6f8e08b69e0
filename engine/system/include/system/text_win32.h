// Text as Windows takes it: UTF-16 from the UTF-8 used everywhere else in the
// program. Windows only; nothing here throws except on memory exhaustion, and
// it may be called from any thread.
#pragma once

#ifdef _WIN32

#include <string>
#include <string_view>

namespace velkaro {

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::wstring Widen(std::string_view utf8);

}  // namespace velkaro

#endif
