// What velkaro-patch says about crafted outcomes: the wording that depends on
// the platform, and the one line a file gets.
#include "cli/report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "cli/exit_status.h"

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
  out.run.error = ErrnoCode(error);
  return out;
}

TEST(Report, ARunsEndNamesTheFileTheCauseAndWhatIsOnDisk) {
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
    EXPECT_TRUE(line.toStderr);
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
// as a sentence: never as the runtime's "Unknown error". Windows codes are
// worded by the system, not as the nearest POSIX code.
TEST(Report, EveryErrorOfTheFileLayerHasItsOwnText) {
  std::vector<std::error_code> codes = {
      ErrnoCode(EISDIR),     ErrnoCode(EAGAIN),      ErrnoCode(ENOMEM),  ErrnoCode(EINVAL), ErrnoCode(EIO),
      ErrnoCode(EOPNOTSUPP), Errc::ChangedWhileRead, Errc::DigestFailed, Errc::Held,        Errc::NotRegularFile};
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
TEST(Report, ARunWithoutALockSaysSoInANote) {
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
    EXPECT_TRUE(line.toStderr);
    EXPECT_EQ(line.text, std::string(c.says) +
                             "; it is left as it is and nothing changed (move it away, or run "
                             "without --backup)");
    EXPECT_EQ(ResizeExitStatus(out), kExitFileError);
  }
}

// Names print as `ls -b` prints them: every byte string its own text, and
// that text what bash's $'...' reads back to the bytes.
TEST(Report, NamesThatAreNotPlainTextAreEscaped) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", "Velkaro.exe", "Velkaro.exe"},
      {"UTF-8 kept", "Gr\xC3\xB6\xC3\x9F" "e \xE3\x82\xB2.exe", "Gr\xC3\xB6\xC3\x9F" "e \xE3\x82\xB2.exe"},
      {"four-byte UTF-8 kept", "\xF0\x9F\x8E\xAE.exe", "\xF0\x9F\x8E\xAE.exe"},
      {"U+FFFD is a character like any other", "a\xEF\xBF\xBD.exe", "a\xEF\xBF\xBD.exe"},
      {"a byte that is not UTF-8", "a\xFF.exe", "a\\377.exe"},
      {"the next digit stays a digit", "\xFF" "1", "\\377" "1"},
      {"backslash", "a\\377.exe", "a\\\\377.exe"},
      {"newline and tab by name", "a\nb\tc", "a\\nb\\tc"},
      {"other C0 controls, DEL", std::string("\x00\x1B\x7F", 3), "\\000\\033\\177"},
      {"C1 controls", "a\xC2\x85\xC2\x9F\xC2\xA0", "a\\302\\205\\302\\237\xC2\xA0"},
      {"truncated sequence", "a\xE3\x82", "a\\343\\202"},
      {"lone continuation byte", "\x80" "a", "\\200" "a"},
      {"overlong encoding", "\xC0\xAF\xE0\x80\xAF", "\\300\\257\\340\\200\\257"},
      {"surrogate encoded", "\xED\xA0\x80", "\\355\\240\\200"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\\364\\220\\200\\200"},
      {"right-to-left override", "rtl-\xE2\x80\xAE" "exe.gnp", "rtl-\\342\\200\\256" "exe.gnp"},
      {"isolates, marks, Arabic letter mark", "\xE2\x81\xA6\xE2\x81\xA9\xE2\x80\x8F\xD8\x9C",
       "\\342\\201\\246\\342\\201\\251\\342\\200\\217\\330\\234"},
      {"their neighbours kept", "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5", "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5"},
  };
  std::set<std::string> shown;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapedBytes(c.bytes), c.shown);
    shown.insert(EscapedBytes(c.bytes));
  }
  EXPECT_EQ(shown.size(), std::size(cases)) << "two names print alike";
#ifndef _WIN32
  EXPECT_EQ(ShownPath("/g/a\xFF.exe"), "/g/a\\377.exe");
  EXPECT_EQ(PathBytes("/g/a\xFF.exe"), "2f672f61ff2e657865");
  EXPECT_EQ(PathBytes("/g/a\\.exe"), "2f672f615c2e657865") << "a backslash is escaped too";
  EXPECT_EQ(PathBytes("/g/Gr\xC3\xB6\xC3\x9F" "e.exe"), std::nullopt);
