// The Go! command both dialogs carry out, driven through its steps with a view
// that records what a run and the command do to the dialog.
#include "common/run_control.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "model/patch_table.h"
#include "support/file_bytes.h"
#include "support/stretch_files.h"
#include "support/temp_dir.h"

namespace {

using velkaro::GameEdition;
using velkaro::ResolutionPreset;
using velkaro::testing::Bytes;
using velkaro::testing::GameFile;
using velkaro::testing::ReadBytes;
using velkaro::testing::TempDir;
using velkaro::testing::WriteBytes;
using velkaro::ui::GoOutcome;
using velkaro::ui::GoSteps;
using velkaro::ui::RunControl;
using velkaro::ui::RunSelection;
using Events = std::vector<std::string>;
using namespace std::chrono_literals;

// Records the calls that change the dialog (progress positions excepted), in
// order; told to, holds the run in its first call until released, or makes
// one of its calls throw instead of being carried out.
class RecordingView : public velkaro::PatchRunView {
 public:
  void SetProgressRange(int lower, int upper) override {
    const std::string call = "range " + std::to_string(lower) + " " + std::to_string(upper);
    std::unique_lock lock(m_mutex);
    FailIfTold(call);
    m_events.push_back(call);
    m_entered = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_hold; });
  }
  void SetProgressPos(int pos) override {
    std::lock_guard lock(m_mutex);
    FailIfTold("pos " + std::to_string(pos));
  }
  void EnableGo(bool enable) override { Record(enable ? "go on" : "go off"); }
  void EnableCancel(bool enable) override { Record(enable ? "cancel on" : "cancel off"); }
  void ShowResultMessage(std::string_view text) override { Record(std::string(text)); }

  void Record(std::string event) {
    std::lock_guard lock(m_mutex);
    FailIfTold(event);
    m_events.push_back(std::move(event));
  }
  Events TakeEvents() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_events, {});
  }
  void Hold() {
    std::lock_guard lock(m_mutex);
    m_hold = true;
    m_entered = false;
  }
  bool WaitHeld() {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, 20s, [this] { return m_entered; });
  }
  void Release() {
    {
      std::lock_guard lock(m_mutex);
      m_hold = false;
    }
    m_changed.notify_all();
  }
  // The call recorded as `call` ("range 0 255", "pos 0", "go off", a result's
  // text, "cancel on", ...) runs `raise` instead, the next `times` times it
  // comes (every time for a negative count).
  void FailAt(std::string call, void (*raise)(), int times) {
    std::lock_guard lock(m_mutex);
    m_failCall = std::move(call);
    m_raise = raise;
    m_failTimes = times;
  }

 private:
  void FailIfTold(const std::string& call) {
    if (m_raise == nullptr || call != m_failCall || m_failTimes == 0) return;
    if (m_failTimes > 0) --m_failTimes;
    m_raise();
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  Events m_events;
  bool m_hold = false;
  bool m_entered = false;
  std::string m_failCall;
  void (*m_raise)() = nullptr;
  int m_failTimes = 0;
};

// The events of one whole run that patched, after Go! turned both buttons off.
Events WholeRun(std::string_view result) {
  return {"range 0 255", "go off", "cancel off", std::string(result), "cancel on", "run ended"};
}

class RunControlTest : public testing::Test {
 protected:
  void SetUp() override {
    m_file = m_dir.Path() / "game.exe";
    WriteBytes(m_file, GameFile(velkaro::BuildStretch(GameEdition::Edition2, velkaro::kOriginalSize)));
    m_control = std::make_unique<RunControl>(m_view);
    m_control->SetThreadStarter([this](std::function<void()> proc) {
      ++m_threadStarts;
      m_view.Record("worker starts");
      if (m_failStart) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      return std::thread(std::move(proc));
    });
    m_control->SetRunEndHandler([this] {
      m_view.Record("run ended");
      m_endedOnWorker = std::this_thread::get_id() != m_testThread;
      if (m_endHandlerThrows) throw std::bad_alloc();
    });
  }

  void TearDown() override { m_view.Release(); }

  // The dialog's side, answering from the fixture's members.
  GoSteps Steps() {
    return GoSteps{
        .goEnabled = [this] { return m_goEnabled; },
        .refuse = [this] { ++m_beeps; },
        .chooseFile = [this]() -> std::optional<std::filesystem::path> {
          ++m_chooserCalls;
          if (m_whileChoosing) m_whileChoosing();
          return m_chosen;
        },
        .saveSelections = [this] {
          ++m_saves;
          return m_selection;
        },
    };
  }

