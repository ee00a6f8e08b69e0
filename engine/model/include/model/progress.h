// Progress arithmetic: where a bar stands after so many bytes of so many, and
// the meter that forwards each new position once. Any thread; a meter is used
// by one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace velkaro {

// The progress bar's position, 0 to 255, after `done` of `total` bytes:
// done/total in double precision, times 255, rounded to float, truncated.
// 0 when total is 0; `done` beyond `total` counts as `total`.
int ProgressPosition(std::uint64_t done, std::uint64_t total) noexcept;

// Forwards progress positions to a sink, each distinct value once: the
// positions sent never decrease, Start() sends 0 and Finish() ends on 255.
// Between those, an update that comes sooner than `minInterval` after the
// last one sent is dropped: a bar needs no more than one position a frame,
// and each may cost the sender a wait on a front end.
class ProgressMeter {
 public:
  using Sink = std::function<void(int position)>;
  explicit ProgressMeter(Sink sink, std::chrono::steady_clock::duration minInterval = {})
      : sink_(std::move(sink)), minInterval_(minInterval) {}
  void Start();
  void Update(std::uint64_t done, std::uint64_t total);
  void Finish();

 private:
  void Send(int position);
  Sink sink_;
  std::chrono::steady_clock::duration minInterval_;
  std::chrono::steady_clock::time_point lastSent_{};
  int last_ = -1;
};

}  // namespace velkaro
