// What discovery's readers share: the Collector that each source's reader
// adds game folders, store folders and notes to. Private to discovery; a
// Collector belongs to one discovery run, on one thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "discovery/game_folders.h"
#include "system/error.h"
#include "system/text.h"

namespace velkaro {

// Collects folders, each once by identity, and the notes.
class Collector {
 public:
  using path = std::filesystem::path;

  explicit Collector(PlaceOps& ops) : ops_(ops) {}

  PlaceOps& Ops() { return ops_; }

  // Whether `folder` is an existing folder; its identity when it is.
  bool IsFolder(const path& folder, FileIdentity* identity = nullptr, std::error_code* error = nullptr) {
    EntryInfo info;
    const std::error_code failed = ops_.Identify(folder, info);
    if (error != nullptr) *error = failed;
    if (failed || info.kind != EntryKind::Folder) return false;
    if (identity != nullptr) *identity = info.identity;
    return true;
  }

  // The fault of a source that could not be reached: Missing when nothing (or
  // no folder) is there, or when no error was given; Unreadable otherwise.
  static SourceFault FaultOf(std::error_code error) {
    return !error || error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory
               ? SourceFault::Missing
               : SourceFault::Unreadable;
  }

  // `origin`: the registry key that named the folder, if any. False (with a
  // note) when the folder is not taken: not there, or a file system's root, a
  // drive or the home, which hold far more than one game. One that is taken
  // already under another name is not added again.
  bool Game(const path& folder, GameSource source, SourceKind kind, std::string origin = {}) {
    FileIdentity id;
    std::error_code error;
    if (!IsFolder(folder, &id, &error)) {
      const SourceFault fault = FaultOf(error);
      result_.notes.push_back({kind, fault, folder, error, 0, {}, std::move(origin)});
      return false;
    }
    if (Everything(folder, id)) {
      result_.notes.push_back({kind, SourceFault::TooBroad, folder, {}, 0, {}, std::move(origin)});
      return false;
    }
    if (!games_.emplace(id.device, id.file).second) return true;
    // As the file system names it: a list's "c:/games/velkaro" is printed as C:\Games\Velkaro.
    // As given where it cannot say.
    path spelled;
    if (ops_.Spelling(folder, spelled)) spelled = folder;
    result_.games.push_back({std::move(spelled), source});
    return true;
  }

  void Place(const path& folder, PlaceKind kind) {
    FileIdentity id;
    if (!IsFolder(folder, &id)) return;
    if (places_.emplace(id.device, id.file).second) result_.places.push_back({folder, kind});
  }

  // Whether the library has not been seen before under another name.
  bool FirstLibrary(const path& library) {
    FileIdentity id;
    if (!IsFolder(library, &id)) return true;
    return libraries_.emplace(id.device, id.file).second;
  }

  void Note(SourceKind source, SourceFault fault, const path& where, std::error_code error = {}, int line = 0,
            std::string detail = {}) {
    result_.notes.push_back({source, fault, where, error, line, std::move(detail), {}});
  }

  // Notes why ReadText failed for `file`.
  void NoteReadFailure(SourceKind source, const path& file, std::error_code error) {
    if (error == Errc::NotRegularFile) {
      Note(source, SourceFault::NotAFile, file);
    } else {
      Note(source, FaultOf(error), file, error);
    }
  }

  // Reads a source file; false (with a note) when it is missing, not a file or unreadable.
  bool Read(SourceKind source, const path& file, std::string& text) {
    const std::error_code error = ops_.ReadText(file, text);
    if (!error) return true;
    NoteReadFailure(source, file, error);
    return false;
  }

  // Runs `read`, the reading of one source file. Memory running out there (a
  // file of very many small entries) ends that file's reading alone, with a
  // note on `file`; what it added before stands.
  template <typename Read>
  void Guarded(SourceKind source, const path& file, const Read& read) {
    try {
      read();
    } catch (const std::bad_alloc&) {
      Note(source, SourceFault::Unreadable, file, std::make_error_code(std::errc::not_enough_memory));
    } catch (const std::length_error&) {
      Note(source, SourceFault::Unreadable, file, std::make_error_code(std::errc::not_enough_memory));
    }
  }

  Discovery Take() { return std::move(result_); }

 private:
  // Whether `folder` (identified as `id`) is a root, a drive or the home
  // ($HOME, or %USERPROFILE% on Windows), under any name.
  bool Everything(const path& folder, const FileIdentity& id) {
    if (!folder.lexically_normal().has_relative_path()) return true;
    FileIdentity root;
    if (folder.has_root_path() && IsFolder(folder.root_path(), &root) && root == id) return true;
    if (!homes_) {
      homes_.emplace();
      for (const char* name : {"HOME", "USERPROFILE"}) {
        FileIdentity home;
        if (const auto value = ops_.Variable(name); value && IsFolder(PathFromUtf8(*value), &home)) {
          homes_->push_back(home);
        }
      }
    }
    return std::find(homes_->begin(), homes_->end(), id) != homes_->end();
  }

  PlaceOps& ops_;
  Discovery result_;
  std::set<std::pair<std::uint64_t, std::uint64_t>> games_, places_, libraries_;
  std::optional<std::vector<FileIdentity>> homes_;  // once asked for
};

}  // namespace velkaro
