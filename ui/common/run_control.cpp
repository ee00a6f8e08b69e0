#include "common/run_control.h"

#include <string_view>
#include <system_error>
#include <utility>

#include "words/dialog_words.h"

namespace velkaro::ui {

namespace {

// Sets a flag for as long as it lives.
class FlagScope {
 public:
  explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
  ~FlagScope() { m_flag = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& m_flag;
};

// Calls `op`; false when it threw.
template <typename Op>
bool Attempt(const Op& op) noexcept {
  try {
    op();
    return true;
  } catch (...) {
    return false;
  }
}

// Forwards a run's view calls and notes whether its result box was shown.
class TrackingView final : public PatchRunView {
 public:
  explicit TrackingView(PatchRunView& view) : m_view(view) {}
  void SetProgressRange(int lower, int upper) override { m_view.SetProgressRange(lower, upper); }
  void SetProgressPos(int pos) override { m_view.SetProgressPos(pos); }
  void EnableGo(bool enable) override { m_view.EnableGo(enable); }
  void EnableCancel(bool enable) override { m_view.EnableCancel(enable); }
  void ShowResultMessage(std::string_view text) override {
    m_view.ShowResultMessage(text);
    m_resultShown = true;
  }
  bool ResultShown() const { return m_resultShown; }

 private:
  PatchRunView& m_view;
  bool m_resultShown = false;
};

// What a worker runs: the request, then the end handler. Nothing escapes the
// thread. A run cut short by an exception (memory exhausted, a view call that
// failed) ends as a failed run does: the result box, unless the run showed
// one, saying "Not Patched!" (or that it patched, if the file was written),
// then Cancel back on, so that the dialog can always be closed.
void RunOnWorker(const RunRequest& request, PatchRunView& view, const RunControl::RunEndHandler& ended) noexcept {
  TrackingView tracked(view);
  PatchOutcome outcome;  // NotFound until the run has patched
  const bool finished =
      Attempt([&] { RunPatch(request.file, request.edition, request.preset, tracked, request.options, &outcome); });
  if (!finished) {
    if (!tracked.ResultShown()) {
      const std::string_view text =
          outcome.status == PatchStatus::Patched ? words::PatchedMessage() : words::NotPatchedMessage();
      Attempt([&] { view.ShowResultMessage(text); });
    }
    Attempt([&] { view.EnableCancel(true); });
  }
  if (ended) {
    Attempt(ended);
  }
}

}  // namespace

RunControl::RunControl(PatchRunView& view)
    : m_view(view), m_startThread([](std::function<void()> proc) { return std::thread(std::move(proc)); }) {}

RunControl::~RunControl() { Join(); }

void RunControl::Join() {
  if (m_worker.joinable()) {
    m_worker.join();
  }
}

GoOutcome RunControl::Go(const GoSteps& steps) {
  // A command that arrives while the chooser's own loop runs is an earlier
  // Go!'s guest: it must neither open a second chooser nor start a second run.
  if (m_inGo || Running() || !steps.goEnabled()) {
    steps.refuse();
    return GoOutcome::Refused;
  }
  const FlagScope inGo(m_inGo);

  std::optional<std::filesystem::path> file = steps.chooseFile();
  if (!file || file->empty()) {
    return GoOutcome::Cancelled;
  }
  const RunSelection selection = steps.saveSelections();
  std::optional<RunRequest> run = MakeRunRequest(std::move(*file), selection.edition, selection.preset, m_options);
  if (!run) {
    return GoOutcome::NothingToRun;
  }

  m_view.EnableGo(false);
  m_view.EnableCancel(false);
  Join();  // a finished run's worker: no run is going
  m_running = true;
  try {
    m_worker = m_startThread(
        [view = &m_view, running = &m_running, ended = m_runEnded, request = std::move(*run)] {
          RunOnWorker(request, *view, ended);
          running->store(false);
        });
  } catch (const std::system_error&) {
    m_running = false;
    m_view.EnableGo(true);
    m_view.EnableCancel(true);
    return GoOutcome::StartFailed;
  }
  return GoOutcome::Started;
}

}  // namespace velkaro::ui
