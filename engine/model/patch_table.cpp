/*
 * Holds the signature and field positions of each edition and builds the bytes that replace a
 * signature. BuildReplacement looks up the preset's size and passes it to BuildStretch, which
 * copies the edition's signature and overwrites only its two size fields. The tables are indexed
 * directly by enumerator value, so their order must follow the enumerations.
 */
#include "model/patch_table.h"

#include <array>

namespace velkaro {
namespace {

// mov eax, 640; mov esi, 480 (the last two bytes of 480 lie past the stretch).
constexpr std::array<std::uint8_t, 8> kEdition1Signature{0xB8, 0x80, 0x02, 0x00, 0x00, 0xBE, 0xE0, 0x01};
// mov dword ptr [eax], 640; mov dword ptr [ecx], 480 (likewise cut after 0xE0 0x01).
constexpr std::array<std::uint8_t, 10> kEdition2Signature{0xC7, 0x00, 0x80, 0x02, 0x00, 0x00, 0xC7, 0x01, 0xE0, 0x01};

// In the first row 0xB8 is byte 0, so the width 640 (0x0280) lies at 1 as 80 02; 0xBE is byte 5,
// so the height 480 (0x01E0) lies at 6 as E0 01.
constexpr EditionPatch kEditionPatchTable[] = {
    {kEdition1Signature, 1, 6},
    {kEdition2Signature, 2, 8},
};

constexpr DisplaySize kPresetSizeTable[] = {{1280, 720}, {1366, 768}, {1920, 1080}};

constexpr bool FieldHolds(const EditionSignature& s, std::size_t at, std::uint16_t value) {
  return at + 2 <= s.size() && s[at] == (value & 0xFF) && s[at + 1] == (value >> 8);
}

// The fields must not overlap, or storing the height would damage the width.
constexpr bool RowIsSound(const EditionPatch& row) {
  const bool apart = row.widthOffset + 2 <= row.heightOffset || row.heightOffset + 2 <= row.widthOffset;
  return apart && FieldHolds(row.signature, row.widthOffset, kOriginalSize.width) &&
         FieldHolds(row.signature, row.heightOffset, kOriginalSize.height);
}

static_assert(RowIsSound(kEditionPatchTable[0]) && RowIsSound(kEditionPatchTable[1]),
              "each signature holds 640 and 480 in two separate fields");

void StoreLittleEndian(ByteString& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

// The index is not checked: a plain integer has to pass through ToGameEdition first.
const EditionPatch& GetEditionPatch(GameEdition edition) noexcept {
  return kEditionPatchTable[static_cast<std::size_t>(edition)];
}

DisplaySize GetPresetSize(ResolutionPreset preset) noexcept {
  return kPresetSizeTable[static_cast<std::size_t>(preset)];
}

// For Edition1 at 1920 x 1080 (0x0780, 0x0438) the result is B8 80 07 00 00 BE 38 04.
ByteString BuildStretch(GameEdition edition, DisplaySize size) {
  const EditionPatch& row = GetEditionPatch(edition);
  ByteString bytes(row.signature.begin(), row.signature.end());
  StoreLittleEndian(bytes, row.widthOffset, size.width);
  StoreLittleEndian(bytes, row.heightOffset, size.height);
  return bytes;
}

ByteString BuildReplacement(GameEdition edition, ResolutionPreset preset) {
  return BuildStretch(edition, GetPresetSize(preset));
}

std::optional<GameEdition> ToGameEdition(int value) noexcept {
  if (value == 0 || value == 1) return static_cast<GameEdition>(value);
  return std::nullopt;
}

std::optional<ResolutionPreset> ToResolutionPreset(int value) noexcept {
  if (value >= 0 && value <= 2) return static_cast<ResolutionPreset>(value);
  return std::nullopt;
}

std::string_view EditionName(GameEdition edition) noexcept {
  return edition == GameEdition::Edition1 ? "Velkaro 1" : "Velkaro 2";
}

int EditionNumber(GameEdition edition) noexcept { return static_cast<int>(edition) + 1; }

}  // namespace velkaro
