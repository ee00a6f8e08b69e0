// The words' platform part on Windows: a name is UTF-16.

#include "words/outcome_words.h"

#include "system/text.h"

namespace velkaro::words {

// A game under Program Files is the usual reason a write is denied.
bool DeniedWriteNeedsAdmin() noexcept { return true; }

std::string ShownPath(const std::filesystem::path& path) { return EscapedUtf16(path.native()); }

std::optional<std::string> PathBytes(const std::filesystem::path& path) {
  // '<' is in no Windows name: the shown text holds one only for a lone surrogate.
  if (ShownPath(path).find('<') == std::string::npos) return std::nullopt;
  std::string bytes;
  for (const wchar_t unit : path.native()) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>((unit >> 8) & 0xFF);
  }
  return LowerHex(bytes);
}

}  // namespace velkaro::words
