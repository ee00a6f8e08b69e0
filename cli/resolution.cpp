#include "cli/resolution.h"

#include <utility>

#include "words/catalog.h"
#include "words/outcome_words.h"
#include "words/size_words.h"

namespace velkaro::cli {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Sides as the displays report them, wider than a DisplaySize can hold.
std::string Spelled(std::uint32_t width, std::uint32_t height) {
  return words::SizeText(std::to_string(width), std::to_string(height));
}

}  // namespace

Resolution ParseResolution(std::string_view text) {
  Resolution r;
  if (text == "native") {
    r.native = true;
    return r;
  }
  words::ParsedSize parsed = words::ParseSize(text, true);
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
  using words::Tr;
  Resolution r;
  r.native = true;
  if (displays.empty()) {
    r.error = Tr("no connected display found (from a container or over SSH?); give the size with --resolution WxH");
    return r;
  }
  const auto unread = [](const Display& d) { return d.width == 0 || d.height == 0; };
  if (displays.size() > 1) {
    std::string list;
    for (const Display& d : displays) {
      if (!list.empty()) list += words::TrC("list", ", ");
      // TRANSLATORS: one display in a list of them; {display} is its connector's name, "HDMI-A-1".
      list += words::Fill(unread(d) ? Tr("{display} (its mode could not be read)") : Tr("{display} ({size})"),
                          {{"display", d.name}, {"size", Spelled(d.width, d.height)}});
    }
    // TRANSLATORS: {displays} lists the displays: "HDMI-A-1 (1920 x 1080), eDP-1 (2560 x 1600)".
    r.error = words::Fill(Tr("several displays are connected: {displays}; give the size with --resolution WxH"),
                          {{"displays", list}});
    return r;
  }
  if (unread(displays.front())) {
    r.error = words::Fill(
        Tr("the display {display} is connected, but its mode could not be read; give the size with --resolution WxH"),
        {{"display", displays.front().name}});
    return r;
  }
  // The game's mode is landscape, whichever way the panel is mounted.
  std::uint32_t width = displays.front().width;
  std::uint32_t height = displays.front().height;
  if (height > width) std::swap(width, height);
  r.error = words::UnfitDisplaySize(width, height);
  if (!r.error.empty()) {
    // TRANSLATORS: {reason} is why the display's size cannot be written, a sentence of its own.
    r.error = words::Fill(Tr("{reason}; give the size with --resolution WxH"), {{"reason", r.error}});
  } else {
    r.size = {static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)};
  }
  return r;
}

}  // namespace velkaro::cli
