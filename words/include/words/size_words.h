// The words for sizes: a WxH text read within the sizes the
// game's code can hold, the sentences that refuse the rest, and the lists
// --help gives. Every number is decimal, as the tool prints it. Pure: nothing
// is printed here; nothing throws but memory exhaustion; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/patch_table.h"

namespace velkaro::words {

struct ParsedSize {
  DisplaySize size{};  // when accepted
  std::string error;   // why the text was refused; empty when accepted
};

// "2560x1440" (or "2560X1440", "2560×1440"), ASCII digits only, spaces
// allowed around either number ("2560 x 1440", as the sizes are listed), within
// the limits. `nativeToo`: the refusal of a text that is no size also offers
// 'native' (where the caller takes that word).
ParsedSize ParseSize(std::string_view text, bool nativeToo);

// Why `width` x `height` cannot be written, in a sentence about `named`; empty
// when it can.
std::string UnfitSize(const std::string& named, std::uint32_t width, std::uint32_t height);

// The same for the display's own size, the one 'native' found: "the display's
// size, 1920 x 1080, is outside ..."; empty when it can be written.
std::string UnfitDisplaySize(std::uint32_t width, std::uint32_t height);

// The common sizes as --help lists them: "1280x720, 1366x768, ...".
std::string KnownSizeList();

// The page's words, after "This screen: ", for a screen whose size in pixels
// it cannot tell (the browser's zoom, or a panel beside the page, hides it).
std::string ScreenSizeUnknown();

// The limits and their reasons, for --help.
std::string LimitsText();

}  // namespace velkaro::words
