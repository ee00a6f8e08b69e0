// The backup made before a change: FILE.bak is the file's bytes before it,
// made beside it, and nothing that stands at that name is ever replaced.
#include "patch/backup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "patch/resize.h"
#include "support/engine_test_support.h"
#include "support/spy_ops.h"
#include "support/stretch_files.h"

#ifdef _WIN32
#include "support/win32_files.h"
#else
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#endif

namespace velkaro {
namespace {

using testing::Bytes;
using testing::ChangingReads;
using testing::EntriesIn;
using testing::kFill;
using testing::ReadBytes;
using testing::ResizeTo;
using testing::Signature;
using testing::TempDir;
using testing::With;
using testing::WithStretch;

std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Backup, CopiesTheFileBeforeWritingAndLeavesNoTemporaryFile) {
  TempDir dir;
  const Bytes bytes = WithStretch(300000, 200000, BuildStretch(GameEdition::Edition1, kOriginalSize));
  const auto file = dir.Write("game.exe", bytes);
#ifndef _WIN32
  ASSERT_EQ(::chmod(file.c_str(), 0750), 0);
#endif
  ResizeRequest request = ResizeTo({1920, 1080});
  request.backup = true;
  const ResizeOutcome out = Resize(file, request, {});
  ASSERT_EQ(out.status, ResizeStatus::Changed);
  EXPECT_EQ(out.backup, BackupPath(file));
  EXPECT_EQ(BackupPath(file).filename(), "game.exe.bak");
  EXPECT_EQ(ReadBytes(BackupPath(file)), bytes);
  EXPECT_NE(ReadBytes(file), bytes);
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"game.exe", "game.exe.bak"}));
#ifndef _WIN32
  struct stat st {};
  ASSERT_EQ(::stat(BackupPath(file).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0750u) << "the backup keeps the file's mode";
#endif
}

TEST(Backup, KeepsAnIdenticalBackupAndRefusesADifferentOne) {
  TempDir dir;
  const Bytes bytes = WithStretch(64, 4, BuildStretch(GameEdition::Edition2, kOriginalSize));
  const auto file = dir.Write("game.exe", bytes);
  ResizeRequest request = ResizeTo({2560, 1080});
  request.backup = true;

  {
    SCOPED_TRACE("identical backup: kept, the file is patched");
    dir.Write("game.exe.bak", bytes);
    const ResizeOutcome out = Resize(file, request, {});
    EXPECT_EQ(out.status, ResizeStatus::Changed);
    EXPECT_EQ(out.backup, BackupPath(file));
    EXPECT_EQ(ReadBytes(BackupPath(file)), bytes);
  }
  const Bytes patched = ReadBytes(file);
  ASSERT_NE(patched, bytes);
  request.target = kOriginalSize;
  for (const bool dryRun : {false, true}) {
    SCOPED_TRACE(dryRun ? "dry run" : "run");
    request.dryRun = dryRun;
    // The backup now holds the unpatched bytes; the file differs from it.
    const ResizeOutcome out = Resize(file, request, {});
    EXPECT_EQ(out.status, ResizeStatus::BackupConflict);
    EXPECT_TRUE(out.backup.empty());
    EXPECT_EQ(ReadBytes(file), patched);
    EXPECT_EQ(ReadBytes(BackupPath(file)), bytes);
  }
  {
    SCOPED_TRACE("a directory in the backup's place");
    std::filesystem::remove(BackupPath(file));
    std::filesystem::create_directory(BackupPath(file));
    request.dryRun = false;
    EXPECT_EQ(Resize(file, request, {}).status, ResizeStatus::BackupConflict);
    EXPECT_EQ(ReadBytes(file), patched);
  }
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"game.exe", "game.exe.bak"}));
}

// Whole-file reads and writes that reach past the classic path limit on Windows.
std::filesystem::path WriteFile(const TempDir& dir, const std::string& name, const Bytes& bytes) {
#ifdef _WIN32
  const auto file = dir.Path() / name;
  EXPECT_TRUE(testing::WriteRaw(file, bytes));
  return file;
#else
  return dir.Write(name, bytes);
#endif
}

Bytes ReadFile(const std::filesystem::path& file) {
#ifdef _WIN32
  return testing::ReadRaw(file).value_or(Bytes{});
#else
  return ReadBytes(file);
#endif
}

