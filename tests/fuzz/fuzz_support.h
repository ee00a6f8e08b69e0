// What both fuzz targets need: a scratch file in memory-backed storage, and
// a failure that libFuzzer records with its input.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velkaro::fuzz {

[[noreturn]] inline void Mismatch(const char* what) {
  std::fprintf(stderr, "mismatch: %s\n", what);
  std::abort();
}

// One file per process, under /dev/shm where there is one.
inline const std::filesystem::path& ScratchFile() {
  static const std::filesystem::path file = [] {
    const std::filesystem::path shm = "/dev/shm";
    const auto dir = std::filesystem::exists(shm) ? shm : std::filesystem::temp_directory_path();
    return dir / ("velkaro-fuzz-" + std::to_string(::getpid()) + ".exe");
  }();
  return file;
}

inline void WriteScratch(const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(ScratchFile(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace velkaro::fuzz
