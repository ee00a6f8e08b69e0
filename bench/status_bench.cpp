// What `status` costs: its one read that recognises and hashes, against a
// plain read of the same files in 1 MiB blocks (every Windows program that
// Debian's Wine and mingw-w64 packages install, page-cached), and against
// sha256sum on one 256 MiB file. Each pair runs side by side in one run.
// Environment: VELKARO_BENCH_MIB (the one file's size), TMPDIR.

#include <spawn.h>
#include <sys/wait.h>

#include "bench_support.h"
#include "patch/recognition.h"
#include "support/debian_pe_files.h"

extern char** environ;

namespace {

using velkaro::bench::BenchFile;
using velkaro::bench::kBlock;

const std::vector<std::filesystem::path>& PeFiles() {
  static const std::vector<std::filesystem::path> files = velkaro::testing::DebianPeFiles();
  return files;
}

std::uint64_t TotalSize(const std::vector<std::filesystem::path>& files) {
  std::uint64_t total = 0;
  for (const auto& f : files) total += std::filesystem::file_size(f);
  return total;
}

const BenchFile& BigFile() {
  static const BenchFile file(256);
  return file;
}

// Reads `file` in 1 MiB blocks and does nothing with the bytes.
void PlainRead(const std::filesystem::path& file, std::vector<std::uint8_t>& buffer) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  ssize_t got;
  std::uint8_t seen = 0;
  while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) seen ^= buffer[0];
  ::close(fd);
  benchmark::DoNotOptimize(seen);
}

bool Status(const std::filesystem::path& file) {
  const velkaro::Recognition seen = velkaro::Recognize(file, nullptr, {}, /*digest=*/true);
  benchmark::DoNotOptimize(seen.sha256);
  return seen.status == velkaro::PatchStatus::NotFound || seen.status == velkaro::PatchStatus::Found;
}

void BM_PeFilesPlainRead(benchmark::State& state) {
  if (PeFiles().empty()) state.SkipWithError("no Debian-installed PE files");
  std::vector<std::uint8_t> buffer(kBlock);
  for (auto _ : state) {
    for (const auto& file : PeFiles()) PlainRead(file, buffer);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TotalSize(PeFiles())));
}

void BM_PeFilesStatus(benchmark::State& state) {
  if (PeFiles().empty()) state.SkipWithError("no Debian-installed PE files");
  for (auto _ : state) {
    for (const auto& file : PeFiles()) {
      if (!Status(file)) state.SkipWithError("a file could not be read");
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TotalSize(PeFiles())));
}

void BM_BigFileSha256sum(benchmark::State& state) {
  std::string path = BigFile().Path().string();
  char tool[] = "sha256sum";
  char* argv[] = {tool, path.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, tool, &actions, nullptr, argv, environ) != 0 || ::waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("sha256sum failed");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BigFile().Size()));
}

void BM_BigFileStatus(benchmark::State& state) {
  for (auto _ : state) {
    if (!Status(BigFile().Path())) state.SkipWithError("the file could not be read");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * BigFile().Size()));
}

BENCHMARK(BM_PeFilesPlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeFilesStatus)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BigFileSha256sum)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BigFileStatus)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Create and cache every file before any timing.
  std::vector<std::uint8_t> buffer(kBlock);
  for (const auto& file : PeFiles()) PlainRead(file, buffer);
  PlainRead(BigFile().Path(), buffer);
  velkaro::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nPE files: %zu, %llu MiB; one file: %llu MiB\n", PeFiles().size(),
              static_cast<unsigned long long>(TotalSize(PeFiles()) >> 20),
              static_cast<unsigned long long>(BigFile().Size() >> 20));
  reporter.PrintRatio("status / plain read, PE files", "BM_PeFilesStatus", "BM_PeFilesPlainRead", "as low as it goes");
  reporter.PrintRatio("status / sha256sum, one file", "BM_BigFileStatus", "BM_BigFileSha256sum", "<= 1.2");
  return 0;
}
