// Searching folders for executables that hold either edition's code: files
// named *.exe (any case) at most kMaxSearchDepth folders below a root and at
// most kMaxSearchedFileSize long, each read through Recognize. Links to
// folders are followed. A folder (by device and inode, or volume and file
// index) counts as searched to the depth it was searched: reached again with
// no more depth left it is not searched again, which also ends link loops;
// reached with more, what lies deeper is searched. Each file is read once,
// whichever root or name reaches it.
//
// Results are handed out as they are found; nothing is collected but the
// identities of the folders searched and of the files read. Nothing throws:
// a folder or file that cannot be read is a note. One ExeSearch is used by
// one thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "system/folder_ops.h"
#include "patch/edit.h"
#include "patch/recognition.h"

namespace velkaro {

inline constexpr int kMaxSearchDepth = 3;
inline constexpr std::uint64_t kMaxSearchedFileSize = std::uint64_t{64} << 20;


enum class SearchNoteKind {
  MissingRoot,       // a root to search does not exist, or is neither a folder nor a file
  FolderUnreadable,  // a folder could not be listed (`error`)
  FileUnreadable,    // an executable could not be read (`recognition` says why)
  TooLarge,          // an executable over kMaxSearchedFileSize; not read
  SeenBefore,        // a folder reached again, already searched as deep (a link loop, or two names for one folder)
};

struct SearchNote {
  SearchNoteKind kind = SearchNoteKind::FolderUnreadable;
  std::filesystem::path path;
  std::error_code error{};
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

  // Searches `root` and the folders below it, skipping what an earlier call
  // already searched as deep and the files it read. A `root` that is a file
  // is read whatever its name.
  void Search(const std::filesystem::path& root, const SearchSink& sink);

 private:
  using Identity = std::pair<std::uint64_t, std::uint64_t>;

  // `depth`: how many folder levels below `folder` are still searched.
  void Folder(const std::filesystem::path& folder, int depth, const SearchSink& sink);
  void Exe(const std::filesystem::path& file, const SearchSink& sink);
  bool Deeper(const std::filesystem::path& folder, int depth, const SearchSink& sink);

  FolderOps& folders_;
  PatchOptions options_;
  std::map<Identity, int> searched_;  // each folder searched, with the depth searched below it
  std::set<Identity> read_;           // each file read
};

// Whether `name` ends in ".exe", in any case.
bool IsExeName(const std::filesystem::path& name);

}  // namespace velkaro
