// What the tables of discovery's sources share: a case plants a store's
// records and games in a fake home beside decoys, discovery runs, and each
// game folder it names is searched as find searches it; exactly the planted
// exes must be found, each once.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "discovery/exe_search.h"
#include "discovery/game_folders.h"
#include "support/fake_home.h"

namespace velkaro::testing {

using Paths = std::vector<std::filesystem::path>;

struct Searched {
  Discovery discovery;
  Paths found;  // sorted; a file found twice is listed twice
  std::vector<SearchNote> notes;
};

// Discovers the home's games and searches every game folder, as find does.
inline Searched DiscoverAndSearch(FakeHome& home, Discovery (*discover)(PlaceOps&)) {
  Searched s;
  s.discovery = discover(home.ops);
  ExeSearch search(home.ops);
  SearchSink sink;
  sink.found = [&](const Recognition& seen) { s.found.push_back(seen.file); };
  sink.note = [&](const SearchNote& note) { s.notes.push_back(note); };
  for (const GameFolder& game : s.discovery.games) search.Search(game.folder, sink);
  std::sort(s.found.begin(), s.found.end());
  return s;
}

inline bool HasPlace(const Discovery& d, const std::filesystem::path& folder, GameSource store,
                     bool removable = false) {
  return std::any_of(d.places.begin(), d.places.end(), [&](const StorePlace& p) {
    std::error_code error;
    return p.store == store && p.removable == removable && std::filesystem::equivalent(p.folder, folder, error);
  });
}

inline bool HasNoteAbout(const Discovery& d, SourceKind source, SourceFault fault, const std::filesystem::path& where) {
  return std::any_of(d.notes.begin(), d.notes.end(),
                     [&](const SourceNote& n) { return n.source == source && n.fault == fault && n.where == where; });
}

// The sources of the games found at `folder`.
inline std::vector<GameSource> SourcesAt(const Discovery& d, const std::filesystem::path& folder) {
  std::vector<GameSource> sources;
  for (const GameFolder& g : d.games) {
    if (g.folder == folder) sources.push_back(g.source);
  }
  return sources;
}

inline std::string Quoted(const std::filesystem::path& p) { return "\"" + p.generic_string() + "\""; }

struct SourceCase {
  const char* name;
  Discovery (*discover)(PlaceOps&);
  // Plants the source's records and games; returns the exes find must report.
  Paths (*plant)(FakeHome&);
  // Further checks of what discovery says (notes, store folders).
  void (*check)(const FakeHome&, const Searched&);
};

inline void PrintTo(const SourceCase& c, std::ostream* os) { *os << c.name; }

inline void NoCheck(const FakeHome&, const Searched&) {}

// Signatures in every home outside any source: none may be found.
inline void PlantDecoys(const FakeHome& h) {
  h.Exe("home/Downloads/velkaro-copy.exe");
  h.Exe("elsewhere/Velkaro.exe", GameEdition::Edition2);
}

// Runs the case in a home of its own, with the decoys.
inline void ExpectExactlyThePlantedExes(const SourceCase& c) {
  FakeHome home;
  PlantDecoys(home);
  Paths expected = c.plant(home);
  std::sort(expected.begin(), expected.end());
  const Searched searched = DiscoverAndSearch(home, c.discover);
  EXPECT_EQ(searched.found, expected);
  c.check(home, searched);
}

// A case's name as GoogleTest takes it: letters and digits, runs of others as one '_'.
inline std::string TestName(const char* text) {
  std::string name;
  for (const char ch : std::string(text)) {
    if (std::isalnum(static_cast<unsigned char>(ch))) {
      name += ch;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  return name.substr(0, 60);
}

// A table's case named for INSTANTIATE_TEST_SUITE_P.
inline std::string CaseName(const ::testing::TestParamInfo<SourceCase>& info) { return TestName(info.param.name); }

// Every note of a run, a line each, for a failing check's message.
inline std::string Notes(const Discovery& d) {
  std::string text;
  for (const SourceNote& n : d.notes) {
    text += n.where.string() + " source " + std::to_string(static_cast<int>(n.source)) + " fault " +
            std::to_string(static_cast<int>(n.fault)) + " error " + n.error.message() + " " + n.detail + "\n";
  }
  return text;
}

}  // namespace velkaro::testing
