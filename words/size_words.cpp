#include "words/size_words.h"

#include <limits>

#include "model/sizes.h"
#include "words/outcome_words.h"

namespace velkaro::words {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void SkipSpaces(std::string_view& text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
}

// The separator at the front of `text`, consumed: x, X, or the multiplication
// sign U+00D7 (UTF-8 C3 97) that sizes are often typed or pasted with.
bool TakeSeparator(std::string_view& text) {
  for (const std::string_view sign : {std::string_view("x"), std::string_view("X"), std::string_view("\xC3\x97")}) {
    if (text.starts_with(sign)) {
      text.remove_prefix(sign.size());
      return true;
    }
  }
  return false;
}

// The decimal digits at the front of `text`, consumed; saturates far above any limit.
std::uint32_t TakeNumber(std::string_view& text) {
  std::uint32_t value = 0;
  while (!text.empty() && IsDigit(text.front())) {
    value = value > 1000000 ? value : value * 10 + static_cast<std::uint32_t>(text.front() - '0');
    text.remove_prefix(1);
  }
  return value;
}

// The aspect ratios a size may have, in decimals: "<narrowest> to <widest>".
std::string AspectRange() {
  const auto tenths = [](int t) { return std::to_string(t / 10) + "." + std::to_string(t % 10); };
  return tenths(kNarrowestAspectTenths) + " to " + tenths(kWidestAspectTenths);
}

// "<smallest> to <largest>" for one side.
std::string SideRange(std::uint16_t smallest) {
  return std::to_string(smallest) + " to " + std::to_string(kLargestSide);
}

}  // namespace

std::string UnfitSize(const std::string& named, std::uint32_t width, std::uint32_t height) {
  switch (CheckSize(width, height)) {
    case SizeFit::Fits: return {};
    case SizeFit::TooSmall:
    case SizeFit::TooLarge:
      return named + " is outside the sizes the game can take: a width of " + SideRange(kSmallestSize.width) +
             " and a height of " + SideRange(kSmallestSize.height);
    case SizeFit::NotScreen:
      return named + " has an aspect ratio that no display has: width / height must be " + AspectRange();
  }
  return {};
}

ParsedSize ParseSize(std::string_view text, bool nativeToo) {
  ParsedSize r;
  const std::string quoted = "'" + std::string(text) + "'";
  std::string_view rest = text;
  SkipSpaces(rest);
  const bool widthGiven = !rest.empty() && IsDigit(rest.front());
  const std::uint32_t width = TakeNumber(rest);
  SkipSpaces(rest);
  const bool separated = TakeSeparator(rest);
  SkipSpaces(rest);
  const bool heightGiven = !rest.empty() && IsDigit(rest.front());
  const std::uint32_t height = TakeNumber(rest);
  SkipSpaces(rest);
  if (!widthGiven || !separated || !heightGiven || !rest.empty()) {
    r.error = quoted + " is not a size: write it as WxH in digits 0-9, e.g. 2560x1440";
    if (nativeToo) r.error += ", or 'native'";
    return r;
  }
  r.error = UnfitSize(quoted, width, height);
  if (r.error.empty()) r.size = {static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)};
  return r;
}

std::string KnownSizeList() {
  std::string list;
  for (const DisplaySize size : KnownSizes()) {
    if (!list.empty()) list += ", ";
    list += SizeName(size);
  }
  return list;
}

std::string ScreenSizeUnknown() {
  return "its size in pixels cannot be told from this page (is it zoomed?): set the zoom to 100 %, or choose a size "
         "below";
}

std::string LimitsText() {
  const std::string largest = std::to_string(kLargestSide);
  return "A size is WxH with a width of " + SideRange(kSmallestSize.width) + ", a height of " +
         SideRange(kSmallestSize.height) + " and an aspect ratio (width / height) of " + AspectRange() +
         " (up to three 16:9 screens side by side): smaller than " + SizeText(kSmallestSize) +
         " would shrink the game below the mode it replaces, no display or graphics card has a mode with a side "
         "beyond " +
         largest + " pixels (although the code's 16-bit fields could hold up to " +
         std::to_string(std::numeric_limits<std::uint16_t>::max()) +
         "), and only a size whose ratio a display can have is recognised again afterwards. 'native' is the "
         "display's own size in pixels: on Windows the primary display's current mode, on Linux the preferred mode "
         "of the one connected display (turned landscape).";
}

}  // namespace velkaro::words
