#include "cli/resolution.h"

#include <utility>

namespace velkaro::cli {
namespace {

constexpr std::string_view kAsked = "give the size with --resolution WxH";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Spelled(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

Resolution ParseResolution(std::string_view text) {
  Resolution r;
  if (text == "native") {
    r.native = true;
    return r;
  }
  ParsedSize parsed = ParseSize(text, true);
  r.size = parsed.size;
  r.error = std::move(parsed.error);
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
  r.error = UnfitSize("the display's size, " + Spelled(width, height) + ",", width, height);
  if (!r.error.empty()) {
    r.error += "; " + std::string(kAsked);
  } else {
    r.size = {static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)};
  }
  return r;
}

}  // namespace velkaro::cli
