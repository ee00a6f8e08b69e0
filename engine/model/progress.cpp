/*
 * Turns byte counts into bar positions and passes on only those that advance the bar.
 */
#include "model/progress.h"

#include <algorithm>

namespace velkaro {

int ProgressPosition(std::uint64_t done, std::uint64_t total) noexcept {
  if (total == 0) return 0;
  done = std::min(done, total);
  // Half of the total gives 127.5, cut to 127; 255 needs done to reach total, or come within
  // rounding of it.
  const auto position = static_cast<float>(static_cast<double>(done) / static_cast<double>(total) * 255.0);
  return static_cast<std::int16_t>(position);
}

void ProgressMeter::Start() { Send(0); }

void ProgressMeter::Update(std::uint64_t done, std::uint64_t total) {
  if (minInterval_.count() > 0 && std::chrono::steady_clock::now() - lastSent_ < minInterval_) return;
  Send(ProgressPosition(done, total));
}

void ProgressMeter::Finish() { Send(255); }

void ProgressMeter::Send(int position) {
  // Since last_ begins at -1, the first 0 gets through.
  if (position <= last_) return;
  last_ = position;
  if (minInterval_.count() > 0) lastSent_ = std::chrono::steady_clock::now();
  if (sink_) sink_(position);
}

}  // namespace velkaro
