#include "words/page_words.h"

#include "model/patch_table.h"
#include "words/catalog.h"

namespace velkaro::words {
namespace {

// `pattern` with `shown` as its {file}.
std::string Named(std::string_view pattern, std::string_view shown) { return Fill(pattern, {{"file", shown}}); }

}  // namespace

// TRANSLATORS: the file's buttons, for screen readers; {file} is the file's name.
std::string PatchButtonLabel(std::string_view shown) { return Named(Tr("Patch {file}"), shown); }

std::string RestoreButtonLabel(std::string_view shown) {
  // TRANSLATORS: {size} is the game's own size, "640 x 480".
  return Fill(Tr("Restore {file} to {size}"), {{"file", shown}, {"size", SizeText(kOriginalSize)}});
}

std::string ReadAgainLabel(std::string_view shown) { return Named(Tr("Read {file} again"), shown); }

std::string WriteInPlaceLabel(std::string_view shown) { return Named(Tr("Write into {file} itself"), shown); }

// TRANSLATORS: what a progress bar is for.
std::string ReadingLabel(std::string_view shown) { return Named(Tr("Reading {file}"), shown); }

std::string CheckingLabel(std::string_view shown) { return Named(Tr("Checking {file}"), shown); }

std::string CancelledReading(std::string_view shown) { return Named(Tr("Cancelled: reading {file}."), shown); }

std::string CancelledChecking(std::string_view shown) { return Named(Tr("Cancelled: checking {file}."), shown); }

std::string DownloadLinkText(std::string_view shown, Command command) {
  return Named(command == Command::Restore ? Tr("Download the restored {file}") : Tr("Download the patched {file}"),
               shown);
}

std::string WriteRefusedText(std::string_view shown) {
  return Named(Tr("Writing into {file} was not allowed; nothing changed."), shown);
}

std::string PutBackText(std::string_view readBack) {
  // TRANSLATORS: {failure} is the sentence saying how the bytes read back differ.
  return Fill(Tr("{failure} The original bytes were put back."), {{"failure", readBack}});
}

std::string Announcement(std::string_view shown, std::string_view message) {
  // TRANSLATORS: what the page announces of a file; {message} is a sentence about it.
  return Fill(Tr("{file}: {message}"), {{"file", shown}, {"message", message}});
}

std::string SameNameShown(std::string_view shown, std::string_view number) {
  // TRANSLATORS: the second and later entry of one file name in a list: "game.exe (2)".
  return Fill(Tr("{file} ({number})"), {{"file", shown}, {"number", number}});
}

std::string StretchChoice(const FoundStretch& stretch) {
  // TRANSLATORS: one stretch of code to pick: "Velkaro 1 at offset 100 (0x64), now 1280 x 720".
  return Fill(Tr("{edition} at {offset}, now {size}"), {{"edition", EditionName(stretch.edition)},
                                                        {"offset", OffsetText(stretch.offset)},
                                                        {"size", SizeText(stretch.size)}});
}

// TRANSLATORS: the kind of file the browser's open picker offers.
std::string_view ExeFileTypeName() noexcept { return Tr("Windows program"); }

}  // namespace velkaro::words
