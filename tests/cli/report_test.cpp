// What velkaro-patch says about crafted outcomes: the wording that depends on
// the platform, and the one line a file gets.
#include "cli/report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <winerror.h>
#endif

namespace velkaro::cli {
namespace {

ResizeOutcome CannotOpen(int error) {
  ResizeOutcome out;
  out.status = ResizeStatus::Failed;
  out.file = "Velkaro.exe";
  out.target = {1920, 1080};
  out.run.status = PatchStatus::CannotOpen;
  out.run.file = out.file;
  out.run.error = error;
  return out;
}

TEST(Report, ARunsEndNamesTheFileTheCauseAndWhatIsOnDisk) {
  PatchOutcome outcome;
  outcome.file = "/games/GAME.EXE";
  outcome.status = PatchStatus::CannotOpen;
  outcome.error = ENOENT;
  EXPECT_EQ(DescribeOutcome(outcome), "cannot open file '/games/GAME.EXE': No such file or directory");

  outcome.status = PatchStatus::Locked;
  outcome.error = EBUSY;
  EXPECT_EQ(DescribeOutcome(outcome),
            "cannot open file '/games/GAME.EXE': it is in use by another patch run or program");

  outcome.status = PatchStatus::WriteFailed;
  outcome.error = ENOSPC;
  outcome.offset = 255;
  outcome.content = FileContent::Unknown;
  EXPECT_EQ(DescribeOutcome(outcome),
            "cannot write file '/games/GAME.EXE': No space left on device; the bytes at offset 255 (0xff) could "
            "not be restored");

  outcome.status = PatchStatus::Patched;
  outcome.error = 0;
  outcome.content = FileContent::Replacement;
  EXPECT_EQ(DescribeOutcome(outcome), "patched '/games/GAME.EXE' at offset 255 (0xff)");

  outcome.file = std::filesystem::path(u8"/games/Größe/ゲーム.exe");
  EXPECT_EQ(DescribeOutcome(outcome), "patched '/games/Größe/ゲーム.exe' at offset 255 (0xff)")
      << "the name reads as UTF-8";
}

TEST(Report, ADeniedWriteGetsTheAdviceForItsCause) {
  const std::string admin = "(changing a file here needs administrator rights)";
  const std::string readOnly = "(the file is marked read-only: clear its read-only attribute to change it)";
  struct Case {
    const char* name;
    int error;
    bool markedReadOnly;
    bool adminHint;
    bool dryRun;
    const std::string* advice;  // null: none
  };
  const Case cases[] = {
      {"access denied", EACCES, false, true, false, &admin},
      {"not permitted", EPERM, false, true, false, &admin},
      {"missing file", ENOENT, false, true, false, nullptr},
      {"dry run: nothing opened for writing", EACCES, false, true, true, nullptr},
      {"no hint on this platform", EACCES, false, false, false, nullptr},
      {"marked read-only: rights would not help", EACCES, true, true, false, &readOnly},
      {"marked read-only, on any platform", EACCES, true, false, false, &readOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResizeContext context;
    context.adminHint = c.adminHint;
    context.dryRun = c.dryRun;
    ResizeOutcome out = CannotOpen(c.error);
    out.run.readOnly = c.markedReadOnly;
    const Line line = ResizeLine(context, out);
    EXPECT_TRUE(line.failure);
    EXPECT_EQ(line.text.find(DescribeOutcome(out.run)), 0u) << line.text;
    EXPECT_EQ(line.text.find(admin) != std::string::npos, c.advice == &admin) << line.text;
    EXPECT_EQ(line.text.find(readOnly) != std::string::npos, c.advice == &readOnly) << line.text;
    const nlohmann::json object = ResizeObject(context, out);
    EXPECT_EQ(object["error"], line.text);
    EXPECT_EQ(object["action"], "error");
    EXPECT_EQ(ResizeExitStatus(out), kExitFileError);
  }
}

#ifdef _WIN32
// Every code the Win32 file layer reports, and those it makes itself, reads
// as a sentence: never as the runtime's "Unknown error".
TEST(Report, EveryErrorOfTheFileLayerHasItsOwnText) {
  std::set<int> codes = {EISDIR, EAGAIN, ENOMEM, EINVAL, EIO};
  for (std::uint32_t win32 = 0; win32 < 16000; ++win32) codes.insert(ErrnoFromWin32(win32));
  ASSERT_GE(codes.count(EOPNOTSUPP), 1u);
  const std::string unknown = std::generic_category().message(99999);
  for (const int code : codes) {
    SCOPED_TRACE(code);
    const std::string text = ErrorText(code);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, unknown);
    EXPECT_EQ(text.find("Unknown error"), std::string::npos) << text;
  }
  PatchOutcome outcome;
  outcome.status = PatchStatus::ReadFailed;
  outcome.file = "\\\\.\\C:";
  outcome.error = ErrnoFromWin32(ERROR_INVALID_FUNCTION);
  EXPECT_EQ(DescribeOutcome(outcome), "cannot read file '\\\\.\\C:': Operation not supported");
}
#endif

TEST(Report, TheBackupIsNamedOnTheFilesOneLine) {
  ResizeOutcome out;
  out.status = ResizeStatus::Changed;
  out.file = "game.exe";
  out.edition = GameEdition::Edition2;
  out.offset = 16;
  out.before = kOriginalSize;
  out.target = {1280, 720};
  out.backup = "game.exe.bak";
  ResizeContext context;
  Line line = ResizeLine(context, out);
  EXPECT_FALSE(line.failure);
  EXPECT_EQ(line.text,
            "game.exe: Velkaro 2 at offset 16 (0x10): patched to 1280 x 720 (was 640 x 480); backup in game.exe.bak");

  // A write that failed after the backup was made still names it.
  out.status = ResizeStatus::Failed;
  out.run.status = PatchStatus::WriteFailed;
  out.run.file = out.file;
  out.run.error = EIO;
  line = ResizeLine(context, out);
  EXPECT_TRUE(line.failure);
  EXPECT_EQ(line.text.find("\n"), std::string::npos);
  EXPECT_NE(line.text.find("; backup in game.exe.bak"), std::string::npos) << line.text;
}

// Where the file system cannot lock, the run goes on and says so in one line
// beside its result, whatever the result.
TEST(Report, ARunWithoutALockSaysSoInANote) {
  const std::string note = "note: the file system of 'nfs/Velkaro.exe' cannot lock files; went on without a lock";
  Recognition seen;
  seen.file = "nfs/Velkaro.exe";
  seen.status = PatchStatus::NotFound;
  EXPECT_FALSE(UnlockedNote(seen));
  seen.unlocked = true;
  ASSERT_TRUE(UnlockedNote(seen));
  EXPECT_EQ(UnlockedNote(seen)->text, note);
  EXPECT_TRUE(UnlockedNote(seen)->failure) << "on stderr, beside the result";

  for (const ResizeStatus status : {ResizeStatus::Changed, ResizeStatus::Absent, ResizeStatus::Failed}) {
    ResizeOutcome out;
    out.status = status;
    out.file = seen.file;
    out.run.file = seen.file;
    EXPECT_FALSE(UnlockedNote(out));
    out.run.unlocked = true;
    ASSERT_TRUE(UnlockedNote(out));
    EXPECT_EQ(UnlockedNote(out)->text, note);
  }
}

// A refused backup names what stands in its place, and keeps it.
TEST(Report, ARefusedBackupSaysWhatIsInItsPlace) {
  struct Case {
    ExistingBackup existing;
    const char* says;
  };
  const Case cases[] = {
      {ExistingBackup::Differs, "backup 'game.exe.bak' exists and differs from 'game.exe'"},
      {ExistingBackup::Link, "'game.exe.bak' is a symbolic link, not a backup"},
      {ExistingBackup::SameFile, "'game.exe.bak' is 'game.exe' itself under another name (a hard link), not a backup"},
      {ExistingBackup::NotRegular, "'game.exe.bak' exists and is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    ResizeOutcome out;
    out.status = ResizeStatus::BackupConflict;
    out.file = "game.exe";
    out.existing = c.existing;
    const Line line = ResizeLine({}, out);
    EXPECT_TRUE(line.failure);
    EXPECT_EQ(line.text, std::string(c.says) +
                             "; it is left as it is and nothing changed (move it away, or run "
                             "without --backup)");
    EXPECT_EQ(ResizeExitStatus(out), kExitFileError);
  }
}

// find's notes about the registry name the real cause, and for a folder
// that a value names, the key to correct.
TEST(Report, RegistryNotesNameTheCauseAndTheKey) {
  const std::string key = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velkaro";
  struct Case {
    const char* name;
    SourceNote note;
    std::string says;
  };
  const Case cases[] = {
      {"a folder that is gone",
       {SourceKind::RegistryFolder, SourceFault::Missing, "C:/Games/Velkaro", 0, 0, {}, key},
       "note: no folder '" + PathText("C:/Games/Velkaro") + "', from " + key + "; skipped"},
      {"a folder that cannot be read",
       {SourceKind::RegistryFolder, SourceFault::Unreadable, "C:/Games/Velkaro", EACCES, 0, {}, key},
       "note: cannot read folder '" + PathText("C:/Games/Velkaro") + "', from " + key + ": " + ErrorText(EACCES) +
           "; skipped"},
      {"a key that may not be read",
       {SourceKind::Registry, SourceFault::Unreadable, key, EACCES, 0, {}, {}},
       "note: cannot read registry key '" + PathText(key) + "': " + ErrorText(EACCES) + "; skipped"},
      {"a key that is absent",
       {SourceKind::Registry, SourceFault::Missing, key, 0, 0, {}, {}},
       "note: no registry key at '" + PathText(key) + "'; skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SourceNoteLine(c.note).text, c.says);
  }
}

}  // namespace
}  // namespace velkaro::cli
