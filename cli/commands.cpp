#include "cli/commands.h"

#include <chrono>
#include <filesystem>
#include <string>

#include "discovery/exe_search.h"
#include "discovery/game_folders.h"
#include "patch/recognition.h"
#include "stop_cleanup.h"
#include "words/catalog.h"

namespace velkaro::cli {
namespace {

// find's live line naming the folder being searched: only without --json, at
// most every 50 ms.
class SearchProgress {
 public:
  SearchProgress(Printer& printer, bool wanted) : printer_(printer), enabled_(wanted && printer.CanShowProgress()) {}

  void Show(const std::filesystem::path& folder) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (printer_.ShowingProgress() && now - last_ < std::chrono::milliseconds(50)) return;
    last_ = now;
    // TRANSLATORS: find's live line; {folder} is the folder's name, shortened, without quotes.
    printer_.ShowProgress(
        words::Fill(words::Tr("searching {folder}"), {{"folder", Shortened(words::ShownPath(folder), 60)}}));
  }

 private:
  Printer& printer_;
  bool enabled_;
  std::chrono::steady_clock::time_point last_;
};

// The system's places, with discovery's scratch folders removed on a stop.
class FindPlaceOps final : public PlaceOps {
 public:
  explicit FindPlaceOps(ScratchWatch& watch) : watch_(watch) {}
  ScratchWatch* ScratchWatcher() override { return &watch_; }

 private:
  ScratchWatch& watch_;
};

}  // namespace

int RunStatus(Printer& printer, const std::vector<NamedFile>& files, Form form) {
  printer.Begin(form == Form::Json);
  for (const NamedFile& file : files) {
    if (file.unmatched) {
      printer.Add(NoMatchStatusReport(file.path, form));
      continue;
    }
    ProgressMeter meter(printer.BarFor(words::ShownPath(file.path)));
    meter.Start();
    const Recognition seen = Recognize(file.path, &meter, {}, /*digest=*/true);
    meter.Finish();
    printer.Add(StatusReport(seen, form));
  }
  return printer.Finish();
}

int RunFind(Printer& printer, const std::vector<NamedFile>& dirs, Form form, bool verbose) {
  printer.Begin(form == Form::Json);
  SearchProgress progress(printer, form != Form::Json);
  std::size_t found = 0;
  SearchSink sink;
  sink.found = [&](const Recognition& seen) {
    ++found;
    printer.Add(FoundReport(seen, form));
  };
  sink.entering = [&](const std::filesystem::path& folder) { progress.Show(folder); };
  // A DIR given that is skipped itself (not there, not a folder or file, too
  // large, unreadable) is worth saying without --verbose; what is skipped
  // below it is not.
  const std::filesystem::path* given = nullptr;
  sink.note = [&](const SearchNote& note) {
    if (verbose || (given != nullptr && note.path == *given)) printer.Add(NoteReport(words::SearchNoteLine(note)));
  };

  ExeSearch search;
  for (const NamedFile& dir : dirs) {
    if (dir.unmatched) {
      printer.Add(NoteReport(words::NoMatchLine(dir.path)));
      continue;
    }
    given = &dir.path;
    search.Search(dir.path, sink);
  }
  given = nullptr;
  StopCleanup cleanup;
  FindPlaceOps ops(cleanup.Folders());
  const Discovery discovery = DiscoverGames(ops);
  if (verbose) {
    for (const SourceNote& note : discovery.notes) printer.Add(NoteReport(words::SourceNoteLine(note)));
  }
  for (const GameFolder& game : discovery.games) {
    if (verbose) printer.Add(NoteReport(words::SearchingLine(game)));
    search.Search(game.folder, sink);
  }
  return printer.Finish(FindEndReport(found, verbose));
}

int RunResize(Printer& printer, const ResizeContext& context, const std::vector<NamedFile>& files,
              const ResizeRequest& request, Form form) {
  printer.Begin(form == Form::Json);
  StopCleanup cleanup;
  PatchOptions options;
  options.temporaries = &cleanup;
  for (const NamedFile& file : files) {
    if (file.unmatched) {
      printer.Add(NoMatchResizeReport(context, file.path, form));
      continue;
    }
    const ResizeOutcome outcome = Resize(file.path, request, printer.BarFor(words::ShownPath(file.path)), options);
    printer.Add(ResizeReport(context, outcome, form));
  }
  return printer.Finish();
}

}  // namespace velkaro::cli
