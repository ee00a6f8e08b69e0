// The words for what the engine reports on a file, on crafted outcomes: a
// run's end, the one line a patch or restore gets, the note beside it, and
// the name as shown.
#include "words/outcome_words.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "patch/patch_error.h"
#include "system/error.h"

#ifdef _WIN32
#include <winerror.h>
#endif

namespace velkaro::words {
namespace {

TEST(OutcomeWords, ARunsEndNamesTheFileTheCauseAndWhatIsOnDisk) {
  PatchOutcome outcome;
  outcome.file = "/games/GAME.EXE";
  outcome.status = PatchStatus::CannotOpen;
  outcome.error = ErrnoCode(ENOENT);
  EXPECT_EQ(DescribeOutcome(outcome), "cannot open file '/games/GAME.EXE': No such file or directory");

  outcome.status = PatchStatus::Locked;
  outcome.error = ErrnoCode(EBUSY);
  EXPECT_EQ(DescribeOutcome(outcome),
            "cannot open file '/games/GAME.EXE': it is in use by another patch run or program");

  outcome.status = PatchStatus::WriteFailed;
  outcome.error = ErrnoCode(ENOSPC);
  outcome.offset = 255;
  outcome.content = FileContent::Unknown;
  EXPECT_EQ(DescribeOutcome(outcome),
            "cannot write file '/games/GAME.EXE': No space left on device; the bytes at offset 255 (0xff) could "
            "not be restored");

  outcome.status = PatchStatus::Patched;
  outcome.error = {};
  outcome.content = FileContent::Replacement;
  EXPECT_EQ(DescribeOutcome(outcome), "patched '/games/GAME.EXE' at offset 255 (0xff)");

  outcome.file = std::filesystem::path(u8"/games/Größe/ゲーム.exe");
  EXPECT_EQ(DescribeOutcome(outcome), "patched '/games/Größe/ゲーム.exe' at offset 255 (0xff)")
      << "the name reads as UTF-8";
}

#ifdef _WIN32
// Every code the Win32 file layer reports, and those it makes itself, reads
// as a sentence: never as the runtime's "Unknown error". Windows codes are
// worded by the system, not as the nearest POSIX code.
TEST(OutcomeWords, EveryErrorOfTheFileLayerHasItsOwnText) {
  std::vector<std::error_code> codes = {
      ErrnoCode(EISDIR),     ErrnoCode(EAGAIN),      ErrnoCode(ENOMEM),  ErrnoCode(EINVAL), ErrnoCode(EIO),
      ErrnoCode(EOPNOTSUPP), Errc::ChangedWhileRead, PatchErrc::DigestFailed, Errc::Held,   Errc::NotRegularFile};
  for (std::uint32_t win32 = 0; win32 < 16000; ++win32) codes.push_back(Win32Error(win32));
  const std::string unknown = std::generic_category().message(99999);
  for (const std::error_code& code : codes) {
    SCOPED_TRACE(code.message());
    const std::string text = ErrorText(code);
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, unknown);
    EXPECT_EQ(text.find("Unknown error"), std::string::npos) << text;
  }
  PatchOutcome outcome;
  outcome.status = PatchStatus::ReadFailed;
  outcome.file = "\\\\.\\C:";
  outcome.error = Win32Error(ERROR_INVALID_FUNCTION);
  const std::string said = DescribeOutcome(outcome);
  // Windows' words, or Wine's.
  EXPECT_TRUE(said == "cannot read file '\\\\.\\C:': Incorrect function" ||
              said == "cannot read file '\\\\.\\C:': Invalid function")
      << said;
}
#endif

TEST(OutcomeWords, TheBackupIsNamedOnTheFilesOneLine) {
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
  EXPECT_FALSE(line.toStderr);
  EXPECT_EQ(line.text,
            "game.exe: Velkaro 2 at offset 16 (0x10): patched to 1280 x 720 (was 640 x 480); backup in game.exe.bak");

  // A write that failed after the backup was made still names it.
  out.status = ResizeStatus::Failed;
  out.run.status = PatchStatus::WriteFailed;
  out.run.file = out.file;
  out.run.error = ErrnoCode(EIO);
  line = ResizeLine(context, out);
  EXPECT_TRUE(line.toStderr);
  EXPECT_EQ(line.text.find('\n'), std::string::npos);
  EXPECT_NE(line.text.find("; backup in game.exe.bak"), std::string::npos) << line.text;
}

// Where the file system cannot lock, the run goes on and says so in one line
// beside its result, whatever the result.
TEST(OutcomeWords, ARunWithoutALockSaysSoInANote) {
  const std::string note = "note: the file system of 'nfs/Velkaro.exe' cannot lock files; went on without a lock";
  Recognition seen;
  seen.file = "nfs/Velkaro.exe";
  seen.status = PatchStatus::NotFound;
  EXPECT_FALSE(UnlockedNote(seen));
  seen.unlocked = true;
  ASSERT_TRUE(UnlockedNote(seen));
  EXPECT_EQ(UnlockedNote(seen)->text, note);
  EXPECT_TRUE(UnlockedNote(seen)->toStderr) << "on stderr, beside the result";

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

// A name is shown escaped (system/text.h), and its bytes are given only when
// the shown text is not the name itself.
TEST(OutcomeWords, AShownNameIsEscapedAndItsBytesGivenWhenItHadToBe) {
#ifndef _WIN32
  EXPECT_EQ(ShownPath("/g/a\xFF.exe"), "/g/a\\377.exe");
  EXPECT_EQ(PathBytes("/g/a\xFF.exe"), "2f672f61ff2e657865");
  EXPECT_EQ(PathBytes("/g/a\\.exe"), "2f672f615c2e657865") << "a backslash is escaped too";
  EXPECT_EQ(PathBytes("/g/Gr\xC3\xB6\xC3\x9F" "e.exe"), std::nullopt);
#else
  EXPECT_EQ(ShownPath(std::wstring{L'a', wchar_t(0xD800)}), "a<U+D800>");
  EXPECT_EQ(PathBytes(std::wstring{L'a', wchar_t(0xD800)}), "610000d8") << "UTF-16LE";
  EXPECT_EQ(PathBytes(L"C:\\G\\\x00F6.exe"), std::nullopt);
#endif
}

}  // namespace
}  // namespace velkaro::words
