// Names in the JSON lists of clients written in Python (legendary, nile,
// Minigalaxy): a byte of a name that is not UTF-8 is written as a lone
// surrogate escape, \udc80 to \udcff. One such entry is read as the bytes it
// stands for (skipped with a note where names are not bytes); it never loses
// the entries beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "discovery/game_folders.h"
#include "support/fake_home.h"
#include "system/text.h"

namespace velkaro {
namespace {

using std::filesystem::path;
using testing::FakeHome;

struct ListCase {
  const char* name;
  SourceKind kind;
  const char* file;  // under the home
  // The list's text naming the folders `first` and `second` (JSON string bodies, escapes as they are).
  std::function<std::string(const std::string& first, const std::string& second)> text;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

std::vector<ListCase> ListCases() {
  return {
      {"legendary's installed.json", SourceKind::LegendaryList, ".config/legendary/installed.json",
       [](const std::string& a, const std::string& b) {
         return R"({"A": {"install_path": ")" + a + R"("}, "B": {"install_path": ")" + b + R"("}})";
       }},
      {"Heroic's GOG list", SourceKind::HeroicList, ".config/heroic/gog_store/installed.json",
       [](const std::string& a, const std::string& b) {
         return R"({"installed": [{"install_path": ")" + a + R"("}, {"install_path": ")" + b + R"("}]})";
       }},
      {"nile's installed.json", SourceKind::HeroicList, ".config/heroic/nile_config/nile/installed.json",
       [](const std::string& a, const std::string& b) {
         return R"([{"path": ")" + a + R"("}, {"path": ")" + b + R"("}])";
       }},
      {"Heroic's side-loaded games", SourceKind::HeroicList, ".config/heroic/sideload_apps/library.json",
       [](const std::string& a, const std::string& b) {
         return R"({"games": [{"folder_name": ")" + a + R"("}, {"install": {"executable": ")" + b +
                R"(/Velkaro.exe"}}]})";
       }},
  };
}

class JsonNamesTest : public ::testing::TestWithParam<ListCase> {};

bool Lists(const Discovery& d, const path& folder) {
  return std::any_of(d.games.begin(), d.games.end(), [&](const GameFolder& g) {
    std::error_code error;
    return std::filesystem::equivalent(g.folder, folder, error);
  });
}

bool NotesMalformed(const Discovery& d, SourceKind kind, const path& file) {
  return std::any_of(d.notes.begin(), d.notes.end(), [&](const SourceNote& n) {
    return n.source == kind && n.fault == SourceFault::Malformed && n.where == file;
  });
}

TEST_P(JsonNamesTest, ALoneSurrogateIsTheByteItStandsForAndLosesNoOtherEntry) {
  const ListCase& c = GetParam();
  FakeHome h;
  const std::string base = h.Root().generic_string() + "/Games/";
  const path good = h.Exe("Games/Good/Velkaro.exe").parent_path();
  const path file = h.Home() / c.file;
#ifndef _WIN32
  const path cafe = h.Exe("Games/Caf\xE9/Velkaro.exe").parent_path();
#endif
  struct Name {
    const char* what;
    std::string escaped;  // as the list writes it
    bool named;           // whether it names a folder here
  };
  const Name names[] = {
#ifdef _WIN32
      {"a byte that is not UTF-8", "Caf\\udce9", false},
#else
      {"a byte that is not UTF-8", "Caf\\udce9", true},
      {"the same in capitals", "Caf\\uDCE9", true},
#endif
      {"a lone high surrogate", "Caf\\ud800", false},
      {"a surrogate that is no byte", "Caf\\udc10", false},
      {"a NUL", "Caf\\u0000", false},
  };
  for (const Name& n : names) {
    SCOPED_TRACE(n.what);
    h.File("home/" + std::string(c.file), c.text(base + n.escaped, base + "Good"));
    const Discovery d = DiscoverHomeGames(h.ops);
    EXPECT_TRUE(Lists(d, good));
#ifndef _WIN32
    EXPECT_EQ(Lists(d, cafe), n.named);
#endif
    EXPECT_EQ(NotesMalformed(d, c.kind, file), !n.named);
  }
}

// A pair of escapes is one character, an escaped backslash no escape at all.
TEST_P(JsonNamesTest, PairsAndEscapedBackslashesAreNotLoneSurrogates) {
  const ListCase& c = GetParam();
  FakeHome h;
  const std::string base = h.Root().generic_string() + "/Games/";
  const path letter = h.Root() / "Games" / PathFromUtf8("\xF0\x9F\x93\xA9");  // U+1F4E9
  std::filesystem::create_directories(letter);
  std::filesystem::copy_file(h.Exe("Velkaro.exe"), letter / "Velkaro.exe");
#ifndef _WIN32
  const path literal = h.Exe("Games/\\udce9/Velkaro.exe").parent_path();
#endif
  h.File("home/" + std::string(c.file), c.text(base + "\\ud83d\\udce9", base + "\\\\udce9"));
  const Discovery d = DiscoverHomeGames(h.ops);
  EXPECT_TRUE(Lists(d, letter));
#ifndef _WIN32
  EXPECT_TRUE(Lists(d, literal));
#endif
  EXPECT_FALSE(NotesMalformed(d, c.kind, h.Home() / c.file));
}

INSTANTIATE_TEST_SUITE_P(Lists, JsonNamesTest, ::testing::ValuesIn(ListCases()));

}  // namespace
}  // namespace velkaro
