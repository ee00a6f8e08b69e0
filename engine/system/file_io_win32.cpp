#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <string_view>
#include <utility>

#include "system/file_io.h"

namespace velkaro {

NativeFile FileOps::Create(const wchar_t* path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                           std::uint32_t flags) noexcept {
  return ::CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
}

std::uint32_t FileOps::Type(NativeFile file) noexcept { return ::GetFileType(file); }

bool FileOps::Information(NativeFile file, FileInformation* info) noexcept {
  BY_HANDLE_FILE_INFORMATION data{};
  if (!::GetFileInformationByHandle(file, &data)) return false;
  info->attributes = data.dwFileAttributes;
  info->volume = data.dwVolumeSerialNumber;
  info->index = (std::uint64_t{data.nFileIndexHigh} << 32) | data.nFileIndexLow;
  info->size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  return true;
}

std::uint32_t FileOps::Attributes(const wchar_t* path) noexcept { return ::GetFileAttributesW(path); }

bool FileOps::Read(NativeFile file, void* buf, std::uint32_t count, std::uint32_t* done) noexcept {
  DWORD n = 0;
  const bool ok = ::ReadFile(file, buf, count, &n, nullptr) != FALSE;
  *done = n;
  return ok;
}

bool FileOps::Seek(NativeFile file, std::int64_t offset, std::uint32_t method, std::int64_t* position) noexcept {
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  LARGE_INTEGER now{};
  if (!::SetFilePointerEx(file, distance, &now, method)) return false;
  if (position != nullptr) *position = now.QuadPart;
  return true;
}

bool FileOps::Write(NativeFile file, const void* buf, std::uint32_t count, std::uint32_t* done) noexcept {
  DWORD n = 0;
  const bool ok = ::WriteFile(file, buf, count, &n, nullptr) != FALSE;
  *done = n;
  return ok;
}

bool FileOps::Flush(NativeFile file) noexcept { return ::FlushFileBuffers(file) != FALSE; }
bool FileOps::Close(NativeFile file) noexcept { return ::CloseHandle(file) != FALSE; }

bool FileOps::MoveNoReplace(const wchar_t* from, const wchar_t* to) noexcept {
  return ::MoveFileExW(from, to, MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool FileOps::Remove(const wchar_t* path) noexcept { return ::DeleteFileW(path) != FALSE; }

FileOps& SystemFileOps() noexcept {
  static FileOps ops;
  return ops;
}

std::wstring SystemPath(const std::filesystem::path& path) {
  const std::wstring& given = path.native();
  if (given.rfind(L"\\\\?\\", 0) == 0 || given.rfind(L"\\\\.\\", 0) == 0) return given;
  const DWORD needed = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return given;
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(given.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return given;
  full.resize(length);
  // A device name (NUL, CON, COM1) resolves to \\.\NAME: the system's own.
  if (full.rfind(L"\\\\.\\", 0) == 0 || full.rfind(L"\\\\?\\", 0) == 0) return full;
  // The long-path form lifts the classic limit of 260 characters.
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::filesystem::path OpenedName(const std::filesystem::path& path) {
  const std::wstring& given = path.native();
  if (given.rfind(L"\\\\?\\", 0) == 0 || given.rfind(L"\\\\.\\", 0) == 0 || !path.has_filename()) return path;
  // The name SystemPath gives the system, as the system itself resolves it.
  const std::filesystem::path name = std::filesystem::path(SystemPath(path)).filename();
  if (name.empty() || name == path.filename()) return path;
  std::filesystem::path opened = path;
  opened.replace_filename(name);
  return opened;
}

namespace {

constexpr std::uint32_t kMaxIo = std::uint32_t{1} << 30;

// Not sent to a named pipe's server for impersonation, whatever the name names.
constexpr std::uint32_t kOpenFlags = FILE_ATTRIBUTE_NORMAL | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

bool IsInvalid(NativeFile file) noexcept { return file == nullptr || file == INVALID_HANDLE_VALUE; }

// GetFileType answers FILE_TYPE_UNKNOWN both for a failure and for a type it
// does not know; only the last error tells them apart.
constexpr std::uint32_t kTypeFailed = 0xFFFFFFFF;

std::uint32_t TypeOf(FileOps& ops, NativeFile file) noexcept {
  ::SetLastError(NO_ERROR);
  const std::uint32_t type = ops.Type(file);
  return type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR ? kTypeFailed : type;
}

// A name in the device namespace with no folder in it (\\.\C:,
// \\?\Volume{...}, \\.\PhysicalDrive0) is a volume or a disk: its handle
// passes for a disk file, but its bytes are no file's.
bool NamesAVolumeOrDisk(const std::wstring& name) noexcept {
  if (name.rfind(L"\\\\.\\", 0) != 0 && name.rfind(L"\\\\?\\", 0) != 0) return false;
  const std::wstring_view rest = std::wstring_view(name).substr(4);
  return !rest.empty() && rest.find_first_of(L"\\/") == std::wstring_view::npos;
}

}  // namespace

bool File::IsOpen() const noexcept { return !IsInvalid(handle_); }

IoResult File::ReadSome(void* buf, std::size_t count) noexcept {
  std::uint32_t done = 0;
  const auto ask = static_cast<std::uint32_t>(count < kMaxIo ? count : kMaxIo);
  if (!ops_->Read(handle_, buf, ask, &done)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_HANDLE_EOF) return {};
    return {0, Win32Error(error)};
  }
  return {done, {}};
}

IoResult File::WriteSome(const void* buf, std::size_t count) noexcept {
  std::uint32_t done = 0;
  const auto ask = static_cast<std::uint32_t>(count < kMaxIo ? count : kMaxIo);
  if (!ops_->Write(handle_, buf, ask, &done)) return {0, LastSystemError()};
  return {done, {}};
}

std::error_code File::Seek(std::uint64_t offset) noexcept {
  if (ops_->Seek(handle_, static_cast<std::int64_t>(offset), FILE_BEGIN, nullptr)) return {};
  return LastSystemError();
}

std::error_code File::Sync() noexcept { return ops_->Flush(handle_) ? std::error_code() : LastSystemError(); }

std::error_code File::Identity(FileIdentity& identity) noexcept {
  FileInformation info;
  if (!ops_->Information(handle_, &info)) return LastSystemError();
  identity = {info.volume, info.index};
  return {};
}

std::error_code File::Length(std::uint64_t& length) noexcept {
  FileInformation info;
  if (!ops_->Information(handle_, &info)) return LastSystemError();
  length = info.size;
  return {};
}

std::error_code File::Close() noexcept {
  if (IsInvalid(handle_)) return {};
  NativeFile handle = std::exchange(handle_, nullptr);
  return ops_->Close(handle) ? std::error_code() : LastSystemError();
}

OpenedFile OpenRegularFile(const std::filesystem::path& path, Access access, FileOps& ops, File& handle) noexcept {
  OpenedFile result;
  try {
    const std::wstring name = SystemPath(path);
    if (NamesAVolumeOrDisk(name)) {
      result.status = OpenStatus::NotRegularFile;
      return result;
    }
    // The sharing mode is the lock: a writer holds the file alone, so neither
    // another run nor the running game can have it open; a reader lets other
    // readers in but no writer.
    const bool write = access == Access::ReadWrite;
    const NativeFile file = ops.Create(name.c_str(), write ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                                       write ? 0 : FILE_SHARE_READ, OPEN_EXISTING, kOpenFlags);
    if (IsInvalid(file)) {
      const DWORD error = ::GetLastError();
      result.error = Win32Error(error);
      result.status = OpenStatus::CannotOpen;
      if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) result.status = OpenStatus::Locked;
      if (error == ERROR_ACCESS_DENIED) {
        // A folder cannot be opened as a file and reports only "access denied";
        // so does a file marked read-only when asked for writing, whatever the rights.
        const std::uint32_t attributes = ops.Attributes(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          result.status = OpenStatus::NotRegularFile;
          result.error = std::make_error_code(std::errc::is_a_directory);
        } else if (write && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
          result.readOnly = true;
        }
      }
      return result;
    }
    handle = File(ops, file);
  } catch (...) {  // the path's conversion could not allocate
    result.error = OutOfMemory();
    return result;
  }
  const std::uint32_t type = TypeOf(ops, handle.Handle());
  if (type == kTypeFailed) {
    result.error = LastSystemError();
    result.status = OpenStatus::StatFailed;
    return result;
  }
  if (type != FILE_TYPE_DISK) {
    result.status = OpenStatus::NotRegularFile;
    return result;
  }
  FileInformation info;
  if (!ops.Information(handle.Handle(), &info)) {
    result.error = LastSystemError();
    result.status = OpenStatus::StatFailed;
    return result;
  }
  if ((info.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    result.status = OpenStatus::NotRegularFile;
    return result;
  }
  result.length = info.size;
  result.status = OpenStatus::Opened;
  return result;
}

Probe OpenIfRegular(const std::filesystem::path& path, FileOps& ops, File& handle) noexcept {
  try {
    const std::wstring name = SystemPath(path);
    // First only the attributes, which no sharing mode refuses: a second name
    // of a file that a run holds alone can still be recognised as that file.
    // The reparse point itself, never what a link points to; folders too.
    const NativeFile looked =
        ops.Create(name.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                   OPEN_EXISTING, kOpenFlags | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
    if (IsInvalid(looked)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {ProbeStatus::Missing};
      return {ProbeStatus::Failed, Win32Error(error)};
    }
    const File probe(ops, looked);
    FileInformation info;
    if (!ops.Information(looked, &info)) return {ProbeStatus::Failed, LastSystemError()};
    if ((info.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return {ProbeStatus::Link};
    if ((info.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {ProbeStatus::Other};
    const std::uint32_t type = TypeOf(ops, looked);
    if (type == kTypeFailed) return {ProbeStatus::Failed, LastSystemError()};
    if (type != FILE_TYPE_DISK) return {ProbeStatus::Other};
    const FileIdentity identity{info.volume, info.index};

    const NativeFile opened = ops.Create(name.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                                         kOpenFlags | FILE_FLAG_OPEN_REPARSE_POINT);
    if (IsInvalid(opened)) return {ProbeStatus::Failed, LastSystemError(), identity};
    File file(ops, opened);
    // The name may have changed hands between the two opens.
    FileInformation now;
    if (!ops.Information(opened, &now)) return {ProbeStatus::Failed, LastSystemError(), identity};
    if ((now.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return {ProbeStatus::Link};
    if (FileIdentity{now.volume, now.index} != identity)
      return {ProbeStatus::Failed, std::make_error_code(std::errc::resource_unavailable_try_again)};
    handle = std::move(file);
    return {ProbeStatus::Regular, {}, identity};
  } catch (...) {
    return {ProbeStatus::Failed, OutOfMemory()};
  }
}

std::error_code OpenSharedFile(const std::filesystem::path& path, FileOps& ops, File& handle) noexcept {
  try {
    // Shared for writing and deleting: the client goes on writing its file while it is read.
    const NativeFile opened = ops.Create(SystemPath(path).c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL);
    if (IsInvalid(opened)) return LastSystemError();
    File file(ops, opened);
    if (ops.Type(opened) != FILE_TYPE_DISK) return Errc::NotRegularFile;
    FileInformation info;
    if (!ops.Information(opened, &info)) return LastSystemError();
    if ((info.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Errc::NotRegularFile;
    handle = std::move(file);
    return {};
  } catch (...) {  // the path's conversion could not allocate
    return OutOfMemory();
  }
}

std::error_code CreateNewFile(const std::filesystem::path& path, const File& /*like*/, FileOps& ops,
                              File& handle) noexcept {
  // The new file takes its folder's permissions, as any file made there would.
  try {
    const std::wstring name = SystemPath(path);
    // Shared for deleting only: held against RemoveUnheldFile, yet removable
    // by name (by a console's stop handler) while it is written.
    const NativeFile file = ops.Create(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, CREATE_NEW,
                                       kOpenFlags | FILE_FLAG_OPEN_REPARSE_POINT);
    if (IsInvalid(file)) return LastSystemError();
    handle = File(ops, file);
    return {};
  } catch (...) {
    return OutOfMemory();
  }
}

std::error_code MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                              FileOps& ops) noexcept {
  try {
    const std::wstring source = SystemPath(from);
    const std::wstring target = SystemPath(to);
    return ops.MoveNoReplace(source.c_str(), target.c_str()) ? std::error_code() : LastSystemError();
  } catch (...) {
    return OutOfMemory();
  }
}

std::error_code RemoveFile(const std::filesystem::path& path, FileOps& ops) noexcept {
  try {
    const std::wstring name = SystemPath(path);
    return ops.Remove(name.c_str()) ? std::error_code() : LastSystemError();
  } catch (...) {
    return OutOfMemory();
  }
}

std::error_code RemoveUnheldFile(const std::filesystem::path& path, FileOps& ops) noexcept {
  try {
    const std::wstring name = SystemPath(path);
    // Shared with nobody: any other open handle refuses this open.
    const NativeFile file = ops.Create(name.c_str(), GENERIC_READ, 0, OPEN_EXISTING,
                                       kOpenFlags | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
    if (IsInvalid(file)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
      if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return Errc::Held;
      return Win32Error(error);
    }
    File held(ops, file);
    FileInformation info;
    if (!ops.Information(file, &info)) return LastSystemError();
    if ((info.attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) return Errc::NotRegularFile;
    const std::uint32_t type = TypeOf(ops, file);
    if (type == kTypeFailed) return LastSystemError();
    if (type != FILE_TYPE_DISK) return Errc::NotRegularFile;
    held.Close();
    if (ops.Remove(name.c_str())) return {};
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return {};
    if (error == ERROR_SHARING_VIOLATION) return Errc::Held;
    return Win32Error(error);
  } catch (...) {
    return OutOfMemory();
  }
}

void SyncFolderOf(const std::filesystem::path& /*path*/, FileOps& /*ops*/) noexcept {
  // MoveNoReplace writes through: the rename is on disk when it returns.
}

}  // namespace velkaro
