#include "model/patch_table.h"

#include <array>

namespace velkaro {
namespace {

// Every program we ship holds the signatures masked, never as they lie in the
// game's code: a file of ours, scanned as a game's exe (by us or by anyone),
// must hold no stretch that is taken for the game's. They are unmasked once, at
// run time, with a mask read through a volatile, which no optimiser folds back
// into the plain bytes.
constexpr std::uint8_t kMask = 0x5A;

template <std::size_t N>
consteval std::array<std::uint8_t, N> Masked(const std::uint8_t (&plain)[N]) {
  std::array<std::uint8_t, N> masked{};
  for (std::size_t i = 0; i < N; ++i) masked[i] = static_cast<std::uint8_t>(plain[i] ^ kMask);
  return masked;
}

// mov eax, 640; mov esi, 480 (the last two bytes of 480 lie past the stretch).
constexpr auto kEdition1Masked = Masked({0xB8, 0x80, 0x02, 0x00, 0x00, 0xBE, 0xE0, 0x01});
// mov dword ptr [eax], 640; mov dword ptr [ecx], 480 (likewise cut after 0xE0 0x01).
constexpr auto kEdition2Masked = Masked({0xC7, 0x00, 0x80, 0x02, 0x00, 0x00, 0xC7, 0x01, 0xE0, 0x01});

template <std::size_t N>
constexpr std::array<std::uint8_t, N> Unmasked(const std::array<std::uint8_t, N>& masked, std::uint8_t mask) {
  std::array<std::uint8_t, N> plain{};
  for (std::size_t i = 0; i < N; ++i) plain[i] = static_cast<std::uint8_t>(masked[i] ^ mask);
  return plain;
}

struct EditionRow {
  std::size_t widthOffset;
  std::size_t heightOffset;
};
constexpr EditionRow kEdition1Row{1, 6};
constexpr EditionRow kEdition2Row{2, 8};

constexpr DisplaySize kPresetSizeTable[] = {{1280, 720}, {1366, 768}, {1920, 1080}};

template <std::size_t N>
constexpr bool FieldHolds(const std::array<std::uint8_t, N>& s, std::size_t at, std::uint16_t value) {
  return at + 2 <= s.size() && s[at] == (value & 0xFF) && s[at + 1] == (value >> 8);
}

template <std::size_t N>
constexpr bool RowIsSound(const std::array<std::uint8_t, N>& masked, const EditionRow& row) {
  const std::array<std::uint8_t, N> s = Unmasked(masked, kMask);
  const bool apart = row.widthOffset + 2 <= row.heightOffset || row.heightOffset + 2 <= row.widthOffset;
  return apart && FieldHolds(s, row.widthOffset, kOriginalSize.width) &&
         FieldHolds(s, row.heightOffset, kOriginalSize.height);
}

static_assert(RowIsSound(kEdition1Masked, kEdition1Row) && RowIsSound(kEdition2Masked, kEdition2Row),
              "each signature holds 640 and 480 in two separate fields");

// Masked, neither signature begins where either does: no scan starts a match in the masked table.
constexpr bool MaskHides() {
  const std::uint8_t firsts[] = {Unmasked(kEdition1Masked, kMask)[0], Unmasked(kEdition2Masked, kMask)[0]};
  for (const std::uint8_t first : firsts) {
    if (kEdition1Masked[0] == first || kEdition2Masked[0] == first) return false;
  }
  return true;
}
static_assert(MaskHides(), "the masked signatures begin with neither signature's first byte");

// The mask as the program reads it: through a volatile, so at run time.
const volatile std::uint8_t kRuntimeMask = kMask;

// The signatures unmasked, and the table's rows over them; made once, on first use.
class EditionTable {
 public:
  EditionTable()
      : edition1_(Unmasked(kEdition1Masked, kRuntimeMask)),
        edition2_(Unmasked(kEdition2Masked, kRuntimeMask)),
        rows_{{{edition1_, kEdition1Row.widthOffset, kEdition1Row.heightOffset},
               {edition2_, kEdition2Row.widthOffset, kEdition2Row.heightOffset}}} {}
  EditionTable(const EditionTable&) = delete;
  EditionTable& operator=(const EditionTable&) = delete;

  const EditionPatch& Row(GameEdition edition) const noexcept { return rows_[static_cast<std::size_t>(edition)]; }

 private:
  std::array<std::uint8_t, kEdition1Masked.size()> edition1_;
  std::array<std::uint8_t, kEdition2Masked.size()> edition2_;
  std::array<EditionPatch, 2> rows_;
};

void StoreLittleEndian(ByteString& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

const EditionPatch& GetEditionPatch(GameEdition edition) noexcept {
  static const EditionTable table;
  return table.Row(edition);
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