#endif
}

// A UTF-16 name (Windows) is shown as UTF-8; a lone surrogate, which UTF-8
// cannot carry, as a code that no Windows name can hold.
TEST(Report, Utf16NamesShowAsUtf8AndLoneSurrogatesByNumber) {
  struct Case {
    const char* name;
    std::wstring units;
    std::string shown;
  };
  const Case cases[] = {
      {"plain, separators kept", L"C:\\Games\\V.exe", "C:\\Games\\V.exe"},
      {"two and three bytes", {L'\x00F6', L'\x30B2'}, "\xC3\xB6\xE3\x82\xB2"},
      {"a pair", {L'a', wchar_t(0xD83C), wchar_t(0xDFAE)}, "a\xF0\x9F\x8E\xAE"},
      {"a lone high surrogate", {L'a', wchar_t(0xD800), L'.'}, "a<U+D800>."},
      {"a lone low surrogate", {wchar_t(0xDC00), L'b'}, "<U+DC00>b"},
      {"high at the end", {L'a', wchar_t(0xDBFF)}, "a<U+DBFF>"},
      {"two highs", {wchar_t(0xD800), wchar_t(0xD801), wchar_t(0xDC00)}, "<U+D800>\xF0\x90\x90\x80"},
      {"U+FFFD", {wchar_t(0xFFFD)}, "\xEF\xBF\xBD"},
      {"right-to-left override", {L'a', wchar_t(0x202E), L'b'}, "a<U+202E>b"},
      {"an isolate", {wchar_t(0x2068), L'.'}, "<U+2068>."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EscapedUtf16(c.units), c.shown);
  }
}

// find's notes name the cause the source or folder met, in the tool's own
// words for every error code (never the runtime's "Unknown error").
TEST(Report, FindsNotesNameTheirCause) {
  const auto source = [](SourceFault fault, int error) {
    SourceNote note;
    note.source = SourceKind::LutrisDatabase;
    note.fault = fault;
    note.where = "pga.db";
    note.error = error == 0 ? std::error_code() : ErrnoCode(error);
    return SourceNoteLine(note);
  };
  const auto folder = [](int error) {
    SearchNote note;
    note.kind = SearchNoteKind::FolderUnreadable;
    note.path = "Games";
    note.error = ErrnoCode(error);
    return SearchNoteLine(note);
  };
  struct Case {
    const char* name;
    Line line;
    std::string says;
  };
  const Case cases[] = {
      {"a database that is not a regular file", source(SourceFault::NotAFile, 0),
       "note: Lutris database 'pga.db' is not a regular file; skipped"},
      {"a database without read permission", source(SourceFault::Unreadable, EACCES),
       "note: cannot read Lutris database 'pga.db': " + ErrorText(ErrnoCode(EACCES)) + "; skipped"},
      {"a database on a file system that cannot read it", source(SourceFault::Unreadable, EOPNOTSUPP),
       "note: cannot read Lutris database 'pga.db': " + ErrorText(ErrnoCode(EOPNOTSUPP)) + "; skipped"},
      {"a temporary folder that cannot take the copy", source(SourceFault::ScratchUnwritable, EROFS),
       "note: cannot copy Lutris database into the temporary folder 'pga.db': " + ErrorText(ErrnoCode(EROFS)) +
           "; skipped"},
      {"a folder that cannot be listed", folder(EOPNOTSUPP),
       "note: cannot read folder 'Games': " + ErrorText(ErrnoCode(EOPNOTSUPP)) + "; skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.line.text, c.says);
    EXPECT_TRUE(c.line.toStderr) << "notes go to standard error";
    EXPECT_EQ(c.line.text.find("Unknown error"), std::string::npos);
  }
#ifndef _WIN32
  EXPECT_EQ(cases[1].says, "note: cannot read Lutris database 'pga.db': Permission denied; skipped");
#endif
}

// The engine's own causes of a read failure are worded, in text and JSON,
// and such a file shows no hash.
TEST(Report, AFileThatChangedOrCouldNotBeHashedIsAReadFailureInWords) {
  const struct {
    std::error_code error;
    const char* says;
  } cases[] = {
      {Errc::ChangedWhileRead, "cannot read file 'g.exe': the file changed while it was read"},
      {Errc::DigestFailed, "cannot read file 'g.exe': its SHA-256 could not be computed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    Recognition seen;
    seen.status = PatchStatus::ReadFailed;
    seen.file = "g.exe";
    seen.error = c.error;
    const std::vector<Line> lines = StatusLines(seen);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, c.says);
    EXPECT_TRUE(lines[0].toStderr);
    const std::vector<nlohmann::json> objects = StatusObjects(seen);
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]["state"], "error");
    EXPECT_EQ(objects[0]["error"], c.says);
    EXPECT_TRUE(objects[0]["sha256"].is_null());
  }
}

