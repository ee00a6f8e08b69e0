// Recognition never claims a program that is not the game: every Windows
// program and library that Debian's Wine and mingw-w64 packages install (PE
// files, code of all kinds written by others) must read as holding no
// recognised code.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "engine/recognition.h"

namespace velkaro {
namespace {

// The PE files (starting "MZ") under the directories those packages fill.
std::vector<std::filesystem::path> DebianPeFiles() {
  std::vector<std::filesystem::path> roots = {"/usr/lib/wine", "/usr/lib/i386-linux-gnu/wine",
                                              "/usr/lib/x86_64-linux-gnu/wine", "/usr/x86_64-w64-mingw32",
                                              "/usr/i686-w64-mingw32"};
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/gcc", error)) {
    if (entry.path().filename().string().ends_with("-w64-mingw32")) roots.push_back(entry.path());
  }
  std::vector<std::filesystem::path> files;
  for (const auto& root : roots) {
    std::filesystem::recursive_directory_iterator it(root, error), end;
    for (; !error && it != end; it.increment(error)) {
      if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
      char magic[2] = {};
      std::ifstream(it->path(), std::ios::binary).read(magic, 2);
      if (magic[0] == 'M' && magic[1] == 'Z') files.push_back(it->path());
    }
    error.clear();
  }
  return files;
}

TEST(ForeignPrograms, NoDebianInstalledWindowsProgramIsRecognised) {
  const std::vector<std::filesystem::path> files = DebianPeFiles();
  if (files.empty()) GTEST_SKIP() << "no Wine or mingw-w64 PE files installed here";
  std::uintmax_t bytes = 0;
  for (const auto& file : files) {
    const Recognition seen = Recognize(file, nullptr);
    ASSERT_TRUE(seen.status == PatchStatus::Found || seen.status == PatchStatus::NotFound)
        << file << ": error " << seen.error;
    EXPECT_TRUE(seen.stretches.empty()) << file << " is claimed: " << EditionName(seen.stretches.front().edition)
                                        << " at offset " << seen.stretches.front().offset << ", "
                                        << SizeName(seen.stretches.front().size);
    std::error_code ignored;
    bytes += std::filesystem::file_size(file, ignored);
  }
  RecordProperty("pe_files", static_cast<int>(files.size()));
  std::printf("%zu PE files, %ju MiB, none recognised\n", files.size(), bytes >> 20);
}

}  // namespace
}  // namespace velkaro
