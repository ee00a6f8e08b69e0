// The numbers the options take: --resolution's WxH (words/size_words.h) or
// "native" for the display's own size; --offset and --edition; and the
// sentences that refuse the rest. Every number is decimal,
// as the tool prints it. Pure: nothing is printed here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/display.h"
#include "model/patch_table.h"
#include "words/size_words.h"

namespace velkaro::cli {

struct Resolution {
  bool native = false;  // the display's own size, looked up when the command runs
  DisplaySize size{};   // when not native
  std::string error;    // why the text was refused; empty when accepted
};

// "2560x1440" (or "2560X1440"), ASCII digits only, nothing around them; or "native".
Resolution ParseResolution(std::string_view text);

// --offset: decimal digits, leading zeros and all (still decimal: status
// prints offsets so), or 0x and hexadecimal digits (status prints that form
// beside it), up to 2^64 - 1, nothing around them; nullopt otherwise.
std::optional<std::uint64_t> ParseOffset(std::string_view text);

// --edition: exactly "1" or "2"; nullopt otherwise.
std::optional<int> ParseEdition(std::string_view text);

// The native size from the displays found: the one display's size, turned
// landscape; or, in `error`, why none can be taken (no display, several, one
// whose mode could not be read, or a size outside the limits).
Resolution ChooseNative(const std::vector<Display>& displays);

}  // namespace velkaro::cli
