// Listing folders: the calls a search makes on folders, behind one seam
// (FolderOps), with one implementation per platform (folder_ops_posix.cpp,
// folder_ops_win32.cpp). Failures are errno codes (translated from Win32 codes
// on Windows); nothing throws. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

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
// failures are errno codes (translated from Win32 codes on Windows). Tests
// derive from it to make a folder unreadable.
class FolderOps {
 public:
  virtual ~FolderOps() = default;
  // Calls `each` with the name and kind of every entry of `folder` but . and
  // ..; 0, or errno if the folder cannot be listed (entries handed out before
  // a failure stand).
  virtual int List(const std::filesystem::path& folder,
                   const std::function<void(const std::filesystem::path& name, EntryKind kind)>& each) noexcept;
  // Which folder or file `path` is, through links, its kind and size; 0 or errno.
  virtual int Identify(const std::filesystem::path& path, EntryInfo& info) noexcept;
};

FolderOps& SystemFolderOps() noexcept;

}  // namespace velkaro
