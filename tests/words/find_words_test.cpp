// What find says about the sources, folders and files it met: each cause in
// the tool's own words, and the record or key where it is to be corrected.
#include "words/find_words.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "system/error.h"

namespace velkaro::words {
namespace {

// find's notes name the cause the source or folder met, in the tool's own
// words for every error code (never the runtime's "Unknown error").
TEST(FindWords, FindsNotesNameTheirCause) {
  // Builds the note for one fault of the same database, so that the rows differ only in fault and
  // error. An `error` of 0 stands for no error code at all, for faults that are found without a
  // failed system call.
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
  // The expected sentences take the cause from ErrorText, because its wording may differ between
  // platforms. A database that is not a regular file has no error behind it, so its sentence gives
  // no cause after a colon.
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
    // Needed besides the comparison above: the expected text comes from the same ErrorText, so a
    // bad wording there would appear on both sides and still match.
    EXPECT_EQ(c.line.text.find("Unknown error"), std::string::npos);
  }
#ifndef _WIN32
  // Pins one cause to fixed words, so that ErrorText is not only measured against itself. The
  // index means the row without read permission; keep it in step when rows are added before it.
  EXPECT_EQ(cases[1].says, "note: cannot read Lutris database 'pga.db': Permission denied; skipped");
#endif
}

// find's notes about the registry name the real cause, and for a folder
// that a value names, the key to correct.
TEST(FindWords, RegistryNotesNameTheCauseAndTheKey) {
  const std::string key = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velkaro";
  struct Case {
    const char* name;
    // The rows fill this by position: source, fault, place, error, a number that is 0 throughout,
    // detail, and the key that named the folder. A change to the order of SourceNote's members
    // changes what the rows mean.
    SourceNote note;
    std::string says;
  };
  // For a folder named by the registry, the place is the folder and the last member the key, and
  // the sentence shows both. For a key itself the place is already the key, so no "from" follows.
  // A place that is too broad to search always says who named it: the key if there is one,
  // otherwise the source, as in "from Heroic game list".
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
    // The expected text passes paths through ShownPath too, so these rows check the sentence and
    // not how a path is written out.
    EXPECT_EQ(SourceNoteLine(c.note).text, c.says);
  }
}

// Notes about the newer stores' records name the record and, for a binary
// file, where it went wrong.
TEST(FindWords, StoreNotesNameTheRecord) {
  struct Case {
    const char* name;
    SourceNote note;
    std::string says;
  };
  // A malformed record gives its detail in brackets, such as "cut off at byte 10", and says that
  // only the unreadable part is skipped. A missing or unreadable one is skipped as a whole, and
  // the unreadable one adds the error's cause instead of a detail. The kind decides how the record
  // is called: SourceKind::EpicManifests becomes "Epic manifest", in the singular, because a note
  // is about one file.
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

// The one file find does not read for its size says the limit it is over.
TEST(FindWords, AFileTooLargeToSearchNamesTheLimit) {
  // No error code is set: the size alone rules the file out, and no system call failed.
  SearchNote note;
  note.kind = SearchNoteKind::TooLarge;
  note.path = "big.exe";
  const Line line = SearchNoteLine(note);
  // The limit is written out here, not taken from the code, so changing it must change this
  // sentence too.
  EXPECT_EQ(line.text, "note: 'big.exe' is larger than 64 MiB, too large for a game's executable; skipped");
  EXPECT_TRUE(line.toStderr);
}

}  // namespace
}  // namespace velkaro::words
