// What the engine's tests share: a view that records its calls, byte strings,
// an outcome's values for a failure message, and a gate that holds a run where
// a test wants it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/patch_run.h"
#include "engine/patch_table.h"
#include "tests/engine/temp_dir.h"

namespace velkaro::testing {

// Records every view call in order, as text.
class RecordingView : public PatchRunView {
 public:
  void SetProgressRange(int lower, int upper) override {
    calls.push_back("range " + std::to_string(lower) + " " + std::to_string(upper));
  }
  void SetProgressPos(int pos) override {
    calls.push_back("pos " + std::to_string(pos));
    positions.push_back(pos);
  }
  void EnableGo(bool enable) override { calls.push_back(std::string("go ") + (enable ? "on" : "off")); }
  void EnableCancel(bool enable) override { calls.push_back(std::string("cancel ") + (enable ? "on" : "off")); }
  void ShowResultMessage(std::string_view text) override { calls.push_back("message " + std::string(text)); }

  std::vector<std::string> calls;
  std::vector<int> positions;
};

// A run's outcome as the engine reports it, for a failing check's message.
inline std::string Explain(const PatchOutcome& outcome) {
  return "status " + std::to_string(static_cast<int>(outcome.status)) + ", error " + std::to_string(outcome.error) +
         " (" + std::generic_category().message(outcome.error) + "), offset " + std::to_string(outcome.offset) +
         ", file " + PathText(outcome.file);
}

inline const std::vector<std::string> kUnpatchedCalls = {
    "range 0 255", "pos 0", "go off", "cancel off", "pos 255", "message Not Patched!", "cancel on"};

inline Bytes Signature(GameEdition edition) {
  const EditionSignature s = GetEditionPatch(edition).signature;
  return Bytes(s.begin(), s.end());
}

inline Bytes With(Bytes data, std::size_t at, const Bytes& stretch) {
  std::copy(stretch.begin(), stretch.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
  return data;
}

// The file of a fault-injection run: a stretch of Edition2 at 30 in 64 bytes,
// and the preset a run writes there.
struct FaultRunFile {
  static constexpr GameEdition kEdition = GameEdition::Edition2;
  static constexpr ResolutionPreset kPreset = ResolutionPreset::Res1366x768;
  Bytes data = With(Bytes(64, 0x33), 30, Signature(kEdition));
  Bytes patched = With(data, 30, BuildReplacement(kEdition, kPreset));

  // A run through `ops` over a copy of `data` in `dir`: never reported as
  // patched, the failure's message shown, and the file holding what the
  // outcome says it holds, at its length.
  PatchOutcome ExpectFailedRun(const TempDir& dir, FileOps& ops) const {
    const auto file = dir.Write("game.exe", data);
    RecordingView view;
    PatchOutcome outcome;
    EXPECT_FALSE(RunPatch(file, kEdition, kPreset, view, PatchOptions{&ops, 16}, &outcome));
    EXPECT_EQ(view.calls[view.calls.size() - 2], "message Not Patched!");
    const Bytes now = ReadBytes(file);
    EXPECT_EQ(now.size(), data.size());
    switch (outcome.content) {
      case FileContent::Original: EXPECT_EQ(now, data); break;
      case FileContent::Replacement: EXPECT_EQ(now, patched); break;
      case FileContent::Unknown: EXPECT_NE(now, patched); break;
    }
    return outcome;
  }
};

// Holds the first thread that reaches Pass() until Release(); later ones go
// through. A platform's FileOps calls Pass() from the step to hold a run at.
class FirstPassGate {
 public:
  void Pass() {
    if (paused_.exchange(true)) return;
    std::unique_lock lock(mutex_);
    inside_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }
  void WaitUntilInside() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return inside_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::atomic<bool> paused_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool inside_ = false;
  bool released_ = false;
};

}  // namespace velkaro::testing