// FILE.bak may just fit the folder's limit of 255 characters a name; the
// temporary copy has a short name of its own, so it fits whenever FILE.bak does.
TEST(Backup, ANameAtTheLengthLimitIsBackedUp) {
  TempDir dir;
  const Bytes bytes = WithStretch(4096, 100, BuildStretch(GameEdition::Edition1, kOriginalSize));
  const std::string name = std::string(247, 'g') + ".exe";
  const auto file = WriteFile(dir, name, bytes);
  ASSERT_EQ(BackupPath(file).filename().native().size(), 255u);
  ResizeRequest request = ResizeTo({1920, 1080});
  request.backup = true;
  const ResizeOutcome out = Resize(file, request, {});
  ASSERT_EQ(out.status, ResizeStatus::Changed) << out.error << " " << testing::Explain(out.run);
  EXPECT_EQ(ReadFile(BackupPath(file)), bytes);
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{name, name + ".bak"}));
  EXPECT_LE(TemporaryPath(BackupPath(file)).filename().native().size(), 32u);
  EXPECT_EQ(TemporaryPath(BackupPath(file)).parent_path(), file.parent_path());
}

// Records what the backup says of its temporary, and what stood there then.
class RecordingWatch : public TemporaryWatch {
 public:
  void Began(const std::filesystem::path& path) noexcept override {
    began.push_back(path);
    existedAtBegin = std::filesystem::exists(path);
  }
  void Ended() noexcept override {
    ++ended;
    existedAtEnd = !began.empty() && std::filesystem::exists(began.back());
  }
  std::vector<std::filesystem::path> began;
  int ended = 0;
  bool existedAtBegin = false;
  bool existedAtEnd = true;
};

TEST(Backup, TellsTheWatchOfItsTemporaryWhileItExists) {
  TempDir dir;
  const Bytes bytes = WithStretch(200, 50, BuildStretch(GameEdition::Edition2, kOriginalSize));
  const auto file = dir.Write("game.exe", bytes);
  RecordingWatch watch;
  PatchOptions options;
  options.temporaries = &watch;
  ResizeRequest request = ResizeTo({1366, 768});
  request.backup = true;
  ASSERT_EQ(Resize(file, request, {}, options).status, ResizeStatus::Changed);
  ASSERT_EQ(watch.began.size(), 1u);
  EXPECT_EQ(watch.began[0], TemporaryPath(BackupPath(file)));
  EXPECT_TRUE(watch.existedAtBegin);
  EXPECT_EQ(watch.ended, 1);
  EXPECT_FALSE(watch.existedAtEnd) << "moved into place before the watch is told";

  SCOPED_TRACE("a backup that is already there writes no temporary");
  request.target = kOriginalSize;
  RecordingWatch none;
  options.temporaries = &none;
  ASSERT_EQ(Resize(file, request, {}, options).status, ResizeStatus::BackupConflict);
  EXPECT_TRUE(none.began.empty());
}

// A copy of another length than the file had when the copy began is of
// neither its old nor its new bytes: no backup, and nothing written.
TEST(Backup, AFileThatChangesWhileCopiedIsNoBackup) {
  const Bytes bytes = WithStretch(200000, 100, BuildStretch(GameEdition::Edition1, kOriginalSize));
  struct Case {
    const char* name;
    std::optional<std::uint64_t> endsAt;
    std::size_t extra;
  };
  const Case cases[] = {{"shorter", 150000, 0}, {"one byte longer", std::nullopt, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir.Write("game.exe", bytes);
    ChangingReads ops;
    ops.writableOnly = true;  // the first pass reads it whole as it is; the locked run sees it change
    ops.endsAt = c.endsAt;
    ops.extra = c.extra;
    PatchOptions options;
    options.ops = &ops;
    ResizeRequest request = ResizeTo({1920, 1080});
    request.backup = true;
    const ResizeOutcome out = Resize(file, request, {}, options);
    EXPECT_EQ(out.status, ResizeStatus::BackupFailed);
    EXPECT_EQ(out.error, Errc::ChangedWhileRead);
    EXPECT_TRUE(out.backup.empty());
    EXPECT_EQ(ReadBytes(file), bytes);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"game.exe"}) << "no backup and no temporary";
  }
}

