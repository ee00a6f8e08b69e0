#include "words/size_words.h"

#include <limits>

#include "model/sizes.h"
#include "words/catalog.h"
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

// The aspect ratios a size may have, in decimals: "1.2".
std::string Tenths(int tenths) { return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10); }

// Why `width` x `height` cannot be written, said of `named` in `outside` or
// `notScreen` (whose {size} it fills); empty when it can.
std::string Unfit(std::string_view outside, std::string_view notScreen, std::string_view named, std::uint32_t width,
                  std::uint32_t height) {
  std::string_view pattern;
  switch (CheckSize(width, height)) {
    case SizeFit::Fits: return {};
    case SizeFit::TooSmall:
    case SizeFit::TooLarge: pattern = outside; break;
    case SizeFit::NotScreen: pattern = notScreen; break;
  }
  return Fill(pattern, {{"size", named},
                        {"min_width", std::to_string(kSmallestSize.width)},
                        {"min_height", std::to_string(kSmallestSize.height)},
                        {"max_side", std::to_string(kLargestSide)},
                        {"narrowest", Tenths(kNarrowestAspectTenths)},
                        {"widest", Tenths(kWidestAspectTenths)}});
}

}  // namespace

std::string UnfitSize(const std::string& named, std::uint32_t width, std::uint32_t height) {
  // TRANSLATORS: {size} is the size as the user typed it, in quotes; the numbers are pixels; {narrowest} and
  // {widest} are ratios such as 1.2 and 5.4.
  return Unfit(Tr("{size} is outside the sizes the game can take: a width of {min_width} to {max_side} and a height "
                  "of {min_height} to {max_side}"),
               Tr("{size} has an aspect ratio that no display has: width / height must be {narrowest} to {widest}"),
               named, width, height);
}

std::string UnfitDisplaySize(std::uint32_t width, std::uint32_t height) {
  // TRANSLATORS: {size} is the display's size in pixels, "1920 x 1080".
  return Unfit(Tr("the display's size, {size}, is outside the sizes the game can take: a width of {min_width} to "
                  "{max_side} and a height of {min_height} to {max_side}"),
               Tr("the display's size, {size}, has an aspect ratio that no display has: width / height must be "
                  "{narrowest} to {widest}"),
               SizeText(std::to_string(width), std::to_string(height)), width, height);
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
    // TRANSLATORS: {text} is what the user typed, in quotes; WxH, 2560x1440 and 'native' are typed as they are.
    r.error = Fill(nativeToo ? Tr("{text} is not a size: write it as WxH in digits 0-9, e.g. 2560x1440, or 'native'")
                             : Tr("{text} is not a size: write it as WxH in digits 0-9, e.g. 2560x1440"),
                   {{"text", quoted}});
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
  // TRANSLATORS: said after "This screen: ".
  return std::string(
      Tr("its size in pixels cannot be told from this page (is it zoomed?): set the zoom to 100 %, or "
         "choose a size below"));
}

std::string LimitsText() {
  // TRANSLATORS: part of --help. The numbers are pixels; {narrowest} and {widest} are ratios such as 1.2 and 5.4;
  // {smallest} is a size, "640 x 480"; 'native' is typed as it is.
  return Fill(Tr("A size is WxH with a width of {min_width} to {max_side}, a height of {min_height} to {max_side} "
                 "and an aspect ratio (width / height) of {narrowest} to {widest} (up to three 16:9 screens side by "
                 "side): smaller than {smallest} would shrink the game below the mode it replaces, no display or "
                 "graphics card has a mode with a side beyond {max_side} pixels (although the code's 16-bit fields "
                 "could hold up to {max_field}), and only a size whose ratio a display can have is recognised again "
                 "afterwards. 'native' is the display's own size in pixels: on Windows the primary display's current "
                 "mode, on Linux the preferred mode of the one connected display (turned landscape)."),
              {{"min_width", std::to_string(kSmallestSize.width)},
               {"min_height", std::to_string(kSmallestSize.height)},
               {"max_side", std::to_string(kLargestSide)},
               {"narrowest", Tenths(kNarrowestAspectTenths)},
               {"widest", Tenths(kWidestAspectTenths)},
               {"smallest", SizeText(kSmallestSize)},
               {"max_field", std::to_string(std::numeric_limits<std::uint16_t>::max())}});
}

}  // namespace velkaro::words