TEST(Report, ASizeThatWouldNotBeRecognisedIsAUsageErrorThatNamesTheCommonSizes) {
  ResizeOutcome out;
  out.status = ResizeStatus::Unrecognizable;
  out.file = "f.exe";
  out.edition = GameEdition::Edition1;
  out.offset = 300;
  out.target = {2560, 1600};
  const Line line = ResizeLine({}, out);
  EXPECT_TRUE(line.toStderr);
  EXPECT_EQ(line.text,
            "cannot write 2560 x 1600 into 'f.exe' at offset 300 (0x12c): the code there is not followed by two zero "
            "bytes, so that size would not be recognised afterwards; nothing changed (the common sizes can be "
            "written: 1280 x 720, 1366 x 768, 1920 x 1080, 1280 x 800, 1440 x 900, 1600 x 900, 1680 x 1050, "
            "1920 x 1200, 2560 x 1080, 2560 x 1440, 3440 x 1440, 3840 x 2160)");
  EXPECT_EQ(ResizeExitStatus(out), kExitUsage);
  EXPECT_EQ(ResizeObject({}, out)["error"], line.text);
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
       {SourceKind::RegistryFolder, SourceFault::Missing, "C:/Games/Velkaro", {}, 0, {}, key},
       "note: no folder '" + ShownPath("C:/Games/Velkaro") + "', from " + key + "; skipped"},
      {"a folder that cannot be read",
       {SourceKind::RegistryFolder, SourceFault::Unreadable, "C:/Games/Velkaro", ErrnoCode(EACCES), 0, {}, key},
       "note: cannot read folder '" + ShownPath("C:/Games/Velkaro") + "', from " + key + ": " +
           ErrorText(ErrnoCode(EACCES)) + "; skipped"},
      {"a key that may not be read",
       {SourceKind::Registry, SourceFault::Unreadable, key, ErrnoCode(EACCES), 0, {}, {}},
       "note: cannot read registry key '" + ShownPath(key) + "': " + ErrorText(ErrnoCode(EACCES)) + "; skipped"},
      {"a key that is absent",
       {SourceKind::Registry, SourceFault::Missing, key, {}, 0, {}, {}},
       "note: no registry key at '" + ShownPath(key) + "'; skipped"},
      {"a drive named as a game's folder",
       {SourceKind::RegistryFolder, SourceFault::TooBroad, "C:\\", {}, 0, {}, key},
       "note: '" + ShownPath("C:\\") + "' (from " + key +
           ") is a file system's root, a drive or the home, not a game's folder; not searched"},
      {"the home named by a list",
       {SourceKind::HeroicList, SourceFault::TooBroad, "/home/user", {}, 0, {}, {}},
       "note: '" + ShownPath("/home/user") +
           "' (from Heroic game list) is a file system's root, a drive or the home, not a game's folder; not searched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SourceNoteLine(c.note).text, c.says);
  }
}

