// The engine for the web page, through embind: status, a dry-run plan of a
// patch or restore, the read-back after the page has written, and the size
// rules, each with the command line's own sentences; and the page's own words
// (words/page_words.h), so that the page writes no sentence itself. Status
// comes whole (status) or in two steps (scanStatus, then finishStatus with the
// SHA-256 that the page took of the same file by other means). The page picks
// the language first of all (useLanguage); its own texts (po/page/) are built
// in too, and listed by pageCatalog, from which the build writes the page's
// catalogs.
//
// Every function is synchronous and returns its outcome as a value: nothing
// throws to JavaScript, and running out of memory is the outcome
// 'out-of-memory', and a picked file that changed or went since it was picked
// (the worker's reads of it fail with ESTALE) is the outcome 'changed'. Files
// are read through the engine's file layer on Emscripten's file system
// (WORKERFS in a worker, NODEFS in Node), once, front to back, in blocks of
// kBlockSize. The module runs on one thread.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "model/patch_table.h"
#include "model/progress.h"
#include "model/sizes.h"
#include "model/stretch.h"
#include "patch/edit.h"
#include "patch/patch_error.h"
#include "patch/recognition.h"
#include "patch/resize.h"
#include "sha256/sha256.h"
#include "system/error.h"
#include "system/file_io.h"
#include "system/user_language.h"
#include "words/catalog.h"
#include "words/outcome_words.h"
#include "words/page_words.h"
#include "words/size_words.h"

