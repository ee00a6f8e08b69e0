// Prints the patch table for the tests written in other languages, a line per
// edition: its number, its signature in lower-case hex, and the offsets of its
// width and height fields in the signature ("1 b880020000bee001 1 6").
// write_edition_bytes.cmake turns the lines into the files those tests read.
#include <cstdint>
#include <cstdio>

#include "model/patch_table.h"

int main() {
  for (const velkaro::GameEdition edition : velkaro::kAllEditions) {
    const velkaro::EditionPatch& row = velkaro::GetEditionPatch(edition);
    std::printf("%d ", velkaro::EditionNumber(edition));
    for (const std::uint8_t byte : row.signature) std::printf("%02x", static_cast<unsigned>(byte));
    std::printf(" %zu %zu\n", row.widthOffset, row.heightOffset);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
