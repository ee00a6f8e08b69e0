#include "resolution.h"

#include <limits>
#include <utility>

#include "model/sizes.h"
#include "patch/recognition.h"

namespace velkaro::cli {
namespace {

constexpr std::string_view kAsked = "give the size with --resolution WxH";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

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

std::string Spelled(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Why `width` x `height` cannot be written; empty when it can.
std::string Unfit(const std::string& named, std::uint32_t width, std::uint32_t height) {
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

}  // namespace

Resolution ParseResolution(std::string_view text) {
  Resolution r;
  if (text == "native") {
    r.native = true;
    return r;
  }
  const std::string quoted = "'" + std::string(text) + "'";
  std::string_view rest = text;
  const bool widthGiven = !rest.empty() && IsDigit(rest.front());
  const std::uint32_t width = TakeNumber(rest);
  const bool separated = !rest.empty() && (rest.front() == 'x' || rest.front() == 'X');
  if (separated) rest.remove_prefix(1);
  const bool heightGiven = !rest.empty() && IsDigit(rest.front());
  const std::uint32_t height = TakeNumber(rest);
  if (!widthGiven || !separated || !heightGiven || !rest.empty()) {
    r.error = quoted + " is not a size: write it as WxH in digits 0-9, e.g. 2560x1440, or 'native'";
    return r;
  }
  r.error = Unfit(quoted, width, height);
  if (r.error.empty()) r.size = {static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)};
  return r;
}

std::optional<std::uint64_t> ParseOffset(std::string_view text) {
  unsigned base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    unsigned digit = 0;
    if (IsDigit(c)) {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    if (value > (UINT64_MAX - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

std::optional<int> ParseEdition(std::string_view text) {
  if (text == "1") return 1;
  if (text == "2") return 2;
  return std::nullopt;
}

Resolution ChooseNative(const std::vector<Display>& displays) {
  Resolution r;
  r.native = true;
  if (displays.empty()) {
    r.error = "no connected display found (from a container or over SSH?); " + std::string(kAsked);
    return r;
  }
  const auto unread = [](const Display& d) { return d.width == 0 || d.height == 0; };
  if (displays.size() > 1) {
    std::string list;
    for (const Display& d : displays) {
      list += (list.empty() ? "" : ", ") + d.name + " (" +
              (unread(d) ? std::string("its mode could not be read") : Spelled(d.width, d.height)) + ")";
    }
    r.error = "several displays are connected: " + list + "; " + std::string(kAsked);
    return r;
  }
  if (unread(displays.front())) {
    r.error = "the display " + displays.front().name + " is connected, but its mode could not be read; " +
              std::string(kAsked);
    return r;
  }
  // The game's mode is landscape, whichever way the panel is mounted.
  std::uint32_t width = displays.front().width;
  std::uint32_t height = displays.front().height;
  if (height > width) std::swap(width, height);
  r.error = Unfit("the display's size, " + Spelled(width, height) + ",", width, height);
  if (!r.error.empty()) {
    r.error += "; " + std::string(kAsked);
  } else {
    r.size = {static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)};
  }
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

std::string LimitsText() {
  const std::string largest = std::to_string(kLargestSide);
  return "A size is WxH with a width of " + SideRange(kSmallestSize.width) + ", a height of " +
         SideRange(kSmallestSize.height) + " and an aspect ratio (width / height) of " + AspectRange() +
         " (up to three 16:9 screens side by side): smaller than " + Spelled(kSmallestSize.width, kSmallestSize.height) +
         " would shrink the game below the mode it replaces, no display or graphics card has a mode with a side "
         "beyond " +
         largest + " pixels (although the code's 16-bit fields could hold up to " +
         std::to_string(std::numeric_limits<std::uint16_t>::max()) +
         "), and only a size whose ratio a display can have is recognised again afterwards. 'native' is the "
         "display's own size in pixels: on Windows the primary display's current mode, on Linux the preferred mode "
         "of the one connected display (turned landscape).";
}

}  // namespace velkaro::cli
