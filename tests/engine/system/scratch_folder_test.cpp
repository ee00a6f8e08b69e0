#include "system/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace velkaro {
namespace {

using testing::TempDir;

// Records what it is told; Stopping() answers `stopping`.
class RecordingWatch : public ScratchWatch {
 public:
  void Began(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& files) noexcept override {
    existedAtBegan = std::filesystem::exists(folder);
    this->folder = folder;
    this->files = files;
    ++began;
  }
  void Ended() noexcept override { ++ended; }
  bool Stopping() const noexcept override { return stopping; }

  std::filesystem::path folder;
  std::vector<std::filesystem::path> files;
  bool existedAtBegan = false;
  bool stopping = false;
  int began = 0;
  int ended = 0;
};

// The folder is made after the watch is told its names, holds the files
// made in it, and goes with them (and with anything else in it) when its
// holder goes, the watch told last; a move hands it on whole.
TEST(ScratchFolder, IsToldFirstAndRemovedWithItsFiles) {
  TempDir dir;
  RecordingWatch watch;
  std::filesystem::path made;
  {
    ScratchFolder moved;
    {
      ScratchFolder scratch;
      ASSERT_FALSE(scratch.Make(dir.Path(), {"a.db", "a.db-wal"}, &watch));
      made = scratch.Path();
      EXPECT_EQ(made.parent_path(), dir.Path());
      EXPECT_EQ(watch.folder, made);
      EXPECT_EQ(watch.files, (std::vector<std::filesystem::path>{made / "a.db", made / "a.db-wal"}));
      EXPECT_FALSE(watch.existedAtBegan) << "told before the folder was made";
#ifndef _WIN32
      EXPECT_EQ(std::filesystem::status(made).permissions(), std::filesystem::perms::owner_all);
#endif
      File file;
      ASSERT_FALSE(scratch.Create("a.db", file));
      EXPECT_EQ(file.WriteAll("x", 1).error, std::error_code());
      File again;
      EXPECT_EQ(scratch.Create("a.db", again), std::errc::file_exists);
      EXPECT_FALSE(scratch.Remove("a.db-wal")) << "a file that is not there";
      moved = std::move(scratch);
    }
    EXPECT_TRUE(std::filesystem::exists(made / "a.db")) << "the moved-from holder removes nothing";
    EXPECT_EQ(watch.ended, 0);
  }
  EXPECT_FALSE(std::filesystem::exists(made));
  EXPECT_EQ(watch.began, 1);
  EXPECT_EQ(watch.ended, 1);
}

// A folder that cannot be made gives the system's error and leaves the
// watch disarmed; a stopping watch has nothing made at all.
TEST(ScratchFolder, ReportsWhyItCannotBeMade) {
  TempDir dir;
  const auto file = dir.Path() / "file";
  testing::WriteBytes(file, {1});
  struct Case {
    const char* name;
    std::filesystem::path parent;
    bool stopping;
    std::errc error;
  };
  const Case cases[] = {
      {"a missing parent", dir.Path() / "missing", false, std::errc::no_such_file_or_directory},
      // Windows finds no path through a file.
      {"a parent that is a file", file, false,
#ifdef _WIN32
       std::errc::no_such_file_or_directory},
#else
       std::errc::not_a_directory},
#endif
      {"a stopping watch", dir.Path(), true, std::errc::operation_canceled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWatch watch;
    watch.stopping = c.stopping;
    ScratchFolder scratch;
    EXPECT_EQ(scratch.Make(c.parent, {"a.db"}, &watch), c.error);
    EXPECT_TRUE(scratch.Path().empty());
    EXPECT_EQ(watch.began, watch.ended) << "every Began is ended";
  }
  std::vector<std::filesystem::path> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) left.push_back(entry.path());
  EXPECT_EQ(left, std::vector<std::filesystem::path>{file});
}

}  // namespace
}  // namespace velkaro
