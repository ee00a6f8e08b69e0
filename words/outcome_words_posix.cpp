// The words' platform part elsewhere than on Windows: a name is bytes.
#include "words/outcome_words.h"

#include "system/text.h"

namespace velkaro::words {

bool DeniedWriteNeedsAdmin() noexcept { return false; }

std::string ShownPath(const std::filesystem::path& path) { return EscapedBytes(path.native()); }

std::optional<std::string> PathBytes(const std::filesystem::path& path) {
  if (ShownPath(path) == path.native()) return std::nullopt;
  return LowerHex(path.native());
}

}  // namespace velkaro::words
