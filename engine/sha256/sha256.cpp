/*
 * Turns a digest into text by viewing its 32 raw bytes as characters for LowerHex.
 */
#include "sha256/sha256.h"

#include <string_view>

#include "system/text.h"

namespace velkaro {

std::string HexDigest(const Sha256Digest& digest) {
  return LowerHex(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

}  // namespace velkaro
