// Listing folders: the calls a search makes on folders, behind one seam
// (FolderOps), with one implementation per platform (folder_ops_posix.cpp,
// folder_ops_win32.cpp). Failures are std::error_code values holding the
// platform's own code (system/error.h); nothing throws. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <system_error>

#include "system/file_io.h"

namespace velkaro {

enum class EntryKind {
  File,    // a regular file, or a link to one
  Folder,  // a folder, or a link to one
  Other,   // anything else, a dangling link included
};

struct EntryInfo {
  FileIdentity identity;
  EntryKind kind = EntryKind::Other;
  std::uint64_t size = 0;
};

// The calls the search makes on folders. Each default is the system's;
// failures are the platform's codes. Tests derive from it to make a folder
// unreadable.
class FolderOps {
 public:
  virtual ~FolderOps() = default;
  // Calls `each` with the name and kind of every entry of `folder` but . and
  // ..; an error if the folder cannot be listed (entries handed out before a
  // failure stand), not_enough_memory if `each` ran out of memory.
  virtual std::error_code List(
      const std::filesystem::path& folder,
      const std::function<void(const std::filesystem::path& name, EntryKind kind)>& each) noexcept;
  // Which folder or file `path` is, through links, its kind and size.
  virtual std::error_code Identify(const std::filesystem::path& path, EntryInfo& info) noexcept;
  // `path` as the file system names it, in `spelled`: on Windows each name in
  // the case it is stored in (FindFirstFileExW per name), the drive's letter
  // in capitals and one preferred separator between names; elsewhere, where
  // names are bytes, `path` itself. An error if a name cannot be found.
  virtual std::error_code Spelling(const std::filesystem::path& path, std::filesystem::path& spelled) noexcept;
};

FolderOps& SystemFolderOps() noexcept;

}  // namespace velkaro
