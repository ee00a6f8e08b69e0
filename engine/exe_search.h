// Searching folders for executables that hold either edition's code: files
// named *.exe (any case) at most kMaxSearchDepth folders below a root and at
// most kMaxSearchedFileSize long, each read through Recognize. Links to
// folders are followed; a folder already searched (by device and inode, or
// volume and file index) is not searched again, which also ends link loops.
//
// Results are handed out as they are found; nothing is collected but the
// identities of the folders searched. Nothing throws: a folder or file that
// cannot be read is a note. One ExeSearch is used by one thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <utility>

#include "engine/file_io.h"
#include "engine/patch_run.h"
#include "engine/recognition.h"

namespace velkaro {

inline constexpr int kMaxSearchDepth = 3;
inline constexpr std::uint64_t kMaxSearchedFileSize = std::uint64_t{64} << 20;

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

enum class SearchNoteKind {
  MissingRoot,       // a root to search does not exist, or is neither a folder nor a file
  FolderUnreadable,  // a folder could not be listed (`error`)
  FileUnreadable,    // an executable could not be read (`recognition` says why)
  TooLarge,          // an executable over kMaxSearchedFileSize; not read
  SeenBefore,        // a folder reached again (a link loop, or two names for one folder); not searched again
};

struct SearchNote {
  SearchNoteKind kind = SearchNoteKind::FolderUnreadable;
  std::filesystem::path path;
  int error = 0;
  std::uint64_t size = 0;   // for TooLarge
  Recognition recognition;  // for FileUnreadable
};

struct SearchSink {
  std::function<void(const Recognition&)> found;  // an exe holding either edition's code
  std::function<void(const SearchNote&)> note;
  std::function<void(const std::filesystem::path& folder)> entering;  // for a progress line; may be empty
};

class ExeSearch {
 public:
  explicit ExeSearch(FolderOps& folders = SystemFolderOps(), const PatchOptions& options = {})
      : folders_(folders), options_(options) {}

  // Searches `root` and the folders below it, skipping those that an earlier
  // call already searched. A `root` that is a file is read whatever its name.
  void Search(const std::filesystem::path& root, const SearchSink& sink);

 private:
  void Folder(const std::filesystem::path& folder, int depth, const SearchSink& sink);
  void Exe(const std::filesystem::path& file, const SearchSink& sink);
  bool FirstVisit(const std::filesystem::path& folder, const SearchSink& sink);

  FolderOps& folders_;
  PatchOptions options_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> searched_;
};

// Whether `name` ends in ".exe", in any case.
bool IsExeName(const std::filesystem::path& name);

}  // namespace velkaro
