// Removes a backup's temporary copy, and a scratch folder with its files,
// when the tool is stopped while it has them: by Ctrl+C, Ctrl+Break or
// closing the console on Windows, by SIGINT, SIGTERM or SIGHUP elsewhere.
// The stop then takes its usual course. One source per platform:
// stop_cleanup_posix.cpp, stop_cleanup_win32.cpp.
#pragma once

#include <filesystem>

#include <vector>

#include "patch/backup.h"
#include "system/scratch_folder.h"

namespace velkaro::cli {

// One instance, made by a command before any run and kept until its end; a
// stop signal that is ignored when it is made stays ignored. Began and Ended
// come from the thread that runs the backup or makes the folder; they never
// fail. A temporary whose name is too long for the handler's buffer is left
// to the next run's clean-up; so is a scratch folder with more files than the
// handler keeps names for, or a longer name. On POSIX the handler removes the
// names itself; on Windows, where the files may be open without sharing
// deletion, it has Stopping() answer true and waits (a few seconds at most)
// for the scratch folder to be removed by the thread that made it.
class StopCleanup final : public TemporaryWatch {
 public:
  StopCleanup() noexcept;
  ~StopCleanup() override;
  StopCleanup(const StopCleanup&) = delete;
  StopCleanup& operator=(const StopCleanup&) = delete;

  void Began(const std::filesystem::path& path) noexcept override;
  void Ended() noexcept override;

  // The watch to give discovery for its scratch folders.
  ScratchWatch& Folders() noexcept { return folders_; }

 private:
  class FolderWatch final : public ScratchWatch {
   public:
    void Began(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& files) noexcept override;
    void Ended() noexcept override;
    bool Stopping() const noexcept override;
  };
  FolderWatch folders_;
};

}  // namespace velkaro::cli
