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
    const Line line = words::ResizeLine(context, out);
    EXPECT_TRUE(line.toStderr);
    EXPECT_EQ(line.text.find(words::DescribeOutcome(out.run)), 0u) << line.text;
    EXPECT_EQ(line.text.find(admin) != std::string::npos, c.advice == &admin) << line.text;
    EXPECT_EQ(line.text.find(readOnly) != std::string::npos, c.advice == &readOnly) << line.text;
    const nlohmann::json object = ResizeObject(context, out);
    EXPECT_EQ(object["error"], line.text);
    EXPECT_EQ(object["action"], "error");
    EXPECT_EQ(ResizeExitStatus(out), kExitFileError);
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
    const Line line = words::ResizeLine({}, out);
    EXPECT_TRUE(line.toStderr);
    EXPECT_EQ(line.text, std::string(c.says) +
                             "; it is left as it is and nothing changed (move it away, or run "
                             "without --backup)");
    EXPECT_EQ(ResizeExitStatus(out), kExitFileError);
  }
}

// The engine's own causes of a read failure are worded, in text and JSON,
// and such a file shows no hash.
TEST(Report, AFileThatChangedOrCouldNotBeHashedIsAReadFailureInWords) {
  const struct {
    std::error_code error;
    const char* says;
  } cases[] = {
      {Errc::ChangedWhileRead, "cannot read file 'g.exe': the file changed while it was read"},
      {PatchErrc::DigestFailed, "cannot read file 'g.exe': its SHA-256 could not be computed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    Recognition seen;
    seen.status = PatchStatus::ReadFailed;
    seen.file = "g.exe";
    seen.error = c.error;
    const std::vector<Line> lines = words::StatusLines(seen);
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
  const Line line = words::ResizeLine({}, out);
  EXPECT_TRUE(line.toStderr);
  EXPECT_EQ(line.text,
            "cannot write 2560 x 1600 into 'f.exe' at offset 300 (0x12c): the code there is not followed by two zero "
            "bytes, so that size would not be recognised afterwards; nothing changed (the common sizes can be "
            "written: 1280 x 720, 1366 x 768, 1920 x 1080, 1280 x 800, 1440 x 900, 1600 x 900, 1680 x 1050, "
            "1920 x 1200, 2560 x 1080, 2560 x 1440, 3440 x 1440, 3840 x 2160)");
  EXPECT_EQ(ResizeExitStatus(out), kExitUsage);
  EXPECT_EQ(ResizeObject({}, out)["error"], line.text);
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
      {"status, text", StatusReport(several, Form::Text), words::StatusLines(several), {}, kExitUsage},
      {"status, json", StatusReport(several, Form::Json), {}, StatusObjects(several), kExitUsage},
      {"status, unreadable", StatusReport(unreadable, Form::Text), words::StatusLines(unreadable), {}, kExitFileError},
      {"find, text", FoundReport(several, Form::Text), words::StatusLines(several), {}, kExitDone},
      {"find, json", FoundReport(several, Form::Json), {}, StatusObjects(several), kExitDone},
      {"find found nothing", FindEndReport(0, false), {words::NothingFoundLine(false)}, {}, kExitAbsent},
      {"find found nothing, verbose", FindEndReport(0, true), {words::NothingFoundLine(true)}, {}, kExitAbsent},
      {"find found some", FindEndReport(2, false), {}, {}, kExitDone},
      {"status, no match", NoMatchStatusReport("*.exe", Form::Text), {words::NoMatchLine("*.exe")}, {}, kExitFileError},
      {"status, no match, json", NoMatchStatusReport("*.exe", Form::Json), {}, {NoMatchStatusObject("*.exe")},
       kExitFileError},
      {"patch, no match, quiet", NoMatchResizeReport({}, "*.exe", Form::Quiet), {words::NoMatchLine("*.exe")}, {},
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
