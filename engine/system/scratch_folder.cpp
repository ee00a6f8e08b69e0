#include "system/scratch_folder.h"

#include <random>
#include <string>
#include <utility>

namespace velkaro {

ScratchFolder::~ScratchFolder() { Clear(); }

ScratchFolder::ScratchFolder(ScratchFolder&& other) noexcept
    : folder_(std::move(other.folder_)), files_(std::move(other.files_)), watch_(std::exchange(other.watch_, nullptr)) {
  other.folder_.clear();
}

ScratchFolder& ScratchFolder::operator=(ScratchFolder&& other) noexcept {
  if (this != &other) {
    Clear();
    folder_ = std::move(other.folder_);
    files_ = std::move(other.files_);
    watch_ = std::exchange(other.watch_, nullptr);
    other.folder_.clear();
  }
  return *this;
}

void ScratchFolder::Clear() noexcept {
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  // Told even when Make failed after telling it: it may have armed for nothing.
  if (watch_ != nullptr) watch_->Ended();
  folder_.clear();
  files_.clear();
  watch_ = nullptr;
}

std::error_code ScratchFolder::Make(const std::filesystem::path& parent,
                                    const std::vector<std::filesystem::path>& names, ScratchWatch* watch) noexcept {
  Clear();
  try {
    std::random_device random;
    std::error_code error;
    for (int attempt = 0; attempt < 16; ++attempt) {
      if (watch != nullptr && watch->Stopping()) return std::make_error_code(std::errc::operation_canceled);
      const std::uint64_t number = (std::uint64_t{random()} << 32) | random();
      const std::filesystem::path folder = parent / ("velkaro-" + std::to_string(number));
      std::vector<std::filesystem::path> files;
      files.reserve(names.size());
      for (const std::filesystem::path& name : names) files.push_back(folder / name);
      // The names are the watch's before anything of them exists: a stop at
      // any moment from here on finds what there is to remove.
      if (watch != nullptr) watch->Began(folder, files);
      watch_ = watch;
      // A stop that came while the watch was told may have missed the names.
      if (watch != nullptr && watch->Stopping()) {
        Clear();
        return std::make_error_code(std::errc::operation_canceled);
      }
      error = MakePrivateFolder(folder);
      if (!error) {
        folder_ = folder;
        files_ = std::move(files);
        return {};
      }
      Clear();
      if (error != std::errc::file_exists) return error;
    }
    return error;
  } catch (...) {  // no random source, or no memory for the names
    Clear();
    return OutOfMemory();
  }
}

std::error_code ScratchFolder::Remove(const std::filesystem::path& name) noexcept {
  try {
    std::error_code error;
    std::filesystem::remove(folder_ / name, error);
    return error;
  } catch (...) {  // the name could not be built
    return OutOfMemory();
  }
}

}  // namespace velkaro
