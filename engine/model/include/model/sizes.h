// Which sizes the game's display-mode code can be given: the limits every
// front end checks a requested size against and recognition accepts. Pure; any
// thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "model/patch_table.h"

namespace velkaro {

// Smaller than the 640 x 480 mode being replaced would shrink the game.
inline constexpr DisplaySize kSmallestSize{640, 480};
// No display or graphics card offers a mode with a side beyond 16384 pixels;
// the code's 16-bit fields could hold up to 65535.
inline constexpr std::uint16_t kLargestSide = 16384;
// The aspect ratios (width / height) displays have, from 5:4 to a desktop of
// three 16:9 screens side by side (5760 x 1080, 5.33) and a little beyond: 1.2
// to 5.4. Outside them a size is not a screen's. The narrow end is what keeps
// other programs' instruction pairs unclaimed (square and tall sizes abound
// there); the wide end could go further without claiming any.
inline constexpr int kNarrowestAspectTenths = 12;
inline constexpr int kWidestAspectTenths = 54;

enum class SizeFit {
  Fits,       // within every limit
  TooSmall,   // narrower than 640 or lower than 480
  TooLarge,   // a side beyond kLargestSide
  NotScreen,  // within the limits, but its aspect ratio is no display's
};

SizeFit CheckSize(std::uint32_t width, std::uint32_t height) noexcept;
inline SizeFit CheckSize(DisplaySize size) noexcept { return CheckSize(size.width, size.height); }

// Whether `size` may be written and is recognised once written.
inline bool IsWritableSize(DisplaySize size) noexcept { return CheckSize(size) == SizeFit::Fits; }

// The sizes that can be written and recognised besides kOriginalSize: the three
// presets first, in preset order, then the other common sizes.
std::span<const DisplaySize> KnownSizes() noexcept;
bool IsKnownSize(DisplaySize size) noexcept;

// "1920x1080": how sizes are written on a command line.
std::string SizeName(DisplaySize size);

}  // namespace velkaro
