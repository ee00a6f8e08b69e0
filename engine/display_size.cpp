#include "engine/display_size.h"

namespace velkaro {

SizeFit CheckSize(std::uint32_t width, std::uint32_t height) noexcept {
  if (width > kLargestSide || height > kLargestSide) return SizeFit::TooLarge;
  if (width < kSmallestSize.width || height < kSmallestSize.height) return SizeFit::TooSmall;
  // In integers: 1.2 <= width / height <= 5.4.
  const std::uint64_t w = width;
  const std::uint64_t h = height;
  if (10 * w < kNarrowestAspectTenths * h || 10 * w > kWidestAspectTenths * h) return SizeFit::NotScreen;
  return SizeFit::Fits;
}

}  // namespace velkaro
