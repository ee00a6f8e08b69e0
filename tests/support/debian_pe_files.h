// The Windows programs and libraries (PE files, starting "MZ") that Debian's
// Wine and mingw-w64 packages install: code of every kind, written by others.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace velkaro::testing {

// Every such file under the directories those packages fill, in directory order.
inline std::vector<std::filesystem::path> DebianPeFiles() {
  std::vector<std::filesystem::path> roots = {"/usr/lib/wine", "/usr/lib/i386-linux-gnu/wine",
                                              "/usr/lib/x86_64-linux-gnu/wine", "/usr/x86_64-w64-mingw32",
                                              "/usr/i686-w64-mingw32"};
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/gcc", error)) {
    if (entry.path().filename().string().ends_with("-w64-mingw32")) roots.push_back(entry.path());
  }
  std::vector<std::filesystem::path> files;
  for (const auto& root : roots) {
    std::filesystem::recursive_directory_iterator it(root, error), end;
    for (; !error && it != end; it.increment(error)) {
      if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
      char magic[2] = {};
      std::ifstream(it->path(), std::ios::binary).read(magic, 2);
      if (magic[0] == 'M' && magic[1] == 'Z') files.push_back(it->path());
    }
    error.clear();
  }
  return files;
}

}  // namespace velkaro::testing
