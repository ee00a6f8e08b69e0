#include "system/file_io.h"

#include <algorithm>
#include <new>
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

FileRead ReadRegularFile(const std::filesystem::path& path, std::size_t limit, PastLimit past, std::string& bytes,
                         FileOps& ops) noexcept {
  File file;
  if (const std::error_code error = OpenSharedFile(path, ops, file)) return {error};
  std::uint64_t length = 0;
  if (const std::error_code error = file.Length(length)) return {error};
  if (past == PastLimit::Refuse && length > limit) return {std::make_error_code(std::errc::file_too_large)};
  try {
    // Room for one byte more than is kept, to notice a file that goes on
    // past it; grown by doubling when the file grew since its length was taken.
    std::string read(static_cast<std::size_t>(std::min<std::uint64_t>(length, limit)) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
      if (got == read.size()) {
        if (got > limit) break;
        read.resize(std::min(got * 2, limit + 1));
      }
      const IoResult some = file.ReadSome(read.data() + got, read.size() - got);
      if (some.error) return {some.error};
      if (some.count == 0) break;
      got += some.count;
    }
    FileRead result;
    if (got > limit) {
      if (past == PastLimit::Refuse) return {std::make_error_code(std::errc::file_too_large)};
      result.cutOff = true;
      got = limit;
    }
    read.resize(got);
    bytes = std::move(read);
    return result;
  } catch (const std::bad_alloc&) {
    return {OutOfMemory()};
  } catch (const std::length_error&) {
    return {OutOfMemory()};
  }
}

std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace velkaro