  bool WaitRunEnded() {
    for (int i = 0; i < 2000 && m_control->Running(); ++i) std::this_thread::sleep_for(10ms);
    return !m_control->Running();
  }

  TempDir m_dir;
  std::filesystem::path m_file;
  RecordingView m_view;
  std::unique_ptr<RunControl> m_control;
  const std::thread::id m_testThread = std::this_thread::get_id();
  bool m_goEnabled = true;
  std::optional<std::filesystem::path> m_chosen;
  RunSelection m_selection{1, 2};  // Velkaro 2 at 1920 x 1080
  std::function<void()> m_whileChoosing;
  bool m_failStart = false;
  bool m_endHandlerThrows = false;
  int m_beeps = 0;
  int m_chooserCalls = 0;
  int m_saves = 0;
  int m_threadStarts = 0;
  std::atomic<bool> m_endedOnWorker{false};
};

// A confirmed Go! turns both buttons off before the worker exists, then the
// run patches the chosen file with the saved selections through the view;
// the end handler comes last, on the worker. The next Go! after it runs again.
TEST_F(RunControlTest, StartsTheConfirmedRunAndAnotherAfterIt) {
  m_chosen = m_file;
  m_view.Hold();
  EXPECT_EQ(m_control->Go(Steps()), GoOutcome::Started);
  ASSERT_TRUE(m_view.WaitHeld());
  EXPECT_TRUE(m_control->Running());
  m_view.Release();
  ASSERT_TRUE(WaitRunEnded());

  Events expected{"go off", "cancel off", "worker starts"};
  const Events run = WholeRun("Patched Successfully!");
  expected.insert(expected.end(), run.begin(), run.end());
  EXPECT_EQ(m_view.TakeEvents(), expected);
  EXPECT_TRUE(m_endedOnWorker);
  EXPECT_EQ(ReadBytes(m_file), GameFile(velkaro::BuildReplacement(GameEdition::Edition2,
                                                                   ResolutionPreset::Res1920x1080)));

  // The file holds no signature any more: the second run finds nothing.
  EXPECT_EQ(m_control->Go(Steps()), GoOutcome::Started);
  m_control->Join();
  expected = {"go off", "cancel off", "worker starts"};
  const Events second = WholeRun("Not Patched!");
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(m_view.TakeEvents(), expected);
  EXPECT_EQ(m_threadStarts, 2);
  EXPECT_EQ(m_beeps, 0);
}

// Each Go! that starts no run, row by row: what the dialog is asked and what
// the view sees.
struct NoRunCase {
  const char* name;
  bool goEnabled;
  bool chooseFile;  // the chooser answers with the game's file, else `emptyPath` or nothing
  bool emptyPath;
  RunSelection selection;
  bool failStart;
  GoOutcome outcome;
  int beeps;
  int chooserCalls;
  int saves;
  int threadStarts;
  Events events;
};

void PrintTo(const NoRunCase& c, std::ostream* os) { *os << c.name; }

class NoRunTest : public RunControlTest, public testing::WithParamInterface<NoRunCase> {};

