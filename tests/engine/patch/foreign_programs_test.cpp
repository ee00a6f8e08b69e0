// Recognition never claims a program that is not the game: every Windows
// program and library that Debian's Wine and mingw-w64 packages install (PE
// files, code of all kinds written by others) must read as holding no
// recognised code.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "patch/recognition.h"
#include "model/sizes.h"
#include "support/debian_pe_files.h"

namespace velkaro {
namespace {

TEST(ForeignPrograms, NoDebianInstalledWindowsProgramIsRecognised) {
  const std::vector<std::filesystem::path> files = testing::DebianPeFiles();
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