namespace velkaro::web {
namespace {

using emscripten::val;

constexpr const char* kOutOfMemory = "out-of-memory";

// Each block read costs the browser a FileReaderSync call whose overhead
// dwarfs the scan: 16 MiB blocks read a file several times faster than the
// native 1 MiB ones, for the same peak memory of the page.
constexpr std::size_t kBlockSize = std::size_t{16} << 20;

PatchOptions WebOptions() {
  PatchOptions options;
  options.blockSize = kBlockSize;
  return options;
}

double BlockSize() { return static_cast<double>(kBlockSize); }

// Offsets as JavaScript numbers: exact below 2^53, far beyond any file here.
double Number(std::uint64_t value) { return static_cast<double>(value); }

// A JavaScript number as an offset: a whole number from 0 below 2^53; nullopt otherwise.
std::optional<std::uint64_t> OffsetFrom(double number) {
  if (!(number >= 0 && number < 9007199254740992.0) || number != std::floor(number)) return std::nullopt;
  return static_cast<std::uint64_t>(number);
}

// The sink for the page's onProgress(position), or none when it gave no function.
ProgressMeter::Sink ProgressSink(const val& onProgress) {
  if (onProgress.typeOf().as<std::string>() != "function") return {};
  return [onProgress](int position) { onProgress(position); };
}

bool IsOutOfMemory(const std::error_code& error) { return error == std::errc::not_enough_memory; }

constexpr const char* kChanged = "changed";

// The worker's reads of a picked file fail with ESTALE once the file changed
// or went since it was picked (post.js, readError).
bool IsChanged(PatchStatus status, const std::error_code& error) {
  return (status == PatchStatus::ReadFailed || status == PatchStatus::CannotOpen) &&
         error == std::error_code(ESTALE, std::generic_category());
}

// The command line's lines, without the "name: " (as the language writes it:
// "name : " in French) it puts in front of a line about the file, one per line.
std::string Sentence(const std::vector<words::Line>& lines, const std::filesystem::path& name) {
  const std::string prefix = words::Announcement(words::ShownPath(name), "");
  std::string text;
  for (const words::Line& line : lines) {
    std::string_view said = line.text;
    if (said.starts_with(prefix)) said.remove_prefix(prefix.size());
    if (!text.empty()) text += '\n';
    text += said;
  }
  return text;
}

val SizeObject(DisplaySize size) {
  val o = val::object();
  o.set("width", size.width);
  o.set("height", size.height);
  return o;
}

val StretchObject(const FoundStretch& f) {
  val o = val::object();
  o.set("edition", EditionNumber(f.edition));
  o.set("offset", Number(f.offset));
  o.set("width", f.size.width);
  o.set("height", f.size.height);
  o.set("size", SizeName(f.size));
  return o;
}

val StretchArray(const std::vector<FoundStretch>& stretches) {
  val list = val::array();
  for (const FoundStretch& f : stretches) list.call<void>("push", StretchObject(f));
  return list;
}

// A copy in JavaScript's memory: the module's memory may grow and move.
val BytesObject(const ByteString& bytes) {
  return val(emscripten::typed_memory_view(bytes.size(), bytes.data())).call<val>("slice");
}

ByteString BytesFrom(const val& array) {
  const auto length = array["length"].as<std::size_t>();
  ByteString bytes(length);
  val view(emscripten::typed_memory_view(bytes.size(), bytes.data()));
  view.call<void>("set", array);
  return bytes;
}

const char* StatusOutcome(const Recognition& seen) {
  switch (seen.status) {
    case PatchStatus::Found: return "found";
    case PatchStatus::NotFound: return "not-found";
    case PatchStatus::NotRegularFile: return "not-regular";
    case PatchStatus::ReadFailed: return IsOutOfMemory(seen.error) ? kOutOfMemory : "read-failed";
    default: return "cannot-open";  // CannotOpen, and Locked, which only another program's lock makes
  }
}

val OutOfMemoryStatus() {
  val r = val::object();
  r.set("outcome", kOutOfMemory);
  r.set("message", std::string());
  r.set("sha256", std::string());
  r.set("stretches", val::array());
  return r;
}

// The status of a recognition whose file is named `seen.file`: its outcome,
// the command line's words for it, the SHA-256 and the stretches.
val StatusObject(const Recognition& seen) {
  const std::filesystem::path& name = seen.file;
  val r = val::object();
  const bool changed = IsChanged(seen.status, seen.error);
  r.set("outcome", changed ? kChanged : StatusOutcome(seen));
  r.set("message", changed ? Sentence({{words::ChangedSincePicked(name), true}}, name)
                           : Sentence(words::StatusLines(seen, words::Picking::List), name));
  r.set("sha256", seen.sha256 ? HexDigest(*seen.sha256) : std::string());
  r.set("stretches", StretchArray(seen.InFileOrder()));
  return r;
}

Recognition Scan(const std::string& path, bool digest, const val& onProgress) {
  ProgressMeter meter(ProgressSink(onProgress));
  meter.Start();
  Recognition seen = Recognize(path, &meter, WebOptions(), digest);
  meter.Finish();
  seen.file = std::filesystem::path(path).filename();
  return seen;
}

val Status(const std::string& path, bool digest, const val& onProgress) {
  try {
    return StatusObject(Scan(path, digest, onProgress));
  } catch (const std::bad_alloc&) {
    return OutOfMemoryStatus();
  }
}

// The scan that ScanStatus keeps for FinishStatus (the module runs one
// request at a time, so one is enough).
std::optional<Recognition>& KeptScan() {
  static std::optional<Recognition> kept;
  return kept;
}

// { outcome } of the kept scan, as ScanStatus gives it.
val KeptOutcome() {
  val r = val::object();
  r.set("outcome", IsChanged(KeptScan()->status, KeptScan()->error) ? kChanged : StatusOutcome(*KeptScan()));
  return r;
}

// Status without the SHA-256, which the page takes from the same file
// elsewhere and hands to FinishStatus: the scan is kept until then, and
// { outcome } (as Status's) is returned.
val ScanStatus(const std::string& path, const val& onProgress) {
  KeptScan().reset();
  try {
    KeptScan() = Scan(path, false, onProgress);
    return KeptOutcome();
  } catch (const std::bad_alloc&) {
    KeptScan().reset();
    return OutOfMemoryStatus();
  }
}


// The kept scan's status as Status gives it, with `digest` (the 32 bytes of
// the file's SHA-256, or null where the digest's read found the file changed
// since it was picked) for a file the scan read through; a digest of another
// length fails the read as the module's own hash would. Without a kept scan
// (ScanStatus ran out of memory, or none ran since the last FinishStatus):
// the outcome 'out-of-memory', as Status gives it.
val FinishStatus(const val& digest) {
  try {
    if (!KeptScan()) return OutOfMemoryStatus();
    Recognition seen = std::move(*KeptScan());
    KeptScan().reset();
    if (seen.status == PatchStatus::Found || seen.status == PatchStatus::NotFound) {
      const ByteString bytes = digest.isNull() || digest.isUndefined() ? ByteString() : BytesFrom(digest);
      Sha256Digest sha{};
      if (bytes.size() == sha.size()) {
        std::copy(bytes.begin(), bytes.end(), sha.begin());
        seen.sha256 = sha;
      } else {
        seen.status = PatchStatus::ReadFailed;
        seen.error = digest.isNull() ? std::error_code(ESTALE, std::generic_category())
                                     : std::error_code(PatchErrc::DigestFailed);
        seen.stretches.clear();
      }
    }
    return StatusObject(seen);
  } catch (const std::bad_alloc&) {
    KeptScan().reset();
    return OutOfMemoryStatus();
  }
}

const char* PlanOutcome(const ResizeOutcome& out) {
  switch (out.status) {
    case ResizeStatus::WouldChange: return "would-change";
    case ResizeStatus::AlreadyThere: return "already-there";
    case ResizeStatus::Absent: return "absent";
    case ResizeStatus::BothEditions: return "ambiguous";
    case ResizeStatus::Several: return "several";
    case ResizeStatus::InvalidTarget: return "invalid-target";
    case ResizeStatus::Unrecognizable: return "unrecognizable";
    default: return IsOutOfMemory(out.run.error) ? kOutOfMemory : "failed";
  }
}

// The plan's result for `out`, a dry run of `request` on the file named `name`.
val PlanObject(const std::filesystem::path& name, const ResizeRequest& request, const ResizeOutcome& out) {
  words::ResizeContext context;
  context.command = request.target == kOriginalSize ? words::Command::Restore : words::Command::Patch;
  context.dryRun = true;
  context.picking = words::Picking::List;  // the page lists the stretches to pick from
  val r = val::object();
  const bool changed = out.status == ResizeStatus::Failed && IsChanged(out.run.status, out.run.error);
  r.set("outcome", changed ? kChanged : PlanOutcome(out));
  r.set("message",
        Sentence({changed ? words::Line{words::ChangedSincePicked(name), true} : words::ResizeLine(context, out)},
                 name));
  r.set("edition", out.edition ? EditionNumber(*out.edition) : 0);
  r.set("offset", out.edition ? Number(out.offset) : -1.0);
  r.set("before", SizeObject(out.before));
  r.set("target", SizeObject(out.target));
  r.set("oldBytes", BytesObject(out.oldBytes));
  r.set("newBytes", BytesObject(out.newBytes));
  r.set("candidates", StretchArray(out.candidates));
  return r;
}

val OutOfMemoryPlan() {
  val r = val::object();
  r.set("outcome", kOutOfMemory);
  r.set("message", std::string());
  r.set("edition", 0);
  r.set("offset", -1.0);
  r.set("before", SizeObject({}));
  r.set("target", SizeObject({}));
  r.set("oldBytes", BytesObject({}));
  r.set("newBytes", BytesObject({}));
  r.set("candidates", val::array());
  return r;
}

// The dry run the page asks for in `request`; false where its arguments are
// outside what the page can ask, which is refused before anything is read
// (`request` then holds the target with 0 for a side out of range).
bool PlanRequest(double width, double height, int edition, double offset, ResizeRequest& request) {
  const auto fits16 = [](double side) { return side >= 0 && side <= 65535 && side == static_cast<int>(side); };
  request.dryRun = true;
  request.target = {static_cast<std::uint16_t>(fits16(width) ? width : 0),
                    static_cast<std::uint16_t>(fits16(height) ? height : 0)};
  const std::optional<GameEdition> asked = ToGameEdition(edition - 1);
  const std::optional<std::uint64_t> at = OffsetFrom(offset);
  const bool offsetValid = offset == -1 || at.has_value();
  if ((edition != 0 && !asked) || !offsetValid || !fits16(width) || !fits16(height)) return false;
  if (edition != 0) request.edition = asked;
  request.offset = at;
  return true;
}

ResizeOutcome Refused(const std::filesystem::path& name, const ResizeRequest& request) {
  ResizeOutcome out;
  out.status = ResizeStatus::InvalidTarget;
  out.file = name;
  out.target = request.target;
  return out;
}

val Plan(const std::string& path, double width, double height, int edition, double offset, const val& onProgress) {
  try {
    const std::filesystem::path name = std::filesystem::path(path).filename();
    ResizeRequest request;
    if (!PlanRequest(width, height, edition, offset, request)) return PlanObject(name, request, Refused(name, request));
    ResizeOutcome out = Resize(path, request, ProgressSink(onProgress), WebOptions());
    out.file = name;
    out.run.file = name;
    return PlanObject(name, request, out);
  } catch (const std::bad_alloc&) {
    return OutOfMemoryPlan();
  }
}

val ReadBackResult(bool ok, const std::string& message) {
  val r = val::object();
  r.set("ok", ok);
  r.set("message", message);
  return r;
}

// Whether `window` (a stretch and the bytes after it) is recognised as some
// edition's stretch holding the size that `expected` writes there.
bool HoldsExpectedSize(const ByteString& expected, std::span<const std::uint8_t> window) {
  for (const GameEdition edition : {GameEdition::Edition1, GameEdition::Edition2}) {
    if (GetEditionPatch(edition).signature.size() != expected.size()) continue;
    ByteString wanted = expected;
    wanted.insert(wanted.end(), window.begin() + static_cast<std::ptrdiff_t>(expected.size()), window.end());
    const std::optional<DisplaySize> size = RecognizeAt(edition, wanted);
    if (size && RecognizeAt(edition, window) == size) return true;
  }
  return false;
}

val ReadBack(const std::string& path, double offset, const val& expectedArray) {
  try {
    const std::filesystem::path name = std::filesystem::path(path).filename();
    const ByteString expected = BytesFrom(expectedArray);
    const std::uint64_t at = OffsetFrom(offset).value_or(0);
    PatchOutcome outcome;
    outcome.file = name;
    outcome.offset = at;
    File file;
    const OpenedFile opened = OpenRegularFile(path, Access::Read, SystemFileOps(), file);
    if (opened.status != OpenStatus::Opened) {
      outcome = OpenFailure(name, opened);
      return ReadBackResult(false, words::DescribeOutcome(outcome));
    }
    ByteString window(expected.size() + kFollowingBytes);
    const IoResult got = file.ReadAt(at, window.data(), window.size());
    if (got.error) {
      outcome.status = PatchStatus::ReadFailed;
      outcome.error = got.error;
      return ReadBackResult(false, words::DescribeOutcome(outcome));
    }
    window.resize(got.count);
    const bool same = OffsetFrom(offset).has_value() && !expected.empty() && window.size() >= expected.size() &&
                      std::equal(expected.begin(), expected.end(), window.begin());
    if (!same || !HoldsExpectedSize(expected, window)) {
      // Neither the bytes written nor those found can be confirmed there.
      outcome.status = PatchStatus::VerifyFailed;
      outcome.content = FileContent::Unknown;
      return ReadBackResult(false, words::DescribeOutcome(outcome));
    }
    outcome.status = PatchStatus::Patched;
    return ReadBackResult(true, words::DescribeOutcome(outcome));
  } catch (const std::bad_alloc&) {
    return ReadBackResult(false, std::string());
  }
}

val ParseSizeText(const std::string& text) {
  val r = val::object();
  try {
    const words::ParsedSize parsed = words::ParseSize(text, false);
    r.set("ok", parsed.error.empty());
    r.set("width", parsed.size.width);
    r.set("height", parsed.size.height);
    r.set("message", parsed.error);
  } catch (const std::bad_alloc&) {
    r.set("ok", false);
    r.set("width", 0);
    r.set("height", 0);
    r.set("message", std::string());
  }
  return r;
}

val KnownSizeArray() {
  val list = val::array();
  for (const DisplaySize size : KnownSizes()) {
    val o = SizeObject(size);
    o.set("size", SizeName(size));
    list.call<void>("push", o);
  }
  return list;
}

val OriginalSize() { return SizeObject(kOriginalSize); }

// The page's words about a file without reading it, each as the command line
// words it where it has the same case: the name as shown, a folder given
// where a file was asked for, a file that changed since it was picked.
std::string ShownName(const std::string& name) { return words::ShownPath(name); }

std::string NotRegularFile(const std::string& name) {
  Recognition seen;
  seen.status = PatchStatus::NotRegularFile;
  seen.file = name;
  return Sentence(words::StatusLines(seen, words::Picking::List), name);
}

std::string ChangedSincePicked(const std::string& name) {
  return Sentence({{words::ChangedSincePicked(name), true}}, name);
}

std::string ScreenSizeUnknown() { return words::ScreenSizeUnknown(); }

// The page's own sentences as templates: each words function called with
// {0}, {1}, ... for its arguments, which the page fills in (app.js, fill).
val PageWords() {
  const std::string a = "{0}";
  const std::string b = "{1}";
  val t = val::object();
  t.set("patchLabel", words::PatchButtonLabel(a));
  t.set("restoreLabel", words::RestoreButtonLabel(a));
  t.set("readAgainLabel", words::ReadAgainLabel(a));
  t.set("writeInPlaceLabel", words::WriteInPlaceLabel(a));
  t.set("reading", words::ReadingLabel(a));
  t.set("checking", words::CheckingLabel(a));
  t.set("cancelledReading", words::CancelledReading(a));
  t.set("cancelledChecking", words::CancelledChecking(a));
  t.set("downloadPatched", words::DownloadLinkText(a, words::Command::Patch));
  t.set("downloadRestored", words::DownloadLinkText(a, words::Command::Restore));
  t.set("writeRefused", words::WriteRefusedText(a));
  t.set("putBack", words::PutBackText(a));
  t.set("announcement", words::Announcement(a, b));
  t.set("sameName", words::SameNameShown(a, b));
  t.set("size", words::SizeText(a, b));
  t.set("exeFileType", std::string(words::ExeFileTypeName()));
  return t;
}

// The words for one stretch to pick (the worker adds them to each it posts).
std::string StretchChoice(int edition, double offset, int width, int height) {
  FoundStretch f;
  f.edition = ToGameEdition(edition - 1).value_or(GameEdition::Edition1);
  f.offset = OffsetFrom(offset).value_or(0);
  f.size = {static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)};
  return words::StretchChoice(f);
}

// Says everything from here on in the first of `tags` (language tags, most
// preferred first) that the product speaks, English when none, as
// ChooseLanguage picks; the page's own texts included. Returns the tag chosen.
std::string UseLanguageOf(const val& tags) {
  const std::vector<std::string> preferred = emscripten::vecFromJSArray<std::string>(tags);
  const Language language = ChooseLanguage(preferred);
  words::UseLanguage(language, {&words::PageDomain()});
  return std::string(LanguageTag(language));
}

// The page's own texts in the current language, as { english: said } (the
// English after its context and U+0004 where it has one): every English of
// po/page/, which the pseudo-languages' catalog lists.
val PageCatalog() {
  val table = val::object();
  for (const words::CatalogFile& file : words::PageDomain().files) {
    if (file.language != Language::kPseudo) continue;
    words::ForEachEntry(file.mo, [&](const words::CatalogEntry& entry) {
      std::string key(entry.context);
      if (!key.empty()) key += '\x04';  // gettext's own joint, which words.js keys by too
      key += entry.singular;
      table.set(key, std::string(words::TrC(entry.context, entry.singular)));
    });
  }
  return table;
}

}  // namespace
}  // namespace velkaro::web

