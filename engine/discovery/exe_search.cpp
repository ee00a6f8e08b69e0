#include "discovery/exe_search.h"

#include <string>
#include <vector>

#include "ascii_case.h"
#include "system/error.h"

namespace velkaro {
namespace {

SearchNote Note(SearchNoteKind kind, const std::filesystem::path& path, std::error_code error = {}) {
  SearchNote note;
  note.kind = kind;
  note.path = path;
  note.error = error;
  return note;
}

}  // namespace

bool IsExeName(const std::filesystem::path& name) { return NameEndsWithIgnoringCase(name, ".exe"); }

void ExeSearch::Search(const std::filesystem::path& root, const SearchSink& sink) {
  EntryInfo info;
  const std::error_code error = folders_.Identify(root, info);
  if (!error && info.kind == EntryKind::Folder) {
    Folder(root, kMaxSearchDepth, sink);
  } else if (!error && info.kind == EntryKind::File) {
    Exe(root, sink);
  } else if (!error || IsMissing(error)) {
    sink.note(Note(SearchNoteKind::MissingRoot, root, error));
  } else {
    sink.note(Note(SearchNoteKind::FolderUnreadable, root, error));
  }
}

bool ExeSearch::Deeper(const std::filesystem::path& folder, int depth, const SearchSink& sink) {
  EntryInfo info;
  if (const std::error_code error = folders_.Identify(folder, info)) {
    sink.note(Note(SearchNoteKind::FolderUnreadable, folder, error));
    return false;
  }
  const auto [at, first] = searched_.try_emplace({info.identity.device, info.identity.file}, depth);
  if (first) return true;
  if (at->second >= depth) {
    sink.note(Note(SearchNoteKind::SeenBefore, folder));
    return false;
  }
  at->second = depth;
  return true;
}

void ExeSearch::Folder(const std::filesystem::path& folder, int depth, const SearchSink& sink) {
  // Marked before its subfolders are searched, so that a link back to it ends there.
  if (!Deeper(folder, depth, sink)) return;
  if (sink.entering) sink.entering(folder);
  // Executables are read as they are listed; only the subfolders' names wait
  // for the listing to end, so one folder handle is open at a time.
  std::vector<std::filesystem::path> subfolders;
  const std::error_code error = folders_.List(folder, [&](const std::filesystem::path& name, EntryKind kind) {
    if (kind == EntryKind::Folder && depth > 0) {
      subfolders.push_back(name);
    } else if (kind == EntryKind::File && IsExeName(name)) {
      Exe(folder / name, sink);
    }
  });
  if (error) sink.note(Note(SearchNoteKind::FolderUnreadable, folder, error));
  for (const auto& name : subfolders) Folder(folder / name, depth - 1, sink);
}

void ExeSearch::Exe(const std::filesystem::path& file, const SearchSink& sink) {
  EntryInfo info;
  if (const std::error_code error = folders_.Identify(file, info)) {
    SearchNote note = Note(SearchNoteKind::FileUnreadable, file, error);
    note.recognition.status = PatchStatus::CannotOpen;
    note.recognition.file = file;
    note.recognition.error = error;
    sink.note(note);
    return;
  }
  // Another name for a file read already (a link, or a folder searched again deeper) is not read again.
  if (!read_.emplace(info.identity.device, info.identity.file).second) return;
  if (info.size > kMaxSearchedFileSize) {
    SearchNote note = Note(SearchNoteKind::TooLarge, file);
    note.size = info.size;
    sink.note(note);
    return;
  }
  Recognition seen = Recognize(file, nullptr, options_, /*digest=*/true);
  if (seen.status == PatchStatus::Found) {
    sink.found(seen);
  } else if (seen.status != PatchStatus::NotFound) {
    SearchNote note = Note(SearchNoteKind::FileUnreadable, file, seen.error);
    note.recognition = std::move(seen);
    sink.note(note);
  }
}

}  // namespace velkaro