// A temporary that a stopped run left behind is removed by the next backup of
// the same file; one that a process holds is left as it is.
TEST(Backup, RemovesAStaleTemporaryAndLeavesAHeldOne) {
  const Bytes bytes = WithStretch(300, 10, BuildStretch(GameEdition::Edition1, kOriginalSize));
  const Bytes leftover(1000, 0xEE);
  for (const bool held : {false, true}) {
    SCOPED_TRACE(held ? "held" : "stale");
    TempDir dir;
    const auto file = dir.Write("game.exe", bytes);
    const auto stale = TemporaryPath(BackupPath(file));
    const auto name = stale.filename().string();
    dir.Write(name, leftover);
    std::optional<testing::HeldFile> holder;
    if (held) {
      holder.emplace(stale);
      ASSERT_TRUE(holder->Held());
    }
    ResizeRequest request = ResizeTo({1280, 800});
    request.backup = true;
    ASSERT_EQ(Resize(file, request, {}).status, ResizeStatus::Changed);
    EXPECT_EQ(ReadBytes(BackupPath(file)), bytes);
    holder.reset();
    if (held) {
      EXPECT_EQ(ReadBytes(stale), leftover);
      EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{name, "game.exe", "game.exe.bak"}));
    } else {
      EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"game.exe", "game.exe.bak"}));
    }
  }
}

// What can stand at FILE.bak before a run.
enum class Standing {
  SymbolicLinkToFile,
  HardLinkToFile,
  DanglingSymbolicLink,
  SymbolicLinkToCopy,  // and the copy beside it
  Folder,
  OtherBytes,
};

// The platform's part of the backup rules: how a test puts something at
// FILE.bak, how it tells which file stands at a name, and a FileOps that puts
// `bytes` (if any) at the backup's name just before the move into place.
#ifdef _WIN32
using testing::FileId;
using testing::IndexOf;
using testing::LongName;

// Making symbolic links needs a privilege that a test run does not have.
bool MakeStanding(Standing standing, const std::filesystem::path& file, const std::filesystem::path& bak) {
  switch (standing) {
    case Standing::HardLinkToFile:
      return ::CreateHardLinkW(LongName(bak).c_str(), LongName(file).c_str(), nullptr) != FALSE;
    case Standing::Folder: return ::CreateDirectoryW(LongName(bak).c_str(), nullptr) != FALSE;
    case Standing::OtherBytes: return testing::WriteRaw(bak, Bytes{'o', 't', 'h', 'e', 'r'}, CREATE_NEW);
    default: return false;
  }
}
bool CanMake(Standing standing) {
  return standing == Standing::HardLinkToFile || standing == Standing::Folder || standing == Standing::OtherBytes;
}

std::optional<FileId> FileAt(const std::filesystem::path& path) { return IndexOf(path); }

class RacingBackupOps : public FileOps {
 public:
  explicit RacingBackupOps(std::optional<Bytes> bytes) : bytes_(std::move(bytes)) {}
  bool MoveNoReplace(const wchar_t* from, const wchar_t* to) noexcept override {
    if (bytes_) {
      testing::WriteRaw(std::filesystem::path(to), *bytes_, CREATE_NEW);
      racer = FileAt(std::filesystem::path(to));
    }
    return FileOps::MoveNoReplace(from, to);
  }
  std::optional<FileId> racer;

 private:
  std::optional<Bytes> bytes_;
};
#else
using FileId = std::pair<std::uint64_t, std::uint64_t>;

bool MakeStanding(Standing standing, const std::filesystem::path& file, const std::filesystem::path& bak) {
  std::error_code error;
  switch (standing) {
    case Standing::SymbolicLinkToFile: std::filesystem::create_symlink(file, bak, error); break;
    case Standing::HardLinkToFile: std::filesystem::create_hard_link(file, bak, error); break;
    case Standing::DanglingSymbolicLink: std::filesystem::create_symlink(file.string() + ".gone", bak, error); break;
    case Standing::SymbolicLinkToCopy:
      std::filesystem::copy_file(file, file.string() + ".copy", error);
      if (!error) std::filesystem::create_symlink(file.string() + ".copy", bak, error);
      break;
    case Standing::Folder: std::filesystem::create_directory(bak, error); break;
    case Standing::OtherBytes: std::ofstream(bak) << "other"; break;
  }
  return !error && std::filesystem::exists(std::filesystem::symlink_status(bak));
}
bool CanMake(Standing) { return true; }

std::optional<FileId> FileAt(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

class RacingBackupOps : public FileOps {
 public:
  explicit RacingBackupOps(std::optional<Bytes> bytes) : bytes_(std::move(bytes)) {}
  int RenameNoReplace(const char* from, const char* to) noexcept override {
    if (bytes_) {
      std::ofstream(to, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes_->data()), static_cast<std::streamsize>(bytes_->size()));
      racer = FileAt(to);
    }
    return FileOps::RenameNoReplace(from, to);
  }
  std::optional<FileId> racer;

 private:
  std::optional<Bytes> bytes_;
};
#endif

