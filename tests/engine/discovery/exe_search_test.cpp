#include "discovery/exe_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "support/fake_home.h"
#include "support/temp_dir.h"

namespace velkaro {
namespace {

using testing::FakeHome;

struct Walk {
  std::vector<std::string> found;  // relative to the root, generic form, sorted
  std::vector<SearchNote> notes;
};

Walk SearchFrom(FakeHome& h, const std::filesystem::path& root, ExeSearch& search) {
  Walk w;
  SearchSink sink;
  sink.found = [&](const Recognition& seen) {
    EXPECT_EQ(seen.status, PatchStatus::Found);
    w.found.push_back(seen.file.lexically_relative(h.Root()).generic_string());
  };
  sink.note = [&](const SearchNote& note) { w.notes.push_back(note); };
  search.Search(root, sink);
  std::sort(w.found.begin(), w.found.end());
  return w;
}

bool HasNote(const Walk& w, SearchNoteKind kind, const std::filesystem::path& path) {
  return std::any_of(w.notes.begin(), w.notes.end(),
                     [&](const SearchNote& n) { return n.kind == kind && n.path == path; });
}

TEST(IsExeName, EndsInExeInAnyCase) {
  struct Case {
    const char* name;
    bool exe;
  };
  for (const Case c : {Case{"Velkaro.exe", true}, {"VELKARO.EXE", true}, {"v.ExE", true}, {".exe", true},
                       {"Velkaro.exe.bak", false}, {"Velkaro.ex", false}, {"Velkaroexe", false}, {"exe", false},
                       {"Velkaro.dll", false}}) {
    EXPECT_EQ(IsExeName(c.name), c.exe) << c.name;
  }
}

TEST(ExeSearch, ReadsExesUpToThreeFoldersDownAndNothingElse) {
  FakeHome h;
  h.Exe("g/top.exe");
  h.Exe("g/UPPER.EXE", GameEdition::Edition2);
  h.Exe("g/1/2/3/deepest.exe");
  h.Exe("g/1/2/3/4/too-deep.exe");
  h.Exe("g/Velkaro.exe.bak");
  h.Exe("g/Velkaro.dat");
  h.File("g/plain.exe", "no code here");
  h.Folder("g/folder.exe");
  ExeSearch search(h.ops);
  const Walk w = SearchFrom(h, h.Root() / "g", search);
  EXPECT_EQ(w.found, (std::vector<std::string>{"g/1/2/3/deepest.exe", "g/UPPER.EXE", "g/top.exe"}));
  EXPECT_TRUE(w.notes.empty());
}

TEST(ExeSearch, SkipsExesOverTheSizeLimitWithANote) {
  FakeHome h;
  const auto big = h.Exe("g/big.exe");
  std::filesystem::resize_file(big, kMaxSearchedFileSize + 1);  // sparse: the stretch stays at 100
  const auto limit = h.Exe("g/limit.exe");
  std::filesystem::resize_file(limit, kMaxSearchedFileSize);
  ExeSearch search(h.ops);
  const Walk w = SearchFrom(h, h.Root() / "g", search);
  EXPECT_EQ(w.found, (std::vector<std::string>{"g/limit.exe"}));
  ASSERT_EQ(w.notes.size(), 1U);
  EXPECT_EQ(w.notes[0].kind, SearchNoteKind::TooLarge);
  EXPECT_EQ(w.notes[0].size, kMaxSearchedFileSize + 1);
}

#ifndef _WIN32
TEST(ExeSearch, SearchesEachFolderOnceAcrossLinksAndRoots) {
  FakeHome h;
  h.Exe("g/a/Velkaro.exe");
  h.Link("g/a/loop", h.Root() / "g");
  h.Link("g/b", h.Root() / "g/a");
  h.Link("g/dangling", h.Root() / "nowhere");
  h.Exe("other/Velkaro2.exe", GameEdition::Edition2);
  h.Link("g/other", h.Root() / "other");
  ExeSearch search(h.ops);
  const Walk first = SearchFrom(h, h.Root() / "g", search);
  // Which name reaches g/a first depends on the listing's order: either is the one folder.
  ASSERT_EQ(first.found.size(), 2U);
  EXPECT_TRUE(first.found[0] == "g/a/Velkaro.exe" || first.found[0] == "g/b/Velkaro.exe") << first.found[0];
  EXPECT_EQ(first.found[1], "g/other/Velkaro2.exe");
  EXPECT_TRUE(HasNote(first, SearchNoteKind::SeenBefore, h.Root() / "g/a/loop") ||
              HasNote(first, SearchNoteKind::SeenBefore, h.Root() / "g/b/loop"));

  // A later root searched as deep already under another name is not searched again.
  h.Link("alias", h.Root() / "g");
  const Walk second = SearchFrom(h, h.Root() / "alias", search);
  EXPECT_TRUE(second.found.empty());
  EXPECT_TRUE(HasNote(second, SearchNoteKind::SeenBefore, h.Root() / "alias"));
}

TEST(ExeSearch, AFileReachedByTwoNamesIsReadOnce) {
  FakeHome h;
  h.Exe("g/Velkaro.exe");
  std::filesystem::create_symlink(h.Root() / "g/Velkaro.exe", h.Root() / "g/Link.exe");
  ExeSearch search(h.ops);
  const Walk w = SearchFrom(h, h.Root() / "g", search);
  ASSERT_EQ(w.found.size(), 1U);
  EXPECT_TRUE(w.found[0] == "g/Velkaro.exe" || w.found[0] == "g/Link.exe") << w.found[0];
}
#endif

// A folder reached at the depth limit was searched only that deep: a root
// nearer to it searches what lies below, and lists nothing twice.
TEST(ExeSearch, AFolderCountsAsSearchedOnlyToTheDepthItWasSearched) {
  FakeHome h;
  h.Exe("Games/top.exe");
  h.Exe("Games/Heroic/Velkaro/bin/win32/release/velkaro.exe");
  h.Exe("Games/Heroic/Velkaro/velkaro-launcher.exe");
  ExeSearch search(h.ops);
  EXPECT_EQ(SearchFrom(h, h.Root() / "Games", search).found,
            (std::vector<std::string>{"Games/Heroic/Velkaro/velkaro-launcher.exe", "Games/top.exe"}));

  const Walk nearer = SearchFrom(h, h.Root() / "Games/Heroic/Velkaro", search);
  EXPECT_EQ(nearer.found, (std::vector<std::string>{"Games/Heroic/Velkaro/bin/win32/release/velkaro.exe"}));
  EXPECT_TRUE(nearer.notes.empty());

  // Searched again deeper, it lists nothing twice; as deep, it is not searched again.
  EXPECT_TRUE(SearchFrom(h, h.Root() / "Games/Heroic/Velkaro/bin/win32", search).found.empty());
  for (const char* again : {"Games/Heroic/Velkaro", "Games"}) {
    SCOPED_TRACE(again);
    const Walk w = SearchFrom(h, h.Root() / again, search);
    EXPECT_TRUE(w.found.empty());
    EXPECT_TRUE(HasNote(w, SearchNoteKind::SeenBefore, h.Root() / again));
  }
}

// A game given as a DIR and named by a store, or as a file and in its folder, is listed once.
TEST(ExeSearch, EachFileIsListedOnceWhicheverRootReachesIt) {
  FakeHome h;
  const auto exe = h.Exe("Games/Velkaro/Velkaro.exe");
  ExeSearch search(h.ops);
  EXPECT_EQ(SearchFrom(h, exe, search).found, (std::vector<std::string>{"Games/Velkaro/Velkaro.exe"}));
  EXPECT_TRUE(SearchFrom(h, h.Root() / "Games", search).found.empty());
  EXPECT_TRUE(SearchFrom(h, h.Root() / "Games/Velkaro", search).found.empty());
  EXPECT_TRUE(SearchFrom(h, exe, search).found.empty());
}

TEST(ExeSearch, RootsThatAreFilesOrMissing) {
  FakeHome h;
  const auto file = h.Exe("Velkaro.bin");
  ExeSearch search(h.ops);
  EXPECT_EQ(SearchFrom(h, file, search).found, (std::vector<std::string>{"Velkaro.bin"}));
  const Walk missing = SearchFrom(h, h.Root() / "nowhere", search);
  EXPECT_TRUE(missing.found.empty());
  EXPECT_TRUE(HasNote(missing, SearchNoteKind::MissingRoot, h.Root() / "nowhere"));
}

TEST(ExeSearch, AFileThatCannotBeReadIsANoteWithItsReason) {
  FakeHome h;
#ifndef _WIN32
  h.Exe("g/Velkaro.exe");
  h.Exe("g/Other.exe");
  struct RefusingOps : FileOps {
    std::string refused;
    int Open(const char* path, int flags, mode_t mode) noexcept override {
      if (std::string(path).find(refused) != std::string::npos) {
        errno = EACCES;
        return -1;
      }
      return FileOps::Open(path, flags, mode);
    }
  };
  RefusingOps files;
  files.refused = "Other.exe";
  ExeSearch search(h.ops, PatchOptions{&files});
  const Walk w = SearchFrom(h, h.Root() / "g", search);
  EXPECT_EQ(w.found, (std::vector<std::string>{"g/Velkaro.exe"}));
  ASSERT_EQ(w.notes.size(), 1U);
  EXPECT_EQ(w.notes[0].kind, SearchNoteKind::FileUnreadable);
  EXPECT_EQ(w.notes[0].recognition.status, PatchStatus::CannotOpen);
  EXPECT_EQ(w.notes[0].recognition.error, ErrnoCode(EACCES));
#endif
}

#ifdef _WIN32
// Whether `folder` can be opened with no sharing at all: not while a search
// (or anything else) holds it open.
bool OpensAlone(const std::filesystem::path& folder) {
  HANDLE alone = ::CreateFileW(folder.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                               nullptr);
  if (alone == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(alone);
  return true;
}

// A callback that throws ends the walk, and the folder's search with it.
TEST(FolderOps, ACallbackThatThrowsLeavesNoSearchOpen) {
  testing::TempDir dir;
  testing::WriteBytes(dir.Path() / "a.exe", testing::Bytes(4, 0));
  ASSERT_TRUE(OpensAlone(dir.Path()));
  {
    SCOPED_TRACE("an open search holds the folder");
    WIN32_FIND_DATAW data{};
    HANDLE search = ::FindFirstFileW((dir.Path() / L"*").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(OpensAlone(dir.Path()));
    ::FindClose(search);
  }
  int calls = 0;
  const std::error_code error = SystemFolderOps().List(dir.Path(), [&](const std::filesystem::path&, EntryKind) {
    ++calls;
    throw std::runtime_error("stop");
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(error, std::errc::not_enough_memory);
  EXPECT_TRUE(OpensAlone(dir.Path())) << "the search is closed";
}
#endif

}  // namespace
}  // namespace velkaro
