/*
 * Decides which sizes are acceptable and lists the common ones. CheckSize applies limits by
 * arithmetic, while IsKnownSize looks for an exact entry in the table; neither consults the other.
 */
#include "model/sizes.h"

#include <algorithm>
#include <iterator>

namespace velkaro {
namespace {

constexpr DisplaySize kKnownSizes[] = {
    {1280, 720},  {1366, 768},  {1920, 1080},  // the presets, in preset order
    {1280, 800},  {1440, 900},  {1600, 900},  {1680, 1050}, {1920, 1200},
    {2560, 1080}, {2560, 1440}, {3440, 1440}, {3840, 2160},
};

constexpr bool PresetsLeadTheTable() {
  for (std::size_t i = 0; i < std::size(kAllPresets); ++i) {
    const std::size_t preset = static_cast<std::size_t>(kAllPresets[i]);
    if (preset != i) return false;
  }
  return true;
}
static_assert(PresetsLeadTheTable(), "the presets' values index the head of the known sizes");

}  // namespace

SizeFit CheckSize(std::uint32_t width, std::uint32_t height) noexcept {
  // A size that breaks both limits, such as 20000 x 100, is reported as TooLarge.
  if (width > kLargestSide || height > kLargestSide) return SizeFit::TooLarge;
  if (width < kSmallestSize.width || height < kSmallestSize.height) return SizeFit::TooSmall;
  // In integers: 1.2 <= width / height <= 5.4.
  const std::uint64_t w = width;
  const std::uint64_t h = height;
  // Scaling by ten avoids fractions: 1280 x 720 compares 12800 with 8640 and 38880 and fits, while
  // 1024 x 1024 compares 10240 with 12288 and is NotScreen.
  if (10 * w < kNarrowestAspectTenths * h || 10 * w > kWidestAspectTenths * h) return SizeFit::NotScreen;
  return SizeFit::Fits;
}

std::span<const DisplaySize> KnownSizes() noexcept { return kKnownSizes; }

bool IsKnownSize(DisplaySize size) noexcept {
  return std::find(std::begin(kKnownSizes), std::end(kKnownSizes), size) != std::end(kKnownSizes);
}

std::string SizeName(DisplaySize size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

}  // namespace velkaro
