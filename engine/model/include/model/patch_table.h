// Constant knowledge of the patch engine: the editions, their signatures, the
// size presets and the bytes written over a found signature.
// Everything here is pure and may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velkaro {

// The game edition whose executable is patched; the value is the index of the
// edition's radio button.
enum class GameEdition : std::int32_t {
  Edition1 = 0,  // "Velkaro 1"
  Edition2 = 1,  // "Velkaro 2"
};

// The size written; the value is the index of the size's radio button.
enum class ResolutionPreset : std::int32_t {
  Res1280x720 = 0,   // "1280 x 720"
  Res1366x768 = 1,   // "1366 x 768"
  Res1920x1080 = 2,  // "1920 x 1080"
};

struct DisplaySize {
  std::uint16_t width;
  std::uint16_t height;
  friend bool operator==(const DisplaySize&, const DisplaySize&) = default;
};

// The size the game's code holds before any patch.
inline constexpr DisplaySize kOriginalSize{640, 480};

// A fixed byte string, compared byte for byte with no wildcards.
using EditionSignature = std::span<const std::uint8_t>;

// One edition's row: its signature and where the two 16-bit fields
// (little-endian low halves of the width and height constants) lie in it.
struct EditionPatch {
  EditionSignature signature;
  std::size_t widthOffset;
  std::size_t heightOffset;
};

using ByteString = std::vector<std::uint8_t>;

inline constexpr GameEdition kAllEditions[] = {GameEdition::Edition1, GameEdition::Edition2};
inline constexpr ResolutionPreset kAllPresets[] = {ResolutionPreset::Res1280x720, ResolutionPreset::Res1366x768,
                                                   ResolutionPreset::Res1920x1080};

// The edition's table row.
const EditionPatch& GetEditionPatch(GameEdition edition) noexcept;

// The preset's pixel size.
DisplaySize GetPresetSize(ResolutionPreset preset) noexcept;

// The edition's signature with `size` written into its two fields; as long as
// the signature. BuildStretch(e, kOriginalSize) is the signature itself.
ByteString BuildStretch(GameEdition edition, DisplaySize size);

// The bytes written over a found signature for the preset.
ByteString BuildReplacement(GameEdition edition, ResolutionPreset preset);

// Checked conversions from plain integers; nullopt for values outside the enumeration.
std::optional<GameEdition> ToGameEdition(int value) noexcept;
std::optional<ResolutionPreset> ToResolutionPreset(int value) noexcept;

// "Velkaro 1" / "Velkaro 2".
std::string_view EditionName(GameEdition edition) noexcept;

// The edition's number as users write it: 1 or 2.
int EditionNumber(GameEdition edition) noexcept;

}  // namespace velkaro