ResizeRequest BackupTo(DisplaySize target, std::optional<GameEdition> edition, bool dryRun = false) {
  ResizeRequest request;
  request.target = target;
  request.edition = edition;
  request.backup = true;
  request.dryRun = dryRun;
  return request;
}

// Only a separate regular file at FILE.bak counts; a link, the file itself
// under another name or a folder is refused before anything is written, and
// left as it stands.
TEST(Backup, RefusesLinksFoldersAndTheFileItself) {
  struct Case {
    const char* name;
    Standing standing;
    ExistingBackup existing;
    std::size_t entries;  // in the folder afterwards: the file, FILE.bak, and what the case made besides
  };
  const Case cases[] = {
      {"symbolic link to the file", Standing::SymbolicLinkToFile, ExistingBackup::Link, 2},
      {"hard link to the file", Standing::HardLinkToFile, ExistingBackup::SameFile, 2},
      {"dangling symbolic link", Standing::DanglingSymbolicLink, ExistingBackup::Link, 2},
      {"symbolic link to a copy", Standing::SymbolicLinkToCopy, ExistingBackup::Link, 3},
      {"folder", Standing::Folder, ExistingBackup::NotRegular, 2},
      {"other bytes", Standing::OtherBytes, ExistingBackup::Differs, 2},
  };
  const Bytes data = With(Bytes(50, 0x22), 12, Signature(GameEdition::Edition1));
  for (const bool dryRun : {false, true}) {
    for (const Case& c : cases) {
      if (!CanMake(c.standing)) continue;
      SCOPED_TRACE(std::string(c.name) + (dryRun ? ", dry run" : ""));
      TempDir dir;
      const auto file = dir.Write("game.exe", data);
      const auto bak = BackupPath(file);
      ASSERT_TRUE(MakeStanding(c.standing, file, bak));
      const ResizeOutcome out = Resize(file, BackupTo({1920, 1080}, std::nullopt, dryRun), {});
      EXPECT_EQ(out.status, ResizeStatus::BackupConflict);
      EXPECT_EQ(out.existing, c.existing);
      EXPECT_FALSE(out.error) << out.error.message();
      EXPECT_TRUE(out.backup.empty());
      EXPECT_EQ(ReadBytes(file), data);
      EXPECT_EQ(std::filesystem::is_symlink(bak), c.existing == ExistingBackup::Link);
      EXPECT_EQ(EntriesIn(dir.Path()), c.entries);
    }
  }
}

