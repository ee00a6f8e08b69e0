// One patch run as the dialogs start it: the edition's first unpatched code
// rewritten with a preset, reported to a PatchRunView in the dialogs' words.
// Nothing here throws; the run's end is its return value and PatchOutcome.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "model/patch_table.h"
#include "patch/edit.h"

namespace velkaro {

inline constexpr std::string_view kPatchedMessage = "Patched Successfully!";
inline constexpr std::string_view kNotPatchedMessage = "Not Patched!";

// What a run needs from its front end. Every call is synchronous: it returns
// once the front end has carried it out (ShowResultMessage once the user has
// closed the message). Calls come from the run's thread, in this order:
// SetProgressRange(0, 255); SetProgressPos(0); EnableGo(false);
// EnableCancel(false); SetProgressPos with strictly increasing positions up
// to 255 (the last always 255), at most about one per
// PatchOptions::progressInterval; ShowResultMessage with kPatchedMessage or
// kNotPatchedMessage; EnableCancel(true). EnableGo(true) is never called.
// The view must outlive the run.
class PatchRunView {
 public:
  virtual ~PatchRunView() = default;
  virtual void SetProgressRange(int lower, int upper) = 0;
  virtual void SetProgressPos(int pos) = 0;
  virtual void EnableGo(bool enable) = 0;
  virtual void EnableCancel(bool enable) = 0;
  virtual void ShowResultMessage(std::string_view text) = 0;
};

// PatchFile driven through `view`; true exactly when the run ended Patched:
// written, synced, read back and closed. A run that fails only at the close
// returns false although the replacement is on disk (the outcome's `content`
// says so). The outcome, if asked for, is stored in `*outcome`.
bool RunPatch(const std::filesystem::path& fileName, GameEdition edition, ResolutionPreset preset, PatchRunView& view,
              const PatchOptions& options, PatchOutcome* outcome = nullptr);
bool RunPatch(const std::filesystem::path& fileName, GameEdition edition, ResolutionPreset preset, PatchRunView& view);

// One run as a front end starts it, copied when the user confirms it: the
// worker owns its copy, so nothing the dialog does afterwards reaches the run.
struct RunRequest {
  std::filesystem::path file;  // absolute: the current directory plays no part
  GameEdition edition = GameEdition::Edition1;
  ResolutionPreset preset = ResolutionPreset::Res1280x720;
  PatchOptions options;
};

// The request for a dialog's two radio-group values, or nullopt when either is
// outside its enumeration (a group with no button checked).
std::optional<RunRequest> MakeRunRequest(std::filesystem::path file, int edition, int preset,
                                         const PatchOptions& options);

}  // namespace velkaro
