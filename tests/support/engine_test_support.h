// What the engine's tests share: byte strings, a resize request,
// an outcome's values for a failure message, and a gate that holds a run where
// a test wants it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "patch/edit.h"
#include "patch/resize.h"
#include "model/patch_table.h"
#include "support/temp_dir.h"

namespace velkaro::testing {

// A request to resize to `target`, of `edition` where one is given.
inline ResizeRequest ResizeTo(DisplaySize target, std::optional<GameEdition> edition = std::nullopt) {
  ResizeRequest request;
  request.target = target;
  request.edition = edition;
  return request;
}

// A run's outcome as the engine reports it, for a failing check's message.
inline std::string Explain(const PatchOutcome& outcome) {
  return "status " + std::to_string(static_cast<int>(outcome.status)) + ", error " + outcome.error.category().name() +
         ":" + std::to_string(outcome.error.value()) + " (" + ErrorText(outcome.error) + "), offset " +
         std::to_string(outcome.offset) + ", file " + PathText(outcome.file);
}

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
  // patched, and the file holding what the
  // outcome says it holds, at its length.
  PatchOutcome ExpectFailedRun(const TempDir& dir, FileOps& ops) const {
    const auto file = dir.Write("game.exe", data);
    const PatchOutcome outcome = PatchFile(file, kEdition, kPreset, nullptr, PatchOptions{&ops, 16});
    EXPECT_NE(outcome.status, PatchStatus::Patched);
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
