// The web page's own words, beside those it shares with the command line
// (outcome_words.h): its buttons' and progress's labels, what it says of a
// cancelled read, a download, a write it was not allowed or had to undo, and
// a stretch to pick. `shown` is a name as ShownPath shows it. The binding
// (web/engine/) hands them to the page as templates whose arguments are
// {0}, {1}, ..., so the page fills in what only it knows (the name, a
// count, the screen's size). Pure; nothing throws but memory exhaustion;
// any thread.
#pragma once

#include <string>
#include <string_view>

#include "patch/recognition.h"
#include "words/outcome_words.h"

namespace velkaro::words {

// The file's buttons, for screen readers: "Patch x", "Restore x to 640 x 480",
// "Read x again", "Write into x itself".
std::string PatchButtonLabel(std::string_view shown);
std::string RestoreButtonLabel(std::string_view shown);
std::string ReadAgainLabel(std::string_view shown);
std::string WriteInPlaceLabel(std::string_view shown);

// What the progress bar is for while the engine reads the file ("Reading x")
// or reads back what the page wrote ("Checking x"), and what the entry says
// when the user cancelled it ("Cancelled: reading x.").
std::string ReadingLabel(std::string_view shown);
std::string CheckingLabel(std::string_view shown);
std::string CancelledReading(std::string_view shown);
std::string CancelledChecking(std::string_view shown);

// The link to the changed file: "Download the patched x" (or restored).
std::string DownloadLinkText(std::string_view shown, Command command);

// The browser did not let the page write into the picked file.
std::string WriteRefusedText(std::string_view shown);

// The read-back of a write that failed it, after the old bytes were written back.
std::string PutBackText(std::string_view readBack);

// What the page announces of a file: "x: <message>".
std::string Announcement(std::string_view shown, std::string_view message);

// The second and later entry of one name: "x (2)".
std::string SameNameShown(std::string_view shown, std::string_view number);

// One stretch to pick where a file holds several:
// "Velkaro 1 at offset 100 (0x64), now 1280 x 720".
std::string StretchChoice(const FoundStretch& stretch);

// The kind of file the browser's open picker offers.
std::string_view ExeFileTypeName() noexcept;

}  // namespace velkaro::words