TEST_P(NoRunTest, LeavesTheDialogAsItWas) {
  const NoRunCase& c = GetParam();
  m_goEnabled = c.goEnabled;
  if (c.chooseFile) m_chosen = m_file;
  if (c.emptyPath) m_chosen = std::filesystem::path();
  m_selection = c.selection;
  m_failStart = c.failStart;
  const Bytes before = ReadBytes(m_file);

  EXPECT_EQ(m_control->Go(Steps()), c.outcome);
  EXPECT_FALSE(m_control->Running());
  EXPECT_EQ(m_beeps, c.beeps);
  EXPECT_EQ(m_chooserCalls, c.chooserCalls);
  EXPECT_EQ(m_saves, c.saves);
  EXPECT_EQ(m_threadStarts, c.threadStarts);
  EXPECT_EQ(m_view.TakeEvents(), c.events);
  EXPECT_EQ(ReadBytes(m_file), before);

  // Nothing stays behind that would refuse a later Go!.
  m_goEnabled = true;
  m_chosen = m_file;
  m_selection = {1, 2};
  m_failStart = false;
  EXPECT_EQ(m_control->Go(Steps()), GoOutcome::Started);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoRunTest,
    testing::Values(
        NoRunCase{"GoDisabled", false, true, false, {1, 2}, false, GoOutcome::Refused, 1, 0, 0, 0, {}},
        NoRunCase{"ChooserCancelled", true, false, false, {1, 2}, false, GoOutcome::Cancelled, 0, 1, 0, 0, {}},
        NoRunCase{"EmptyPathChosen", true, false, true, {1, 2}, false, GoOutcome::Cancelled, 0, 1, 0, 0, {}},
        NoRunCase{"NoEditionChecked", true, true, false, {-1, 2}, false, GoOutcome::NothingToRun, 0, 1, 1, 0, {}},
        NoRunCase{"NoSizeChecked", true, true, false, {1, 3}, false, GoOutcome::NothingToRun, 0, 1, 1, 0, {}},
        NoRunCase{"WorkerCannotStart",
                  true,
                  true,
                  false,
                  {1, 2},
                  true,
                  GoOutcome::StartFailed,
                  0,
                  1,
                  1,
                  1,
                  {"go off", "cancel off", "worker starts", "go on", "cancel on"}}),
    [](const testing::TestParamInfo<NoRunCase>& info) { return std::string(info.param.name); });

// A Go! while a run is going, even with Go! enabled again, or while an
// earlier Go!'s chooser is open, is refused with a beep: no second chooser,
// no second worker, and the one run ends as usual.
enum class SecondGo { DuringTheRun, WhileChoosing };

const char* Name(SecondGo when) { return when == SecondGo::DuringTheRun ? "DuringTheRun" : "WhileChoosing"; }
void PrintTo(SecondGo when, std::ostream* os) { *os << Name(when); }

class SecondGoTest : public RunControlTest, public testing::WithParamInterface<SecondGo> {};

TEST_P(SecondGoTest, IsRefused) {
  m_chosen = m_file;
  m_view.Hold();
  GoOutcome second = GoOutcome::Started;
  if (GetParam() == SecondGo::WhileChoosing) {
    m_whileChoosing = [&] {
      m_whileChoosing = nullptr;
      second = m_control->Go(Steps());
    };
  }
  EXPECT_EQ(m_control->Go(Steps()), GoOutcome::Started);
  ASSERT_TRUE(m_view.WaitHeld());
  if (GetParam() == SecondGo::DuringTheRun) second = m_control->Go(Steps());
  EXPECT_EQ(second, GoOutcome::Refused);
  EXPECT_EQ(m_beeps, 1);
  EXPECT_EQ(m_chooserCalls, 1);
  EXPECT_EQ(m_threadStarts, 1);

  m_view.Release();
  m_control->Join();
  Events expected{"go off", "cancel off", "worker starts"};
  const Events run = WholeRun("Patched Successfully!");
  expected.insert(expected.end(), run.begin(), run.end());
  EXPECT_EQ(m_view.TakeEvents(), expected);
}

INSTANTIATE_TEST_SUITE_P(When, SecondGoTest, testing::Values(SecondGo::DuringTheRun, SecondGo::WhileChoosing),
                         [](const testing::TestParamInfo<SecondGo>& info) { return std::string(Name(info.param)); });

// A run that throws, from where the row says, never takes the process down:
// the worker ends the run as a failed run does, with one result box (the
// run's own if it got that far, else "Not Patched!" unless the file was
// already written) and Cancel back on; the end handler comes last, and the
// next Go! runs again.
struct ThrowCase {
  const char* name;
  const char* call;  // the view call that throws, as RecordingView names it
  void (*raise)();
  int times;              // how often it throws; negative: every time
  bool endHandlerThrows;  // the end handler throws too
  bool written;           // the file ends up patched
  Events events;          // after Go!'s "go off", "cancel off", "worker starts"
};

void PrintTo(const ThrowCase& c, std::ostream* os) { *os << c.name; }

void OutOfMemory() { throw std::bad_alloc(); }
void LogicFault() { throw std::logic_error("view failed"); }
void NotAnException() { throw 42; }

class ThrowingRunTest : public RunControlTest, public testing::WithParamInterface<ThrowCase> {};