// Notes about the newer stores' records name the record and, for a binary
// file, where it went wrong.
TEST(Report, StoreNotesNameTheRecord) {
  struct Case {
    const char* name;
    SourceNote note;
    std::string says;
  };
  const Case cases[] = {
      {"a shortcuts file cut off",
       {SourceKind::SteamShortcuts, SourceFault::Malformed, "/s/shortcuts.vdf", {}, 0, "cut off at byte 10", {}},
       "note: Steam shortcuts '" + ShownPath("/s/shortcuts.vdf") +
           "' is malformed (cut off at byte 10); what could not be read is "
           "skipped"},
      {"a Proton prefix without its drive",
       {SourceKind::ProtonPrefixes, SourceFault::Missing, "/c/400/pfx", {}, 0, {}, {}},
       "note: no Proton prefix at '" + ShownPath("/c/400/pfx") + "'; skipped"},
      {"Minigalaxy's config unreadable",
       {SourceKind::MinigalaxyConfig, SourceFault::Unreadable, "/m/config.json", ErrnoCode(EACCES), 0, {}, {}},
       "note: cannot read Minigalaxy config '" + ShownPath("/m/config.json") + "': " + ErrorText(ErrnoCode(EACCES)) +
           "; skipped"},
      {"an Epic manifest without a location",
       {SourceKind::EpicManifests, SourceFault::Malformed, "/e/a.item", {}, 0, "no InstallLocation", {}},
       "note: Epic manifest '" + ShownPath("/e/a.item") +
           "' is malformed (no InstallLocation); what could not be read is skipped"},
      {"a prefix's registry that is not Wine's",
       {SourceKind::WineRegistry, SourceFault::Malformed, "/p/system.reg", {}, 0, "not a Wine registry file", {}},
       "note: Wine registry '" + ShownPath("/p/system.reg") +
           "' is malformed (not a Wine registry file); what could not be read is skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SourceNoteLine(c.note).text, c.says);
  }
}

// What a command hands to the printer for one file: the lines the form
// shows, the objects of the JSON array, and the file's exit status.
TEST(Report, EachFormCarriesItsOwnPartOfAFilesReport) {
  ResizeOutcome changed;
  changed.status = ResizeStatus::Changed;
  changed.file = "g.exe";
  changed.edition = GameEdition::Edition1;
  changed.offset = 16;
  changed.before = kOriginalSize;
  changed.target = {1920, 1080};
  changed.oldBytes = {1};
  changed.newBytes = {2};
  ResizeOutcome absent;
  absent.status = ResizeStatus::Absent;
  absent.file = "g.exe";
  absent.run.unlocked = true;
  const std::string done = "g.exe: Velkaro 1 at offset 16 (0x10): patched to 1920 x 1080 (was 640 x 480)";
  const std::string none = "g.exe: no Velkaro 1 or Velkaro 2 code found; nothing changed";
  const std::string note = "note: the file system of 'g.exe' cannot lock files; went on without a lock";
  struct Case {
    const char* name;
    ResizeOutcome outcome;
    Form form;
    std::vector<std::pair<std::string, bool>> lines;  // text, to stderr
    const char* action;                               // of the one object; null: none
    int exit;
  };
  const Case cases[] = {
      {"text: the result", changed, Form::Text, {{done, false}}, nullptr, kExitDone},
      {"quiet: nothing when done", changed, Form::Quiet, {}, nullptr, kExitDone},
      {"json: the object alone", changed, Form::Json, {}, "patched", kExitDone},
      {"text: the note, then the failure", absent, Form::Text, {{note, true}, {none, true}}, nullptr, kExitAbsent},
      {"quiet: the failure without the note", absent, Form::Quiet, {{none, true}}, nullptr, kExitAbsent},
      {"json: the note beside the object", absent, Form::Json, {{note, true}}, "absent", kExitAbsent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Report report = ResizeReport({}, c.outcome, c.form);
    std::vector<std::pair<std::string, bool>> lines;
    for (const Line& line : report.lines) lines.emplace_back(line.text, line.toStderr);
    EXPECT_EQ(lines, c.lines);
    ASSERT_EQ(report.objects.size(), c.action != nullptr ? 1u : 0u);
    if (c.action != nullptr) {
      EXPECT_EQ(report.objects[0], ResizeObject({}, c.outcome));
      EXPECT_EQ(report.objects[0]["action"], c.action);
    }
    EXPECT_EQ(report.exit, c.exit);
  }
}

// status and find report a file alike, but find's status is whether it found
// any, not what they hold; a pattern that matched nothing fails the run.
TEST(Report, StatusFindAndUnmatchedPatternsReportTheirOwnStatus) {
  Recognition several;
  several.status = PatchStatus::Found;
  several.file = "g.exe";
  for (const std::uint64_t offset : {100u, 300u}) {
    several.stretches.push_back({GameEdition::Edition1, offset, kOriginalSize, {}});
  }
  Recognition unreadable;
  unreadable.status = PatchStatus::ReadFailed;
  unreadable.file = "g.exe";
  unreadable.error = std::make_error_code(std::errc::io_error);
  struct Case {
    const char* name;
    Report report;
    std::vector<Line> lines;
    std::vector<nlohmann::json> objects;
    int exit;
  };
  const Case cases[] = {
      {"status, text", StatusReport(several, Form::Text), StatusLines(several), {}, kExitUsage},
      {"status, json", StatusReport(several, Form::Json), {}, StatusObjects(several), kExitUsage},
      {"status, unreadable", StatusReport(unreadable, Form::Text), StatusLines(unreadable), {}, kExitFileError},
      {"find, text", FoundReport(several, Form::Text), StatusLines(several), {}, kExitDone},
      {"find, json", FoundReport(several, Form::Json), {}, StatusObjects(several), kExitDone},
      {"find found nothing", FindEndReport(0, false), {NothingFoundLine(false)}, {}, kExitAbsent},
      {"find found nothing, verbose", FindEndReport(0, true), {NothingFoundLine(true)}, {}, kExitAbsent},
      {"find found some", FindEndReport(2, false), {}, {}, kExitDone},
      {"status, no match", NoMatchStatusReport("*.exe", Form::Text), {NoMatchLine("*.exe")}, {}, kExitFileError},
      {"status, no match, json", NoMatchStatusReport("*.exe", Form::Json), {}, {NoMatchStatusObject("*.exe")},
       kExitFileError},
      {"patch, no match, quiet", NoMatchResizeReport({}, "*.exe", Form::Quiet), {NoMatchLine("*.exe")}, {},
       kExitFileError},
      {"patch, no match, json", NoMatchResizeReport({}, "*.exe", Form::Json), {}, {NoMatchResizeObject({}, "*.exe")},
       kExitFileError},
      {"a note", NoteReport({"note: x", true}), {{"note: x", true}}, {}, kExitDone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.report.lines.size(), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(c.report.lines[i].text, c.lines[i].text);
      EXPECT_EQ(c.report.lines[i].toStderr, c.lines[i].toStderr);
    }
    EXPECT_EQ(c.report.objects, c.objects);
    EXPECT_EQ(c.report.exit, c.exit);
  }
}

// Long names are cut at the front, never inside a UTF-8 character.
TEST(Report, ALongNameKeepsItsEndBetweenCharacters) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t keep;
    std::string shortened;
  };
  const std::string forty(40, 'a');
  const Case cases[] = {
      {"short enough", "game.exe", 37, "game.exe"},
      {"as long as the dots and the end", forty, 37, forty},
      {"one byte longer", "b" + forty, 37, "..." + std::string(37, 'a')},
      {"a cut inside a character moves past it", "\xC3\xB6\xC3\xB6\xC3\xB6" "abcde", 6, "...abcde"},
      {"a cut before a character keeps it", "\xC3\xB6\xC3\xB6\xC3\xB6" "abcde", 7, "...\xC3\xB6" "abcde"},
      {"three-byte characters", "\xE3\x82\xB2\xE3\x82\xB2\xE3\x82\xB2" "abc", 7, "...\xE3\x82\xB2" "abc"},
      {"nothing kept", "abcdef", 0, "..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Shortened(c.text, c.keep), c.shortened);
  }
}

TEST(Report, AProgressBarFillsAsTheReadGoesOnAndKeepsItsWidth) {
  struct Case {
    int position;
    std::string bar;
  };
  const Case cases[] = {
      {0, "g.exe [..............................]   0%"},
      {9, "g.exe [#.............................]   3%"},
      {128, "g.exe [###############...............]  50%"},
      {254, "g.exe [#############################.]  99%"},
      {255, "g.exe [##############################] 100%"},
      {-4, "g.exe [..............................]   0%"},
      {999, "g.exe [##############################] 100%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(ProgressBarText("g.exe", c.position), c.bar);
  }
}

}  // namespace
}  // namespace velkaro::cli
