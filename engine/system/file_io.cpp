#include "system/file_io.h"

#include <cerrno>
#include <utility>

namespace velkaro {

File::File(File&& other) noexcept : ops_(other.ops_), handle_(std::exchange(other.handle_, File().handle_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    ops_ = other.ops_;
    handle_ = std::exchange(other.handle_, File().handle_);
  }
  return *this;
}

File::~File() noexcept { Close(); }

ssize_t File::ReadFull(void* buf, std::size_t count) noexcept {
  auto* out = static_cast<unsigned char*>(buf);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ReadSome(out + got, count - got);
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

ssize_t File::ReadAt(std::uint64_t offset, void* buf, std::size_t count) noexcept {
  if (!SeekTo(offset)) return -1;
  return ReadFull(buf, count);
}

bool File::WriteAll(const void* buf, std::size_t count, std::size_t* written) noexcept {
  const auto* in = static_cast<const unsigned char*>(buf);
  std::size_t put = 0;
  if (written != nullptr) *written = 0;
  while (put < count) {
    const ssize_t n = WriteSome(in + put, count - put);
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    put += static_cast<std::size_t>(n);
    if (written != nullptr) *written = put;
  }
  return true;
}

bool File::WriteAt(std::uint64_t offset, const void* buf, std::size_t count, std::size_t* written) noexcept {
  if (written != nullptr) *written = 0;
  if (!SeekTo(offset)) return false;
  return WriteAll(buf, count, written);
}

std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace velkaro
