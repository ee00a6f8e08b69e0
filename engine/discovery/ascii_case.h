// Comparing the keys and names of store files, and the names of files, as
// their clients and Windows do: ASCII letters in either case are the same,
// every other byte (or UTF-16 unit) only itself. Pure.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace velkaro {

template <typename Char>
constexpr Char AsciiLower(Char c) noexcept {
  return c >= Char{'A'} && c <= Char{'Z'} ? static_cast<Char>(c - Char{'A'} + Char{'a'}) : c;
}

constexpr bool StartsWithIgnoringCase(std::string_view text, std::string_view head) noexcept {
  if (text.size() < head.size()) return false;
  for (std::size_t i = 0; i < head.size(); ++i) {
    if (AsciiLower(text[i]) != AsciiLower(head[i])) return false;
  }
  return true;
}

constexpr bool SameIgnoringCase(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && StartsWithIgnoringCase(a, b);
}

constexpr bool EndsWithIgnoringCase(std::string_view text, std::string_view tail) noexcept {
  return text.size() >= tail.size() && StartsWithIgnoringCase(text.substr(text.size() - tail.size()), tail);
}

// Whether the file name `name` ends in the ASCII `tail`, compared in the
// platform's own characters (UTF-16 units on Windows, bytes elsewhere).
inline bool NameEndsWithIgnoringCase(const std::filesystem::path& name, std::string_view tail) noexcept {
  using Char = std::filesystem::path::value_type;
  const std::filesystem::path::string_type& text = name.native();
  if (text.size() < tail.size()) return false;
  const std::size_t start = text.size() - tail.size();
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (AsciiLower(text[start + i]) != AsciiLower(static_cast<Char>(tail[i]))) return false;
  }
  return true;
}

}  // namespace velkaro
