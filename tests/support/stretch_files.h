// Small executables made of filler bytes with recognised stretches put in,
// and a file held as another run (or the running game) holds it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include "model/patch_table.h"
#include "support/file_bytes.h"

namespace velkaro::testing {

inline constexpr std::uint8_t kFill = 0x90;

inline void Put(Bytes& bytes, std::size_t offset, const ByteString& stretch) {
  std::copy(stretch.begin(), stretch.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

// The stretch as it lies in the game's code: followed by the height
// constant's high half, 00 00, which no write changes.
inline ByteString AsInCode(GameEdition edition, DisplaySize size) {
  ByteString bytes = BuildStretch(edition, size);
  bytes.insert(bytes.end(), {0x00, 0x00});
  return bytes;
}

// `size` filler bytes with `stretch` at `offset`.
inline Bytes WithStretch(std::size_t size, std::size_t offset, const ByteString& stretch) {
  Bytes bytes(size, kFill);
  Put(bytes, offset, stretch);
  return bytes;
}

// Where GameFile puts the game's code unless told otherwise.
inline constexpr std::size_t kGameFileOffset = 300;

// A game's exe in small: filler up to `offset`, `code` (a stretch, or AsInCode's
// stretch with what follows it), then 0xCC, the rest of the program's code, up
// to `size` bytes; with `size` 0, 200 bytes of it.
inline Bytes GameFile(const ByteString& code, std::size_t size = 0, std::size_t offset = kGameFileOffset) {
  const std::size_t end = offset + code.size();
  Bytes bytes(size == 0 ? end + 200 : size, 0xCC);
  std::fill_n(bytes.begin(), offset, kFill);
  Put(bytes, offset, code);
  return bytes;
}

// Holds `file` while it lives: under another run's exclusive lock, or on
// Windows open without sharing (as the running game holds its exe).
class HeldFile {
 public:
  explicit HeldFile(const std::filesystem::path& file) {
#ifdef _WIN32
    handle_ = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    held_ = handle_ != INVALID_HANDLE_VALUE;
#else
    fd_ = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
#endif
  }
  ~HeldFile() {
#ifdef _WIN32
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
#else
    if (fd_ >= 0) ::close(fd_);
#endif
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool Held() const { return held_; }

 private:
#ifdef _WIN32
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
  bool held_ = false;
};

}  // namespace velkaro::testing
