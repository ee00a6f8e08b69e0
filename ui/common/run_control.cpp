#include "common/run_control.h"

#include <system_error>
#include <utility>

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
          RunPatch(request, *view);
          if (ended) {
            ended();
          }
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
