/*
 * Writes a digest as text, high nibble first; 0x0A becomes "0a", so leading zeros are kept.
 */
#include "sha256/sha256.h"

namespace velkaro {

std::string HexDigest(const Sha256Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(2 * digest.size());
  for (const std::uint8_t b : digest) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

}  // namespace velkaro
