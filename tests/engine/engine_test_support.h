// What the engine's tests share: a view that records its calls, byte strings,
// and a gate that holds a run where a test wants it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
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
