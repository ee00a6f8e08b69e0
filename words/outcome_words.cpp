/*
 * Turns the results of recognising, patching and resizing a file into translated sentences,
 * without printing them. ResizeLine words the result of a patch or restore: it phrases changes
 * itself, leaves a vain search to AbsentText and other failures to ResizeErrorText, which in turn
 * builds on DescribeOutcome when the run itself failed. StatusLines words what a read found, and
 * goes through ReadFailure to the same DescribeOutcome when the file could not be read. Sentences
 * are Tr patterns completed by Fill, and a Line's flag is set on failures and notes but left at
 * its default on plain results. By convention a name that opens a sentence as "{file}:" is bare,
 * while one inside a sentence is in quotes.
 */
#include "words/outcome_words.h"

#include <cinttypes>
#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "system/error.h"
#include "system/text.h"
#include "words/catalog.h"

namespace velkaro::words {
namespace {

// The stretches a file holds, for the sentence that asks for one:
// "Velkaro 1 at offset 100 (0x64) (1280 x 720), Velkaro 1 at offset 300 (0x12c) (2560 x 1600)".
std::string StretchList(const std::vector<FoundStretch>& stretches) {
  std::string list;
  // The stretches come out in the order the caller gives. The separator goes in front of each item
  // but the first, so one stretch gives no comma and an empty vector gives an empty text.
  for (const FoundStretch& f : stretches) {
    // TRANSLATORS: the separator between the items of a list.
    if (!list.empty()) list += TrC("list", ", ");
    // TRANSLATORS: one item of a list of the stretches of code a file holds: "Velkaro 1 at offset 100 (0x64) (1280 x
    // 720)".
    list += Fill(Tr("{edition} at {offset} ({size})"),
                 {{"edition", EditionName(f.edition)}, {"offset", OffsetText(f.offset)}, {"size", SizeText(f.size)}});
  }
  return list;
}

// The shared body of both UnlockedNote overloads, which differ only in where they find the file
// and the flag. There is a line only when the run went on without a lock; otherwise the caller
// gets nullopt and has nothing to show.
std::optional<Line> Unlocked(const std::filesystem::path& file, bool unlocked) {
  if (!unlocked) return std::nullopt;
  return Line{
      Fill(Tr("note: the file system of {file} cannot lock files; went on without a lock"), {{"file", Quoted(file)}}),
      true};
}

}  // namespace

std::string OffsetText(std::uint64_t offset) {
  // The largest 64-bit offset takes 20 decimal digits, or "0x" and 16 hexadecimal ones, so 32
  // characters hold either with its terminator. Offset 300 gives "300" and "0x12c", hence "offset
  // 300 (0x12c)".
  char decimal[32];
  char hex[32];
  std::snprintf(decimal, sizeof decimal, "%" PRIu64, offset);
  std::snprintf(hex, sizeof hex, "0x%" PRIx64, offset);  // whole in its placeholder, so that --offset takes it
  // TRANSLATORS: where in the file, in decimal and in hexadecimal: "offset 1234 (0x4d2)". The numbers are filled in
  // as they are, so that they can be given to --offset.
  return Fill(Tr("offset {decimal} ({hex})"), {{"decimal", decimal}, {"hex", hex}});
}

std::string Quoted(const std::filesystem::path& path) { return "'" + ShownPath(path) + "'"; }

Line NoMatchLine(const std::filesystem::path& pattern) {
  // TRANSLATORS: {pattern} is a file name pattern such as '*.exe', in quotes.
  return {Fill(Tr("no file matches {pattern}"), {{"pattern", Quoted(pattern)}}), true};
}

// Takes no file name because the argument cannot be shown as text; the sentence has to stand
// without one.
std::string UnusableArgumentText() {
  return std::string(
      Tr("an argument is not valid Unicode text (it holds a lone UTF-16 surrogate) and names no file this tool can "
         "open; nothing changed"));
}

std::string ChangedSincePicked(const std::filesystem::path& file) {
  return Fill(Tr("{file}: changed since it was picked: pick it again"), {{"file", ShownPath(file)}});
}

// Carries over only the status, the file and the error; the offset and the content keep their
// defaults. That is enough for the sentences on opening and reading, which name neither. For a
// Found status the offset would be missing from the result, so StatusLines calls this only after
// StatusReadable has said no.
PatchOutcome ReadFailure(const Recognition& seen) {
  PatchOutcome outcome;
  outcome.status = seen.status;
  outcome.file = seen.file;
  outcome.error = seen.error;
  return outcome;
}

std::string DescribeOutcome(const PatchOutcome& outcome) {
  const std::string file = Quoted(outcome.file);
  const std::string where = OffsetText(outcome.offset);
  // An unset error code would still yield some text from the system, so the cause stays empty
  // then, and say picks the pattern that has no {cause}.
  const std::string cause = outcome.error ? ErrorText(outcome.error) : std::string();
  const bool caused = static_cast<bool>(outcome.error);
  // Chooses between a pattern with {cause} and one without, then fills it. Every value is passed
  // each time; one whose placeholder the pattern lacks is simply not used. A status whose sentence
  // never names a cause passes the same pattern twice.
  auto say = [&](std::string_view withCause, std::string_view without) {
    return Fill(caused ? withCause : without, {{"file", file}, {"offset", where}, {"cause", cause}});
  };
  // What became of the file after a failed write: a sentence after the failure's.
  auto content = [&](std::string failure) {
    // The failure is already a filled sentence and becomes a value in a longer one: "cannot write
    // file 'a.exe'" with Unknown content at offset 100 ends in "; the bytes at offset 100 (0x64)
    // could not be restored".
    switch (outcome.content) {
      case FileContent::Original: return Fill(Tr("{failure}; the file is unchanged"), {{"failure", failure}});
      case FileContent::Replacement:
        return Fill(Tr("{failure}; the new bytes are on disk at {offset}"), {{"failure", failure}, {"offset", where}});
      case FileContent::Unknown:
        return Fill(Tr("{failure}; the bytes at {offset} could not be restored"),
                    {{"failure", failure}, {"offset", where}});
    }
    // Reached only by a content value outside the three cases; the failure is then said without a
    // word on the file's bytes.
    return failure;
  };
  // There is no default case, so a compiler that checks switches over enumerations can point out a
  // status added without a sentence. The return after the switch catches such a value at run time.
  switch (outcome.status) {
    // TRANSLATORS: {file} is a file's name in quotes, {offset} "offset 1234 (0x4d2)", {cause} the system's own
    // words for what failed.
    case PatchStatus::Patched: return say(Tr("patched {file} at {offset}"), Tr("patched {file} at {offset}"));
    case PatchStatus::Found:
      return say(Tr("found the code in {file} at {offset}"), Tr("found the code in {file} at {offset}"));
    case PatchStatus::NotFound:
      return say(Tr("no Velkaro code to patch found in {file}"), Tr("no Velkaro code to patch found in {file}"));
    case PatchStatus::InvalidRequest:
      return say(Tr("invalid request for {file}: {cause}"), Tr("invalid request for {file}"));
    case PatchStatus::CannotOpen: return say(Tr("cannot open file {file}: {cause}"), Tr("cannot open file {file}"));
    case PatchStatus::NotRegularFile:
      return say(Tr("cannot open file {file}: not a regular file"), Tr("cannot open file {file}: not a regular file"));
    case PatchStatus::Locked: {  // the same words on every platform, whatever the system's code
      const std::string_view locked = Tr("cannot open file {file}: it is in use by another patch run or program");
      return say(locked, locked);
    }
    case PatchStatus::ReadFailed: return say(Tr("cannot read file {file}: {cause}"), Tr("cannot read file {file}"));
    // A failed write and a failed read-back are the two statuses that go through content, as the
    // user must learn which bytes the file holds now. The failures to open or read say nothing of
    // that.
    case PatchStatus::WriteFailed:
      return content(say(Tr("cannot write file {file}: {cause}"), Tr("cannot write file {file}")));
    case PatchStatus::VerifyFailed:
      return content(say(Tr("the bytes read back from {file} differ from those written: {cause}"),
                         Tr("the bytes read back from {file} differ from those written")));
  }
  return say(Tr("unknown outcome for {file}"), Tr("unknown outcome for {file}"));
}

std::optional<Line> UnlockedNote(const Recognition& seen) { return Unlocked(seen.file, seen.unlocked); }

std::optional<Line> UnlockedNote(const ResizeOutcome& outcome) { return Unlocked(outcome.file, outcome.run.unlocked); }

// Two capital digits a byte with single spaces between, so the bytes B8 80 02 00 give "B8 80 02
// 00". No bytes give an empty text.
std::string HexBytes(const ByteString& bytes) {
  std::string text;
  for (const std::uint8_t b : bytes) {
    char digits[4];
    // A byte prints as exactly two digits, so with the terminator it takes three of the four
    // characters.
    std::snprintf(digits, sizeof digits, "%02X", b);
    if (!text.empty()) text += ' ';
    text += digits;
  }
  return text;
}

// Hands the decimal texts to the overload below; the temporary strings last until that call
// returns, which is long enough since it copies them.
std::string SizeText(DisplaySize size) { return SizeText(std::to_string(size.width), std::to_string(size.height)); }

std::string SizeText(std::string_view width, std::string_view height) {
  std::string text(width);
  text += " x ";
  text += height;
  return text;
}

// The sentence for a status that stopped a patch or restore. Where the user has to choose, the
// context's picking decides the advice: to pick from a list, or to name a command-line option. A
// status that is no failure gives an empty text.
std::string ResizeErrorText(const ResizeContext& context, const ResizeOutcome& out) {
  const bool list = context.picking == Picking::List;
  const std::string file = Quoted(out.file);
  switch (out.status) {
    case ResizeStatus::BothEditions:
      return Fill(list ? Tr("{file} holds both Velkaro 1 and Velkaro 2 code; pick one of them; nothing changed")
                       : Tr("{file} holds both Velkaro 1 and Velkaro 2 code; choose one with --edition 1 or --edition "
                            "2; nothing changed"),
                  {{"file", file}});
    case ResizeStatus::Several:
      // TRANSLATORS: {stretches} lists the stretches of code: "Velkaro 1 at offset 100 (0x64) (1280 x 720), ...".
      return Fill(list ? Tr("{file} holds several recognised stretches: {stretches}; which is the game's cannot be "
                            "told: pick one of them; nothing changed")
                       : Tr("{file} holds several recognised stretches: {stretches}; which is the game's cannot be "
                            "told: choose one with --offset N; nothing changed"),
                  {{"file", file}, {"stretches", StretchList(out.candidates)}});
    case ResizeStatus::InvalidTarget:
      return Fill(Tr("cannot write {size} into {file}: outside the sizes the game can take; nothing changed"),
                  {{"size", SizeText(out.target)}, {"file", file}});
    case ResizeStatus::Unrecognizable: {
      std::string common;
      // Joins the sizes as "1280 x 720, 1366 x 768": the text is still empty at the first size,
      // which therefore gets no comma before it.
      for (const DisplaySize size : KnownSizes()) common += (common.empty() ? "" : ", ") + SizeText(size);
      // TRANSLATORS: {sizes} lists sizes: "1280 x 720, 1366 x 768, ...".
      return Fill(
          Tr("cannot write {size} into {file} at {offset}: the code there is not followed by two zero bytes, "
             "so that size would not be recognised afterwards; nothing changed (the common sizes can be "
             "written: {sizes})"),
          {{"size", SizeText(out.target)}, {"file", file}, {"offset", OffsetText(out.offset)}, {"sizes", common}});
    }
    case ResizeStatus::BackupConflict: {
      // Each case only picks a pattern; the filling happens once after the switch. Two of the
      // patterns do not name {file}, and its value then goes unused.
      std::string_view what;
      switch (out.existing) {
        case ExistingBackup::Link:
          what =
              Tr("{backup} is a symbolic link, not a backup; it is left as it is and nothing changed (move it "
                 "away, or run without --backup)");
          break;
        case ExistingBackup::SameFile:
          what =
              Tr("{backup} is {file} itself under another name (a hard link), not a backup; it is left as it is "
                 "and nothing changed (move it away, or run without --backup)");
          break;
        case ExistingBackup::NotRegular:
          what =
              Tr("{backup} exists and is not a regular file; it is left as it is and nothing changed (move it "
                 "away, or run without --backup)");
          break;
        // Any other value is worded as an ordinary backup whose content differs from the file.
        default:
          what =
              Tr("backup {backup} exists and differs from {file}; it is left as it is and nothing changed (move "
                 "it away, or run without --backup)");
          break;
      }
      // The backup's name is worked out from the file's, not read from out.backup, which
      // ResizeLine uses for the "backup in" ending.
      return Fill(what, {{"backup", Quoted(BackupPath(out.file))}, {"file", file}});
    }
    case ResizeStatus::BackupFailed:
      return Fill(Tr("cannot back up {file} to {backup}: {cause}; nothing changed"),
                  {{"file", file}, {"backup", Quoted(BackupPath(out.file))}, {"cause", ErrorText(out.error)}});
    case ResizeStatus::Failed: {
      std::string text = DescribeOutcome(out.run);
      // Comparing with std::errc matches by meaning, not by the platform's number: on POSIX
      // systems EACCES is permission_denied and EPERM is operation_not_permitted. Only a refusal
      // at opening counts; a write that fails later gets no advice.
      const bool denied =
          out.run.status == PatchStatus::CannotOpen &&
          (out.run.error == std::errc::permission_denied || out.run.error == std::errc::operation_not_permitted);
      // The advice is about changing the file, so a dry run gets the bare failure. The read-only
      // mark is tested first and wins over the administrator hint when both apply, so at most one
      // piece of advice is added.
      if (!context.dryRun && denied) {
        if (out.run.readOnly) {
          return Fill(Tr("{failure} (the file is marked read-only: clear its read-only attribute to change it)"),
                      {{"failure", text}});
        }
        if (context.adminHint) {
          return Fill(Tr("{failure} (changing a file here needs administrator rights)"), {{"failure", text}});
        }
      }
      return text;
    }
    // ResizeLine words the remaining statuses itself. A new status needs a case here or there, or
    // its line would have an empty text.
    default: return {};
  }
}

// NotFound counts as readable: the file was read, and holding no known code is a result, not a
// failure.
bool StatusReadable(const Recognition& seen) {
  return seen.status == PatchStatus::Found || seen.status == PatchStatus::NotFound;
}

// Returns at least one line in every case. An unreadable file gives its failure alone. Otherwise
// come the stretches or the sentence that there are none, then the digest if there is one, then
// the note on ambiguous stretches.
std::vector<Line> StatusLines(const Recognition& seen, Picking picking) {
  if (!StatusReadable(seen)) return {{DescribeOutcome(ReadFailure(seen)), true}};
  const std::string file = ShownPath(seen.file);
  std::vector<Line> lines;
  // A stretch that holds kOriginalSize is called unpatched, and any other size counts as patched
  // to it. The file's bytes alone decide this, not a record of earlier runs.
  for (const FoundStretch& f : seen.InFileOrder()) {
    // TRANSLATORS: {file} is a file's name (no quotes), {offset} "offset 1234 (0x4d2)", {size} "1920 x 1080".
    lines.push_back({Fill(f.size == kOriginalSize ? Tr("{file}: {edition} at {offset}: unpatched ({size})")
                                                  : Tr("{file}: {edition} at {offset}: patched to {size}"),
                          {{"file", file},
                           {"edition", EditionName(f.edition)},
                           {"offset", OffsetText(f.offset)},
                           {"size", SizeText(f.size)}})});
  }
  // Must stay ahead of the digest: once that line is added the vector is no longer empty, and a
  // file without code would not be reported as such.
  if (lines.empty()) lines.push_back({Fill(Tr("{file}: no Velkaro 1 or Velkaro 2 code found"), {{"file", file}})});
  if (seen.sha256) {
    // TRANSLATORS: {digest} is the file's SHA-256 in hexadecimal.
    lines.push_back({Fill(Tr("{file}: SHA-256 {digest}"), {{"file", file}, {"digest", HexDigest(*seen.sha256)}})});
  }
  // One stretch of each edition does not bring this note, since naming the edition settles the
  // choice there. The flag marks it as a note, while the result lines above stay unmarked.
  if (seen.SeveralOfOneEdition()) {
    lines.push_back({Fill(picking == Picking::List ? Tr("{file} holds several recognised stretches of one edition; "
                                                        "patch and restore change none of them until one is picked")
                                                   : Tr("{file} holds several recognised stretches of one edition; "
                                                        "patch and restore change none of them without --offset N"),
                          {{"file", Quoted(seen.file)}}),
                     true});
  }
  return lines;
}

namespace {

// What a file's patch or restore found nothing to change in: the edition
// asked for or either, at the offset asked for or anywhere.
std::string AbsentText(const ResizeOutcome& out) {
  const std::string file = ShownPath(out.file);
  // The edition and the offset are optional and read only when set. An empty text stands in for a
  // missing one, and the pattern chosen below then has no placeholder for it.
  const std::string edition = out.searched ? std::string(EditionName(*out.searched)) : std::string();
  const std::string offset = out.searchedOffset ? OffsetText(*out.searchedOffset) : std::string();
  std::string_view pattern;
  // Four whole sentences, not one put together from pieces, so each can be translated in its own
  // word order. With Velkaro 1 asked for at offset 300 the result is "a.exe: no Velkaro 1 code
  // found at offset 300 (0x12c); nothing changed".
  if (out.searched) {
    pattern = out.searchedOffset ? Tr("{file}: no {edition} code found at {offset}; nothing changed")
                                 : Tr("{file}: no {edition} code found; nothing changed");
  } else {
    pattern = out.searchedOffset ? Tr("{file}: no Velkaro 1 or Velkaro 2 code found at {offset}; nothing changed")
                                 : Tr("{file}: no Velkaro 1 or Velkaro 2 code found; nothing changed");
  }
  return Fill(pattern, {{"file", file}, {"edition", edition}, {"offset", offset}});
}

}  // namespace

// Gives one line for every status. Changes, real or only planned, and an already fitting size
// leave the flag at its default; an absent stretch and the failures set it.
Line ResizeLine(const ResizeContext& context, const ResizeOutcome& out) {
  const bool restore = context.command == Command::Restore;
  Line line;
  auto said = [&](std::string_view pattern) {
    // Arg holds views, and the strings built inside these braces last only until this return
    // statement ends. Moving the list into a variable of its own would leave the views dangling.
    // The edition may be unset, so it is tested before it is read.
    return Fill(pattern, {{"file", ShownPath(out.file)},
                          {"edition", out.edition ? EditionName(*out.edition) : std::string_view()},
                          {"offset", OffsetText(out.offset)},
                          {"size", SizeText(out.target)},
                          {"before", SizeText(out.before)},
                          {"new", HexBytes(out.newBytes)},
                          {"old", HexBytes(out.oldBytes)}});
  };
  switch (out.status) {
    case ResizeStatus::Changed:
      // TRANSLATORS: {file} is a file's name (no quotes), {offset} "offset 1234 (0x4d2)", {size} the size written,
      // {before} the size the file held.
      line = {said(restore ? Tr("{file}: {edition} at {offset}: restored to {size} (was {before})")
                           : Tr("{file}: {edition} at {offset}: patched to {size} (was {before})"))};
      break;
    case ResizeStatus::AlreadyThere:
      line = {said(restore ? Tr("{file}: {edition} at {offset}: already unpatched ({size}); nothing written")
                           : Tr("{file}: {edition} at {offset}: already {size}; nothing written"))};
      break;
    // A dry run has the same wording for patch and restore; the size and bytes shown tell which it
    // would have been.
    case ResizeStatus::WouldChange:
      // TRANSLATORS: {new} and {old} are bytes in hexadecimal ("B8 80 02 00").
      line = {
          said(Tr("{file}: {edition} at {offset}: would write {new} ({size}) over {old} ({before}); dry run, "
                  "nothing written"))};
      break;
    case ResizeStatus::Absent: line = {AbsentText(out), true}; break;
    default: line = {ResizeErrorText(context, out), true}; break;
  }
  // Applies to every status, so a failure after the backup was made also tells where it is. Fill
  // builds its new text before the assignment replaces line.text, which can therefore be one of
  // its own values. Only the text changes; the flag stays as set above.
  if (!out.backup.empty()) {
    // TRANSLATORS: {line} is what became of the file, {backup} the backup's name (no quotes).
    line.text = Fill(Tr("{line}; backup in {backup}"), {{"line", line.text}, {"backup", ShownPath(out.backup)}});
  }
  return line;
}

}  // namespace velkaro::words
