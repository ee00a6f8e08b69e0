// The web page's own words: each sentence with the name (or message) put in
// as it is given, already shown by ShownPath, never escaped again.
#include "words/page_words.h"

#include <gtest/gtest.h>

#include <string>

namespace velkaro::words {
namespace {

TEST(PageWords, EachSentenceTakesItsArgumentsAsTheyAre) {
  const std::string shown = "a\\\\b {0}.exe";  // a backslash as ShownPath shows it, and a template's marker
  struct Case {
    std::string said;
    std::string expected;
  };
  const Case cases[] = {
      {PatchButtonLabel(shown), "Patch a\\\\b {0}.exe"},
      {RestoreButtonLabel(shown), "Restore a\\\\b {0}.exe to 640 x 480"},
      {ReadAgainLabel(shown), "Read a\\\\b {0}.exe again"},
      {WriteInPlaceLabel(shown), "Write into a\\\\b {0}.exe itself"},
      {ReadingLabel(shown), "Reading a\\\\b {0}.exe"},
      {CheckingLabel(shown), "Checking a\\\\b {0}.exe"},
      {CancelledReading(shown), "Cancelled: reading a\\\\b {0}.exe."},
      {CancelledChecking(shown), "Cancelled: checking a\\\\b {0}.exe."},
      {DownloadLinkText(shown, Command::Patch), "Download the patched a\\\\b {0}.exe"},
      {DownloadLinkText(shown, Command::Restore), "Download the restored a\\\\b {0}.exe"},
      {WriteRefusedText(shown), "Writing into a\\\\b {0}.exe was not allowed; nothing changed."},
      {PutBackText("the bytes read back differ."), "the bytes read back differ. The original bytes were put back."},
      {Announcement(shown, "patched to 1280 x 720"), "a\\\\b {0}.exe: patched to 1280 x 720"},
      {SameNameShown(shown, "2"), "a\\\\b {0}.exe (2)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.said, c.expected);
}

TEST(PageWords, AStretchToPickNamesItsEditionOffsetAndSize) {
  FoundStretch f;
  f.edition = GameEdition::Edition2;
  f.offset = 0x1'0000'00ffULL;
  f.size = {2560, 1080};
  EXPECT_EQ(StretchChoice(f), "Velkaro 2 at offset 4294967551 (0x1000000ff), now 2560 x 1080");
}

}  // namespace
}  // namespace velkaro::words