EMSCRIPTEN_BINDINGS(velkaro_engine) {
  emscripten::function("status", &velkaro::web::Status);
  emscripten::function("scanStatus", &velkaro::web::ScanStatus);
  emscripten::function("finishStatus", &velkaro::web::FinishStatus);
  emscripten::function("plan", &velkaro::web::Plan);
  emscripten::function("readBack", &velkaro::web::ReadBack);
  emscripten::function("parseSize", &velkaro::web::ParseSizeText);
  emscripten::function("knownSizes", &velkaro::web::KnownSizeArray);
  emscripten::function("blockSize", &velkaro::web::BlockSize);
  emscripten::function("shownName", &velkaro::web::ShownName);
  emscripten::function("notRegularFile", &velkaro::web::NotRegularFile);
  emscripten::function("changedSincePicked", &velkaro::web::ChangedSincePicked);
  emscripten::function("screenSizeUnknown", &velkaro::web::ScreenSizeUnknown);
  emscripten::function("pageWords", &velkaro::web::PageWords);
  emscripten::function("stretchChoice", &velkaro::web::StretchChoice);
  emscripten::function("useLanguage", &velkaro::web::UseLanguageOf);
  emscripten::function("pageCatalog", &velkaro::web::PageCatalog);
  // Read once into engine.originalSize when the module starts (post.js).
  emscripten::function("originalSizeOf", &velkaro::web::OriginalSize);
}
