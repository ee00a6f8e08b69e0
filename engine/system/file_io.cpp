#include "system/file_io.h"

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

IoResult File::ReadFull(void* buf, std::size_t count) noexcept {
  auto* out = static_cast<unsigned char*>(buf);
  IoResult result;
  while (result.count < count) {
    const IoResult some = ReadSome(out + result.count, count - result.count);
    result.count += some.count;
    if (some.error) {
      result.error = some.error;
      break;
    }
    if (some.count == 0) break;
  }
  return result;
}

IoResult File::ReadAt(std::uint64_t offset, void* buf, std::size_t count) noexcept {
  if (const std::error_code error = Seek(offset)) return {0, error};
  return ReadFull(buf, count);
}

IoResult File::WriteAll(const void* buf, std::size_t count) noexcept {
  const auto* in = static_cast<const unsigned char*>(buf);
  IoResult result;
  while (result.count < count) {
    const IoResult some = WriteSome(in + result.count, count - result.count);
    result.count += some.count;
    if (some.error) {
      result.error = some.error;
      break;
    }
    if (some.count == 0) {
      result.error = std::make_error_code(std::errc::io_error);
      break;
    }
  }
  return result;
}

IoResult File::WriteAt(std::uint64_t offset, const void* buf, std::size_t count) noexcept {
  if (const std::error_code error = Seek(offset)) return {0, error};
  return WriteAll(buf, count);
}

std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace velkaro
