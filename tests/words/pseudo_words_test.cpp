// Every sentence the words layer makes is one whole sentence of the catalogs:
// in the pseudo-language each is a single bracketed text, so that English
// glue between separately translated pieces (or a piece not translated at
// all) shows; and the values put in (names, offsets, sizes) stay as they are.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "system/error.h"
#include "words/catalog.h"
#include "words/dialog_words.h"
#include "words/find_words.h"
#include "words/outcome_words.h"
#include "words/page_words.h"
#include "words/size_words.h"

namespace velkaro::words {
namespace {

// `text` is one bracketed span from its first byte to its last.
bool OneSentence(std::string_view text) {
  // The length test must come first, because front() and back() are undefined on an empty view; it
  // also turns away a lone bracket.
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '[') ++depth;
    // The first time the depth falls back to zero has to be at the last byte. "[a][b]" closes at
    // index 2, and 3 is not 6, so two glued pieces fail; "[a [x] b]" goes 1, 2, 1, 0 and passes,
    // so a value may carry balanced brackets of its own.
    if (text[i] == ']' && --depth == 0) return i + 1 == text.size();
  }
  // Reached when the opening bracket is never closed, as in "[[a]", where the depth ends at 1.
  return false;
}

// A sentence waiting to be checked; `what` labels it in a failure's trace.
struct Said {
  std::string what;
  std::string text;
  std::vector<std::string> values;  // each put in as it is
};

// The chosen language stays in force for later calls, so each test has to hand English back for
// tests that compare English text.
class PseudoWords : public ::testing::Test {
 protected:
  void SetUp() override { UseLanguage(Language::kPseudo); }
  void TearDown() override { UseLanguage(Language::kEnglish); }
};

FoundStretch Stretch(GameEdition edition, std::uint64_t offset, DisplaySize size) {
  FoundStretch f;
  f.edition = edition;
  f.offset = offset;
  f.size = size;
  return f;
}

// A stretch's outcome with every value a sentence may name.
ResizeOutcome Outcome(ResizeStatus status) {
  // The values differ from one another so that a found one points to its field: the sizes before
  // and after differ in width, and 1234 is 0x4d2. `backup` is left for the caller to set.
  ResizeOutcome out;
  out.status = status;
  out.file = "/g/GAME.EXE";
  out.edition = GameEdition::Edition2;
  out.offset = 1234;
  out.before = {2560, 1080};
  out.target = {1920, 1080};
  out.oldBytes = {0xB8, 0x80};
  out.newBytes = {0xB8, 0x00};
  // The listed case looks for offset 100 of the first candidate and size 3440 x 1440 of the
  // second, so both have to be in the sentence.
  out.candidates = {Stretch(GameEdition::Edition1, 100, kOriginalSize),
                    Stretch(GameEdition::Edition1, 300, {3440, 1440})};
  // The run has an error of its own, EACCES, apart from the outcome's ENOSPC.
  out.run.status = PatchStatus::CannotOpen;
  out.run.file = out.file;
  out.run.error = ErrnoCode(EACCES);
  out.error = ErrnoCode(ENOSPC);
  return out;
}

