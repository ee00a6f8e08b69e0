#include "common/patch_run.h"

#include <utility>

namespace velkaro {

bool RunPatch(const std::filesystem::path& fileName, GameEdition edition, ResolutionPreset preset, PatchRunView& view,
              const PatchOptions& options, PatchOutcome* outcome) {
  view.SetProgressRange(0, 255);
  ProgressMeter meter([&view](int position) { view.SetProgressPos(position); }, options.progressInterval);
  meter.Start();
  view.EnableGo(false);
  view.EnableCancel(false);

  const PatchOutcome result = PatchFile(fileName, edition, preset, &meter, options);
  const bool patched = result.status == PatchStatus::Patched;
  if (outcome != nullptr) *outcome = result;

  meter.Finish();
  view.ShowResultMessage(patched ? kPatchedMessage : kNotPatchedMessage);
  view.EnableCancel(true);
  return patched;
}

bool RunPatch(const std::filesystem::path& fileName, GameEdition edition, ResolutionPreset preset, PatchRunView& view) {
  return RunPatch(fileName, edition, preset, view, PatchOptions{});
}

std::optional<RunRequest> MakeRunRequest(std::filesystem::path file, int edition, int preset,
                                         const PatchOptions& options) {
  const std::optional<GameEdition> e = ToGameEdition(edition);
  const std::optional<ResolutionPreset> p = ToResolutionPreset(preset);
  if (!e || !p) return std::nullopt;
  return RunRequest{std::move(file), *e, *p, options};
}

}  // namespace velkaro