// A backup that stands at FILE.bak, or appears there between the check and
// the move into place, is never replaced: the same bytes are kept and used,
// other bytes kept and refused.
TEST(Backup, AnExistingBackupIsNeverReplaced) {
  const GameEdition edition = GameEdition::Edition2;
  const Bytes data = With(Bytes(60, 0x77), 21, Signature(edition));
  const Bytes patched = With(data, 21, BuildReplacement(edition, ResolutionPreset::Res1920x1080));
  const Bytes other(60, 0x01);
  struct Case {
    const char* name;
    std::optional<Bytes> before;  // at FILE.bak when the run starts
    std::optional<Bytes> racer;   // put there between the check and the move
    ResizeStatus status;
    ExistingBackup existing;
  };
  const Case cases[] = {
      {"none: made", std::nullopt, std::nullopt, ResizeStatus::Changed, ExistingBackup::None},
      {"the same bytes: kept and used", data, std::nullopt, ResizeStatus::Changed, ExistingBackup::None},
      {"other bytes: kept and refused", other, std::nullopt, ResizeStatus::BackupConflict, ExistingBackup::Differs},
      {"the same bytes meanwhile: kept and used", std::nullopt, data, ResizeStatus::Changed, ExistingBackup::None},
      {"other bytes meanwhile: kept and refused", std::nullopt, other, ResizeStatus::BackupConflict,
       ExistingBackup::Differs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir.Write("game.exe", data);
    const auto bak = BackupPath(file);
    std::optional<FileId> kept;
    if (c.before) {
      testing::WriteBytes(bak, *c.before);
      kept = FileAt(bak);
    }
    RacingBackupOps ops(c.racer);
    const ResizeOutcome out = Resize(file, BackupTo({1920, 1080}, edition), {}, {&ops});
    EXPECT_EQ(out.status, c.status);
    EXPECT_EQ(out.existing, c.existing);
    if (c.racer) kept = ops.racer;
    ASSERT_TRUE(kept || (!c.before && !c.racer));
    if (kept) {
      EXPECT_EQ(FileAt(bak), kept);  // the very file that stood there
    }
    EXPECT_EQ(ReadBytes(bak), c.before ? *c.before : c.racer ? *c.racer : data);
    EXPECT_EQ(ReadBytes(file), c.status == ResizeStatus::Changed ? patched : data);
    EXPECT_EQ(out.backup.empty(), c.status != ResizeStatus::Changed);
    EXPECT_EQ(EntriesIn(dir.Path()), 2u);  // the file and its backup: no temporary left
  }
}

#ifndef _WIN32
// The backup comes from the run's own handle: a file renamed over the name
// while the run holds it is neither backed up nor patched.
class SwapBeforeBackupOps : public FileOps {
 public:
  SwapBeforeBackupOps(std::filesystem::path other, std::filesystem::path file)
      : other_(std::move(other)), file_(std::move(file)) {}
  int Open(const char* path, int flags, mode_t mode) noexcept override {
    if ((flags & O_CREAT) != 0 && !swapped_) {
      swapped_ = true;
      std::error_code ignored;
      std::filesystem::rename(other_, file_, ignored);
    }
    return FileOps::Open(path, flags, mode);
  }

 private:
  std::filesystem::path other_, file_;
  bool swapped_ = false;
};

TEST(Backup, CopiesTheLockedFileNotWhateverHasItsNameNow) {
  TempDir dir;
  const Bytes data = With(Bytes(60, 0x55), 7, Signature(GameEdition::Edition1));
  const Bytes impostor = With(Bytes(60, 0x66), 7, Signature(GameEdition::Edition1));
  const auto file = dir.Write("game.exe", data);
  const auto other = dir.Write("other.exe", impostor);
  SwapBeforeBackupOps ops(other, file);
  ResizeRequest request;
  request.target = {1280, 720};
  request.edition = GameEdition::Edition1;
  request.backup = true;
  const ResizeOutcome out = Resize(file, request, {}, {&ops});
  EXPECT_EQ(out.status, ResizeStatus::Changed);
  EXPECT_EQ(ReadBytes(BackupPath(file)), data);
  EXPECT_EQ(ReadBytes(file), impostor);
}
#endif

#ifdef _WIN32
// Windows opens "ts.exe " and "ts.exe." as ts.exe: the backup is named after
// the file opened, so a second spelling finds the first backup instead of
// saving the patched bytes beside it as another one.
TEST(Backup, EverySpellingOfTheFileHasOneBackup) {
  TempDir dir;
  const Bytes original = WithStretch(100, 10, BuildStretch(GameEdition::Edition1, kOriginalSize));
  const Bytes patched = WithStretch(100, 10, BuildStretch(GameEdition::Edition1, {1366, 768}));
  const auto file = dir.Write("ts.exe", original);
  const auto spaced = dir.Path() / L"ts.exe ";
  const auto dotted = dir.Path() / L"ts.exe.";
  for (const auto& spelling : {file, spaced, dotted, dir.Path() / L"ts.exe. ."}) {
    EXPECT_EQ(BackupPath(spelling), dir.Path() / L"ts.exe.bak") << spelling;
  }

  ResizeRequest request = ResizeTo({1366, 768});
  request.backup = true;
  const ResizeOutcome first = Resize(spaced, request, {});
  ASSERT_EQ(first.status, ResizeStatus::Changed) << testing::Explain(first.run);
  EXPECT_EQ(first.backup, dir.Path() / L"ts.exe.bak");
  EXPECT_EQ(ReadBytes(file), patched);
  EXPECT_EQ(ReadBytes(dir.Path() / "ts.exe.bak"), original);

  request.target = {1920, 1080};
  const ResizeOutcome second = Resize(dotted, request, {});
  EXPECT_EQ(second.status, ResizeStatus::BackupConflict) << "the backup holds the bytes before the first patch";
  EXPECT_EQ(second.existing, ExistingBackup::Differs);
  EXPECT_EQ(ReadBytes(file), patched);
  EXPECT_EQ(ReadBytes(dir.Path() / "ts.exe.bak"), original);
  EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"ts.exe", "ts.exe.bak"}));
}
#endif

}  // namespace
}  // namespace velkaro
