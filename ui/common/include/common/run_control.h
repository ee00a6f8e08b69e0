// The Go! command as both dialogs carry it out, and the worker thread that runs
// the patch it starts.
//
// How a dialog adapts the run's view: the PatchRunView a run is given is a
// member object of the dialog, never the dialog itself. A worker may still
// call its view while the dialog is being destroyed (the dialog's destructor
// waits for it), and a call through the dialog's own virtual functions would
// then race with the destructors of the dialog and of any class derived from
// it, which rewrite the object's virtual table pointer as they run
// (ThreadSanitizer reports it). A member's table pointer stays as it is until
// the member itself is destroyed, after the run has ended.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "common/patch_run.h"

namespace velkaro::ui {

// How one Go! command ended.
enum class GoOutcome {
  Refused,       // Go! is disabled, or a run or another Go! is under way: only the refusal's beep
  Cancelled,     // the user cancelled the chooser: nothing changed
  NothingToRun,  // a radio group has no button checked: nothing started
  StartFailed,   // the worker could not start: both buttons are back on, nothing ran
  Started,       // the run is going on its worker thread
};

// The radio groups' values that a confirmed Go! saved.
struct RunSelection {
  int edition = 0;  // a GameEdition value, or a value outside it
  int preset = 0;   // a ResolutionPreset value, or a value outside it
};

// A dialog's part of the Go! command, each called on the dialog's thread, in this order.
struct GoSteps {
  // Whether the Go! button is enabled.
  std::function<bool()> goEnabled;
  // The warning beep of a refused command.
  std::function<void()> refuse;
  // Asks the user for the game's file: its absolute path, or nothing (or an
  // empty path) when the user cancelled. The dialog keeps the chosen name.
  std::function<std::optional<std::filesystem::path>()> chooseFile;
  // Saves the radio groups: the run's edition and preset, which the dialog keeps too.
  std::function<RunSelection()> saveSelections;
};

// Owns a dialog's worker thread: at most one run at a time, each working on
// its own copy of what was confirmed at Go!, so nothing the dialog does
// afterwards reaches it.
//
// Used on the dialog's thread only, except Running(). Expected ends are
// GoOutcome values; nothing throws but memory exhaustion. Nothing escapes a
// worker: a run that throws (memory exhausted, a view call that failed) ends
// through the view as a failed run does, with its result box and Cancel back
// on, and its end handler is still called.
class RunControl {
 public:
  // Starts `proc` on a new thread; throws std::system_error when it cannot.
  using ThreadStarter = std::function<std::thread(std::function<void()> proc)>;
  // Called on the worker's thread after its run's last view call, just before
  // the worker ends; what it throws is dropped.
  using RunEndHandler = std::function<void()>;

  // Runs report through `view`, which must outlive this object.
  explicit RunControl(PatchRunView& view);
  // Waits for a run still going: see Join.
  ~RunControl();
  RunControl(const RunControl&) = delete;
  RunControl& operator=(const RunControl&) = delete;

  // The Go! command. Refused while Go! is disabled, a run is going, or an
  // earlier Go! has not returned (its chooser is open). Otherwise asks for the
  // file and saves the selections, and for valid ones turns both buttons off
  // through the view before the worker exists (so that no second press starts
  // a second run, nor can the dialog end before the run has disabled Cancel),
  // then starts the run; a worker that cannot start turns both back on.
  GoOutcome Go(const GoSteps& steps);

  // True from a run's start until its worker has made its last call. Any thread.
  bool Running() const noexcept { return m_running.load(); }

  // Waits for the worker, if any. The caller must not be a thread that the
  // run's view waits on, unless that view no longer waits.
  void Join();

  // Seams: the worker's start, the engine's options, the end of each run.
  void SetThreadStarter(ThreadStarter starter) { m_startThread = std::move(starter); }
  void SetPatchOptions(const PatchOptions& options) { m_options = options; }
  void SetRunEndHandler(RunEndHandler handler) { m_runEnded = std::move(handler); }

 private:
  PatchRunView& m_view;
  ThreadStarter m_startThread;
  PatchOptions m_options;
  RunEndHandler m_runEnded;
  std::thread m_worker;
  std::atomic<bool> m_running{false};
  bool m_inGo = false;  // a Go! has not returned yet
};

}  // namespace velkaro::ui