// Sentences are gathered first and checked in one loop at the end. A new sentence of the words
// layer needs its own entry here, since nothing finds it otherwise.
TEST_F(PseudoWords, EveryReportIsOneSentenceWithItsValuesAsTheyAre) {
  std::vector<Said> said;
  const ResizeContext patch;
  ResizeContext restore;
  restore.command = Command::Restore;
  for (const ResizeStatus status :
       {ResizeStatus::Changed, ResizeStatus::AlreadyThere, ResizeStatus::WouldChange, ResizeStatus::Absent,
        ResizeStatus::BothEditions, ResizeStatus::Several, ResizeStatus::InvalidTarget, ResizeStatus::Unrecognizable,
        ResizeStatus::BackupConflict, ResizeStatus::BackupFailed, ResizeStatus::Failed}) {
    // The trace gives the status number but not the command, so a failure labelled "resize" may
    // come from either context.
    for (const ResizeContext& context : {patch, restore}) {
      ResizeOutcome out = Outcome(status);
      // With a backup set, every status has to name it inside the same brackets as the result, not
      // as a piece added behind them.
      out.backup = "/g/GAME.EXE.bak";
      said.push_back({"resize " + std::to_string(static_cast<int>(status)),
                      ResizeLine(context, out).text,
                      {"/g/GAME.EXE", "/g/GAME.EXE.bak"}});
    }
  }
  for (const ExistingBackup existing :
       {ExistingBackup::Differs, ExistingBackup::Link, ExistingBackup::SameFile, ExistingBackup::NotRegular}) {
    // `backup` stays unset here, yet the sentence must name GAME.EXE.bak, so that name has to come
    // from the file's.
    ResizeOutcome out = Outcome(ResizeStatus::BackupConflict);
    out.existing = existing;
    said.push_back({"backup conflict", ResizeErrorText(patch, out), {"'/g/GAME.EXE.bak'"}});
  }
  ResizeOutcome absent = Outcome(ResizeStatus::Absent);
  // The searched edition differs from the outcome's Edition2, so finding "Velkaro 1" shows that
  // the searched one was worded.
  absent.searched = GameEdition::Edition1;
  absent.searchedOffset = 0x4d2;
  said.push_back({"absent at an offset", ResizeLine(patch, absent).text, {"Velkaro 1", "1234", "0x4d2"}});
  ResizeOutcome readOnly = Outcome(ResizeStatus::Failed);
  readOnly.run.readOnly = true;
  said.push_back({"read-only", ResizeErrorText(patch, readOnly), {"'/g/GAME.EXE'"}});
  ResizeContext admin;
  admin.adminHint = true;
  // An empty value list leaves only the bracket check.
  said.push_back({"needs administrator rights", ResizeErrorText(admin, Outcome(ResizeStatus::Failed)), {}});
  said.push_back({"would change",
                  ResizeLine(patch, Outcome(ResizeStatus::WouldChange)).text,
                  {"B8 80", "B8 00", "1920 x 1080", "2560 x 1080", "1234", "0x4d2", "Velkaro 2"}});
  ResizeContext listed;
  listed.picking = Picking::List;
  said.push_back(
      {"several, listed", ResizeErrorText(listed, Outcome(ResizeStatus::Several)), {"100", "0x64", "3440 x 1440"}});

  for (const PatchStatus status :
       {PatchStatus::Patched, PatchStatus::Found, PatchStatus::NotFound, PatchStatus::InvalidRequest,
        PatchStatus::CannotOpen, PatchStatus::NotRegularFile, PatchStatus::Locked, PatchStatus::ReadFailed,
        PatchStatus::WriteFailed, PatchStatus::VerifyFailed}) {
    for (const FileContent content : {FileContent::Original, FileContent::Replacement, FileContent::Unknown}) {
      // Ten statuses, three contents and a cause or none make 60 outcomes. Each has to read as one
      // sentence, even an odd mix such as Patched with an error.
      for (const bool caused : {false, true}) {
        PatchOutcome outcome;
        outcome.status = status;
        outcome.file = "/g/GAME.EXE";
        outcome.offset = 255;
        outcome.content = content;
        if (caused) outcome.error = ErrnoCode(EIO);
        said.push_back({"run " + std::to_string(static_cast<int>(status)), DescribeOutcome(outcome), {"GAME.EXE"}});
      }
    }
  }

  Recognition seen;
  seen.status = PatchStatus::Found;
  seen.file = "/g/GAME.EXE";
  seen.unlocked = true;
  for (const Line& line : StatusLines(seen)) said.push_back({"status, none found", line.text, {"/g/GAME.EXE"}});
  // value() throws if there is no note, which fails the test instead of skipping the check.
  said.push_back({"unlocked", UnlockedNote(seen).value().text, {"'/g/GAME.EXE'"}});
  said.push_back({"no match", NoMatchLine("*.exe").text, {"'*.exe'"}});
  said.push_back({"unusable argument", UnusableArgumentText(), {}});
  said.push_back({"changed since picked", ChangedSincePicked("/g/GAME.EXE"), {"/g/GAME.EXE"}});

  said.push_back({"not a size", ParseSize("2", true).error, {"'2'"}});
  said.push_back({"not a size, no native", ParseSize("2", false).error, {"'2'"}});
  said.push_back({"too small", ParseSize("100x100", false).error, {"'100x100'", "640", "480"}});
  // 5000 x 500 is ten to one, and its sides pass the 640 and 480 minimums, so the ratio is what
  // gets it refused.
  said.push_back({"no display's ratio", ParseSize("5000x500", false).error, {"'5000x500'"}});
  said.push_back({"the display's size", UnfitDisplaySize(100, 100), {"100 x 100"}});
  said.push_back({"limits", LimitsText(), {"640 x 480", "65535"}});
  said.push_back({"screen size unknown", ScreenSizeUnknown(), {}});

  // The name contains what looks like a template marker; if a filled-in value were scanned for
  // markers again, "{0}" would be lost and the search for `shown` would fail.
  const std::string shown = "a {0}.exe";
  for (const std::string& text :
       {PatchButtonLabel(shown), RestoreButtonLabel(shown), ReadAgainLabel(shown), WriteInPlaceLabel(shown),
        ReadingLabel(shown), CheckingLabel(shown), CancelledReading(shown), CancelledChecking(shown),
        DownloadLinkText(shown, Command::Patch), DownloadLinkText(shown, Command::Restore), WriteRefusedText(shown),
        SameNameShown(shown, "2")}) {
    said.push_back({"page", text, {shown}});
  }
  // The brackets in "[x]" are balanced, so the depth reaches 2 and returns to 1, and the outer
  // pair still decides the result.
  said.push_back({"put back", PutBackText("[x]"), {"[x]"}});
  said.push_back({"announcement", Announcement(shown, "[x]"), {shown, "[x]"}});
  said.push_back({"stretch to pick",
                  StretchChoice(Stretch(GameEdition::Edition2, 0x4d2, {1920, 1080})),
                  {"Velkaro 2", "1234", "0x4d2", "1920 x 1080"}});
  for (const std::string_view text : {ExeFileTypeName(), PatchedMessage(), NotPatchedMessage(), HelpFailedMessage(),
                                      ChooserTitle(), ExeFilesFilter(), AllFilesFilter()}) {
    said.push_back({"dialog", std::string(text), {}});
  }

  said.push_back({"nothing found", NothingFoundLine(false).text, {}});
  said.push_back({"nothing found, verbose", NothingFoundLine(true).text, {}});
  for (const SourceFault fault : {SourceFault::Missing, SourceFault::Unreadable, SourceFault::NotAFile,
                                  SourceFault::ScratchUnwritable, SourceFault::Malformed, SourceFault::TooBroad}) {
    // Six faults with two origins give twelve notes. The registry key is looked for with single
    // backslashes, so it must not be escaped on the way in.
    for (const std::string origin : {"", "HKCU\\Software\\Velkaro"}) {
      SourceNote note;
      note.source = SourceKind::LutrisDatabase;
      note.fault = fault;
      note.where = "/h/pga.db";
      note.error = ErrnoCode(EACCES);
      note.line = 7;
      note.detail = "bad";
      note.origin = origin;
      said.push_back({"source note", SourceNoteLine(note).text, {"'/h/pga.db'", origin}});
    }
  }
  for (const SearchNoteKind kind :
       {SearchNoteKind::MissingRoot, SearchNoteKind::FolderUnreadable, SearchNoteKind::FileUnreadable,
        SearchNoteKind::TooLarge, SearchNoteKind::SeenBefore}) {
    // Path, error and recognition are filled in for every kind, so whichever of them a kind's
    // wording draws on is there.
    SearchNote note;
    note.kind = kind;
    note.path = "/h/Games";
    note.error = ErrnoCode(EACCES);
    note.recognition.status = PatchStatus::ReadFailed;
    note.recognition.file = note.path;
    said.push_back({"search note", SearchNoteLine(note).text, {"/h/Games"}});
  }
  said.push_back({"searching", SearchingLine({"/h/Games", GameSource::Installer}).text, {"'/h/Games'"}});

  // These are EXPECT checks, so one bad sentence does not hide the next. A value only has to occur
  // somewhere in the text, since a translation may move it.
  for (const Said& s : said) {
    SCOPED_TRACE(s.what);
    EXPECT_TRUE(OneSentence(s.text)) << s.text;
    for (const std::string& value : s.values)
      EXPECT_NE(s.text.find(value), std::string::npos) << value << ": " << s.text;
  }
}

// The numbers of an offset are filled in as they are, its 0x too: --offset
// takes what any language prints.
TEST_F(PseudoWords, AnOffsetIsPrintedAsOffsetTakesIt) {
  // 0x4d2 is 4 * 256 + 13 * 16 + 2 = 1234. The spaces in the searched text make the number stand
  // apart, with no letter or bracket of the pseudo-language attached.
  const std::string text = OffsetText(0x4d2);
  EXPECT_TRUE(OneSentence(text)) << text;
  EXPECT_NE(text.find(" 1234 (0x4d2) "), std::string::npos) << text;
}

}  // namespace
}  // namespace velkaro::words
