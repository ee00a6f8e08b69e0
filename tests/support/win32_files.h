// Win32 helpers of the engine's tests' own, independent of the layer under
// test: raw handles, long names, whole-file reads and writes, file identity.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "patch/resize.h"
#include "support/temp_dir.h"

namespace velkaro::testing {

struct HandleCloser {
  void operator()(void* handle) const noexcept {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};
using Handle = std::unique_ptr<void, HandleCloser>;

// `path` in the long-path form, so that the tests' own fixtures do not depend
// on the layer under test handling long names.
inline std::wstring LongName(const std::filesystem::path& path) {
  if (path.native().rfind(L"\\\\?\\", 0) == 0) return path.native();
  return L"\\\\?\\" + std::filesystem::absolute(path).lexically_normal().make_preferred().native();
}

inline Handle OpenRaw(const std::filesystem::path& path, DWORD access, DWORD share, DWORD disposition) {
  HANDLE h = ::CreateFileW(LongName(path).c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  return Handle(h == INVALID_HANDLE_VALUE ? nullptr : h);
}

inline bool WriteRaw(const std::filesystem::path& path, const Bytes& bytes, DWORD disposition = CREATE_ALWAYS) {
  const Handle file = OpenRaw(path, GENERIC_WRITE, 0, disposition);
  DWORD done = 0;
  return file && ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) &&
         done == bytes.size();
}

inline std::optional<Bytes> ReadRaw(const std::filesystem::path& path) {
  const Handle file = OpenRaw(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  if (!file) return std::nullopt;
  Bytes bytes;
  std::uint8_t block[4096];
  DWORD got = 0;
  while (::ReadFile(file.get(), block, sizeof block, &got, nullptr) && got > 0)
    bytes.insert(bytes.end(), block, block + got);
  return bytes;
}

// Which file is at `path`: its volume and index; nullopt if none.
using FileId = std::pair<std::uint32_t, std::uint64_t>;
inline std::optional<FileId> IndexOf(const std::filesystem::path& path) {
  const Handle file =
      OpenRaw(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file || !::GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  return FileId{info.dwVolumeSerialNumber, std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}

inline ResizeRequest BackupRequest(DisplaySize target, GameEdition edition) {
  ResizeRequest request;
  request.target = target;
  request.edition = edition;
  request.backup = true;
  return request;
}

}  // namespace velkaro::testing
