// A PatchRunView that records every call in order, as text, and the calls of a
// run that patched nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/patch_run.h"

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

}  // namespace velkaro::testing
