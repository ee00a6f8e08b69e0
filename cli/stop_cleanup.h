// Removes a backup's temporary copy when the tool is stopped while it writes
// one: by Ctrl+C, Ctrl+Break or closing the console on Windows, by SIGINT,
// SIGTERM or SIGHUP elsewhere. The stop then takes its usual course. One
// source per platform: stop_cleanup_posix.cpp, stop_cleanup_win32.cpp.
#pragma once

#include <filesystem>

#include "patch/backup.h"

namespace velkaro::cli {

// One instance, made by main before any run and kept until the end; a stop
// signal that is ignored when it is made stays ignored. Began and Ended come
// from the thread that runs the backup; they never fail. A temporary whose
// name is too long for the handler's buffer is left to the next run's clean-up.
class StopCleanup final : public TemporaryWatch {
 public:
  StopCleanup() noexcept;
  ~StopCleanup() override;
  StopCleanup(const StopCleanup&) = delete;
  StopCleanup& operator=(const StopCleanup&) = delete;

  void Began(const std::filesystem::path& path) noexcept override;
  void Ended() noexcept override;
};

}  // namespace velkaro::cli
