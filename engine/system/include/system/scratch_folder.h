// A private folder for a few files whose names are fixed before any of them
// is made, removed with them when its holder goes. A ScratchWatch is told the
// names first, so that a stop of the process can remove whatever was made of
// them. Failures are std::error_code values holding the platform's own code
// (system/error.h); nothing throws. A folder is used by one thread; one
// source per platform (scratch_folder_posix.cpp, scratch_folder_win32.cpp).
#pragma once

#include <filesystem>
#include <system_error>
#include <vector>

#include "system/file_io.h"

namespace velkaro {

// Told of a scratch folder's names before any of them is made; called from
// the thread that makes the folder.
class ScratchWatch {
 public:
  virtual ~ScratchWatch() = default;
  // `folder` and the files `files` in it (full names) may be made from now on; they are the watch's until Ended().
  virtual void Began(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& files) noexcept = 0;
  // The folder and its files are gone.
  virtual void Ended() noexcept = 0;
  // Whether the process is being stopped: work in a scratch folder ends now, so that the folder can go.
  virtual bool Stopping() const noexcept { return false; }
};

class ScratchFolder {
 public:
  ScratchFolder() noexcept = default;
  ~ScratchFolder();
  ScratchFolder(ScratchFolder&& other) noexcept;
  ScratchFolder& operator=(ScratchFolder&& other) noexcept;
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // Makes a new folder of a random name inside `parent`, readable by this
  // user alone, to hold the files `names` (plain names); `watch` (may be
  // null) is told of them first. operation_canceled when the watch is stopping.
  std::error_code Make(const std::filesystem::path& parent, const std::vector<std::filesystem::path>& names,
                       ScratchWatch* watch) noexcept;
  // Creates the file `name` (one of Make's names, not there yet) for writing,
  // readable by this user alone and removable by name while it is open.
  std::error_code Create(const std::filesystem::path& name, File& handle, FileOps& ops = SystemFileOps()) noexcept;
  // Removes the file `name`; no error when it is not there.
  std::error_code Remove(const std::filesystem::path& name) noexcept;
  // The folder; empty until Make succeeds.
  const std::filesystem::path& Path() const noexcept { return folder_; }

 private:
  // Removes the files and the folder, and tells the watch.
  void Clear() noexcept;

  std::filesystem::path folder_;
  std::vector<std::filesystem::path> files_;
  ScratchWatch* watch_ = nullptr;
};

// Makes the folder `folder`, which must not exist, readable by this user alone.
std::error_code MakePrivateFolder(const std::filesystem::path& folder) noexcept;

}  // namespace velkaro