TEST_P(ThrowingRunTest, EndsAsAFailedRun) {
  const ThrowCase& c = GetParam();
  m_chosen = m_file;
  m_endHandlerThrows = c.endHandlerThrows;
  m_view.FailAt(c.call, c.raise, c.times);
  const Bytes before = ReadBytes(m_file);

  ASSERT_EQ(m_control->Go(Steps()), GoOutcome::Started);
  ASSERT_TRUE(WaitRunEnded());
  m_control->Join();

  Events expected{"go off", "cancel off", "worker starts"};
  expected.insert(expected.end(), c.events.begin(), c.events.end());
  EXPECT_EQ(m_view.TakeEvents(), expected);
  EXPECT_TRUE(m_endedOnWorker);
  EXPECT_EQ(
      ReadBytes(m_file),
      c.written ? GameFile(velkaro::BuildReplacement(GameEdition::Edition2, ResolutionPreset::Res1920x1080)) : before);

  // Nothing is left that refuses or breaks the next run.
  m_view.FailAt({}, nullptr, 0);
  m_endHandlerThrows = false;
  EXPECT_EQ(m_control->Go(Steps()), GoOutcome::Started);
  m_control->Join();
  const Events next = m_view.TakeEvents();
  ASSERT_FALSE(next.empty());
  EXPECT_EQ(next.back(), "run ended");
  EXPECT_EQ(m_beeps, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThrowingRunTest,
    testing::Values(
        ThrowCase{"OutOfMemoryAtTheStart",
                  "range 0 255",
                  OutOfMemory,
                  1,
                  false,
                  false,
                  {"Not Patched!", "cancel on", "run ended"}},
        ThrowCase{"OutOfMemoryBeforeTheFileIsOpened",
                  "pos 0",
                  OutOfMemory,
                  1,
                  false,
                  false,
                  {"range 0 255", "Not Patched!", "cancel on", "run ended"}},
        ThrowCase{"OutOfMemoryAfterTheFileIsWritten",
                  "pos 255",
                  OutOfMemory,
                  1,
                  false,
                  true,
                  {"range 0 255", "go off", "cancel off", "Patched Successfully!", "cancel on", "run ended"}},
        ThrowCase{"ResultBoxFailsOnce",
                  "Patched Successfully!",
                  OutOfMemory,
                  1,
                  false,
                  true,
                  {"range 0 255", "go off", "cancel off", "Patched Successfully!", "cancel on", "run ended"}},
        ThrowCase{"ResultBoxNeverShows",
                  "Patched Successfully!",
                  OutOfMemory,
                  -1,
                  false,
                  true,
                  {"range 0 255", "go off", "cancel off", "cancel on", "run ended"}},
        ThrowCase{"CancelFailsOnceAfterTheResult",
                  "cancel on",
                  OutOfMemory,
                  1,
                  false,
                  true,
                  {"range 0 255", "go off", "cancel off", "Patched Successfully!", "cancel on", "run ended"}},
        ThrowCase{"StandardExceptionAtTheStart",
                  "range 0 255",
                  LogicFault,
                  1,
                  false,
                  false,
                  {"Not Patched!", "cancel on", "run ended"}},
        ThrowCase{"NonStandardExceptionAtTheStart",
                  "range 0 255",
                  NotAnException,
                  1,
                  false,
                  false,
                  {"Not Patched!", "cancel on", "run ended"}},
        ThrowCase{"EndHandlerThrowsToo",
                  "range 0 255",
                  OutOfMemory,
                  1,
                  true,
                  false,
                  {"Not Patched!", "cancel on", "run ended"}}),
    [](const testing::TestParamInfo<ThrowCase>& info) { return std::string(info.param.name); });

// Destroying the control while its run is held waits for the run, which
// finishes with its end handler.
TEST_F(RunControlTest, DestructionWaitsForTheRun) {
  m_chosen = m_file;
  m_view.Hold();
  ASSERT_EQ(m_control->Go(Steps()), GoOutcome::Started);
  ASSERT_TRUE(m_view.WaitHeld());
  std::thread releaser([this] {
    std::this_thread::sleep_for(100ms);
    m_view.Release();
  });
  m_control.reset();
  releaser.join();
  const Events events = m_view.TakeEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "run ended");
  EXPECT_EQ(ReadBytes(m_file), GameFile(velkaro::BuildReplacement(GameEdition::Edition2,
                                                                   ResolutionPreset::Res1920x1080)));
}

}  // namespace
