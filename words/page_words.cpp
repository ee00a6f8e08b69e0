#include "words/page_words.h"

#include "model/patch_table.h"

namespace velkaro::words {
namespace {

std::string Joined(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string text;
  text.reserve(a.size() + b.size() + c.size());
  text.append(a).append(b).append(c);
  return text;
}

}  // namespace

std::string PatchButtonLabel(std::string_view shown) { return Joined("Patch ", shown); }

std::string RestoreButtonLabel(std::string_view shown) {
  return Joined("Restore ", shown, " to " + SizeText(kOriginalSize));
}

std::string ReadAgainLabel(std::string_view shown) { return Joined("Read ", shown, " again"); }

std::string WriteInPlaceLabel(std::string_view shown) { return Joined("Write into ", shown, " itself"); }

std::string ReadingLabel(std::string_view shown) { return Joined("Reading ", shown); }

std::string CheckingLabel(std::string_view shown) { return Joined("Checking ", shown); }

std::string CancelledReading(std::string_view shown) { return Joined("Cancelled: reading ", shown, "."); }

std::string CancelledChecking(std::string_view shown) { return Joined("Cancelled: checking ", shown, "."); }

std::string DownloadLinkText(std::string_view shown, Command command) {
  return Joined(command == Command::Restore ? "Download the restored " : "Download the patched ", shown);
}

std::string WriteRefusedText(std::string_view shown) {
  return Joined("Writing into ", shown, " was not allowed; nothing changed.");
}

std::string PutBackText(std::string_view readBack) { return Joined(readBack, " The original bytes were put back."); }

std::string Announcement(std::string_view shown, std::string_view message) { return Joined(shown, ": ", message); }

std::string SameNameShown(std::string_view shown, std::string_view number) {
  return Joined(shown, " (", Joined(number, ")"));
}

std::string StretchChoice(const FoundStretch& stretch) {
  return Joined(EditionName(stretch.edition), " at " + OffsetText(stretch.offset), ", now " + SizeText(stretch.size));
}

std::string_view ExeFileTypeName() noexcept { return "Windows program"; }

}  // namespace velkaro::words
