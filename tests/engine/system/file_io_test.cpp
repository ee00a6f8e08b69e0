// The file layer's shared reads: a regular file read whole or in part,
// bounded, never blocking on what is not a regular file.
#include "system/file_io.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "support/spy_ops.h"
#include "support/temp_dir.h"
#include "system/win32_handle.h"

namespace velkaro {
namespace {

using testing::TempDir;

// Tells a length of 0 for every open file, as procfs and sysfs do for what
// they hold: the read must still take all of it, up to its limit.
class LengthlessOps : public FileOps {
 public:
#ifdef _WIN32
  bool Information(NativeFile file, FileInformation* info) noexcept override {
    if (!FileOps::Information(file, info)) return false;
    info->size = 0;
    return true;
  }
#else
  int Fstat(int fd, struct stat* st) noexcept override {
    const int result = FileOps::Fstat(fd, st);
    st->st_size = 0;
    return result;
  }
#endif
};

struct ReadCase {
  const char* name;
  std::size_t size;  // of the file
  std::size_t limit;
  PastLimit past;
  bool lengthless;                 // its length is told as 0
  std::optional<std::errc> error;  // none: read
  std::size_t kept;                // bytes read when no error
  bool cutOff;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ReadRegularFileCase : public ::testing::TestWithParam<ReadCase> {};

// The bytes are the file's own from its start; a refused or failed read
// leaves what the caller had.
TEST_P(ReadRegularFileCase, KeepsAtMostItsLimit) {
  const ReadCase& c = GetParam();
  TempDir dir;
  testing::Bytes content(c.size);
  for (std::size_t i = 0; i < c.size; ++i) content[i] = static_cast<std::uint8_t>('a' + i % 26);
  const auto file = dir.Write("list.json", content);
  LengthlessOps lengthless;
  std::string bytes = "before";
  const FileRead read = ReadRegularFile(file, c.limit, c.past, bytes, c.lengthless ? lengthless : SystemFileOps());
  if (c.error) {
    EXPECT_EQ(read.error, *c.error) << read.error.message();
    EXPECT_EQ(bytes, "before");
    return;
  }
  ASSERT_FALSE(read.error) << read.error.message();
  EXPECT_EQ(bytes, std::string(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(c.kept)));
  EXPECT_EQ(read.cutOff, c.cutOff);
}

const ReadCase kReads[] = {
    {"Empty", 0, 16, PastLimit::Refuse, false, std::nullopt, 0, false},
    {"WithinTheLimit", 10, 16, PastLimit::Refuse, false, std::nullopt, 10, false},
    {"ExactlyTheLimit", 16, 16, PastLimit::Refuse, false, std::nullopt, 16, false},
    {"PastTheLimitRefused", 17, 16, PastLimit::Refuse, false, std::errc::file_too_large, 0, false},
    {"PastTheLimitCutOff", 17, 16, PastLimit::Keep, false, std::nullopt, 16, true},
    {"ExactlyTheLimitKept", 16, 16, PastLimit::Keep, false, std::nullopt, 16, false},
    {"LengthlessReadWhole", 100000, 1 << 20, PastLimit::Refuse, true, std::nullopt, 100000, false},
    {"LengthlessPastTheLimitRefused", 100000, 5000, PastLimit::Refuse, true, std::errc::file_too_large, 0, false},
    {"LengthlessPastTheLimitCutOff", 100000, 5000, PastLimit::Keep, true, std::nullopt, 5000, true},
};
INSTANTIATE_TEST_SUITE_P(Sizes, ReadRegularFileCase, ::testing::ValuesIn(kReads),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadRegularFile, RefusesWhatIsNoRegularFileAndReportsTheSystemsErrors) {
  TempDir dir;
  std::string bytes = "before";
  EXPECT_EQ(ReadRegularFile(dir.Path() / "missing", 16, PastLimit::Refuse, bytes).error,
            std::errc::no_such_file_or_directory);
#ifndef _WIN32
  // Opened without blocking: no writer ever comes to this FIFO.
  ASSERT_EQ(::mkfifo((dir.Path() / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(ReadRegularFile(dir.Path() / "fifo", 16, PastLimit::Keep, bytes).error, Errc::NotRegularFile);
  EXPECT_EQ(ReadRegularFile(dir.Path(), 16, PastLimit::Keep, bytes).error, Errc::NotRegularFile);
  EXPECT_EQ(ReadRegularFile("/dev/zero", 16, PastLimit::Keep, bytes).error, Errc::NotRegularFile);
#else
  EXPECT_TRUE(ReadRegularFile(dir.Path(), 16, PastLimit::Keep, bytes).error);
#endif
  const auto file = dir.Write("list.json", testing::Bytes(8, 'x'));
  testing::SpyOps failing;
  failing.failReadAfter = 0;
  EXPECT_EQ(ReadRegularFile(file, 16, PastLimit::Refuse, bytes, failing).error, testing::SpyOps::kReadFault);
  EXPECT_EQ(bytes, "before");
}

#ifdef _WIN32
// A client may hold its list open for writing while it is read: a reader
// that shared only reading would be refused.
TEST(OpenSharedFile, ReadsAFileAWriterHolds) {
  TempDir dir;
  const auto file = dir.Write("list.json", testing::Bytes(4, 'x'));
  const KernelHandle writer(::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(writer.IsOpen());
  std::string bytes;
  EXPECT_FALSE(ReadRegularFile(file, 16, PastLimit::Refuse, bytes).error);
  EXPECT_EQ(bytes, "xxxx");
}
#endif

}  // namespace
}  // namespace velkaro
