// The patch run's scan against a plain block read and read+memmem over one
// page-cached file that holds every byte value, with the signature near its end.
//
// Environment: VELKARO_BENCH_MIB (file size, default 256), TMPDIR (where the file goes).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/patch_run.h"

namespace {

using velkaro::GameEdition;
using velkaro::ResolutionPreset;

constexpr std::size_t kBlock = std::size_t{1} << 20;

struct BenchFile {
  std::filesystem::path path;
  std::uint64_t size = 0;
  std::uint64_t signatureAt = 0;
  std::vector<std::uint8_t> signature;

  BenchFile() {
    const char* mib = std::getenv("VELKARO_BENCH_MIB");
    size = (mib != nullptr ? std::strtoull(mib, nullptr, 10) : 256) << 20;
    path = std::filesystem::temp_directory_path() / ("velkaro-bench-" + std::to_string(::getpid()) + ".exe");
    const auto s = velkaro::GetEditionPatch(GameEdition::Edition1).signature;
    signature.assign(s.begin(), s.end());
    signatureAt = size - 4096;

    // Uniform random bytes: every value occurs, the signature's first byte every 256 bytes.
    std::mt19937_64 random(2016);
    std::vector<std::uint8_t> chunk(kBlock);
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    for (std::uint64_t done = 0; done < size; done += chunk.size()) {
      for (std::size_t i = 0; i < chunk.size(); i += 8) {
        const std::uint64_t word = random();
        std::memcpy(chunk.data() + i, &word, 8);
      }
      if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) std::abort();
    }
    if (::pwrite(fd, signature.data(), signature.size(), static_cast<off_t>(signatureAt)) !=
        static_cast<ssize_t>(signature.size())) {
      std::abort();
    }
    ::fsync(fd);
    ::close(fd);
  }
  ~BenchFile() { std::filesystem::remove(path); }

  void RestoreSignature() const {
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (::pwrite(fd, signature.data(), signature.size(), static_cast<off_t>(signatureAt)) !=
        static_cast<ssize_t>(signature.size())) {
      std::abort();
    }
    ::fsync(fd);
    ::close(fd);
  }
};

const BenchFile& File() {
  static const BenchFile file;
  return file;
}

class SilentView : public velkaro::PatchRunView {
 public:
  void SetProgressRange(int, int) override {}
  void SetProgressPos(int pos) override { benchmark::DoNotOptimize(pos); }
  void EnableGo(bool) override {}
  void EnableCancel(bool) override {}
  void ShowResultMessage(std::string_view) override {}
};

template <typename PerBlock>
void ReadLoop(benchmark::State& state, PerBlock perBlock) {
  std::vector<std::uint8_t> buffer(kBlock);
  for (auto _ : state) {
    const int fd = ::open(File().path.c_str(), O_RDONLY);
    ssize_t got;
    bool found = false;
    while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) {
      found = perBlock(buffer.data(), static_cast<std::size_t>(got)) || found;
    }
    ::close(fd);
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * File().size));
}

void BM_PlainRead(benchmark::State& state) {
  ReadLoop(state, [](const std::uint8_t* data, std::size_t) { return data[0] == 0; });
}

void BM_ReadMemmem(benchmark::State& state) {
  const auto& sig = File().signature;
  ReadLoop(state, [&](const std::uint8_t* data, std::size_t size) {
    return ::memmem(data, size, sig.data(), sig.size()) != nullptr;
  });
}

void BM_RunPatch(benchmark::State& state) {
  SilentView view;
  for (auto _ : state) {
    const bool patched = velkaro::RunPatch(File().path, GameEdition::Edition1, ResolutionPreset::Res1920x1080, view);
    if (!patched) state.SkipWithError("RunPatch did not patch");
    state.PauseTiming();
    File().RestoreSignature();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * File().size));
}

// The same search with nothing written: what RunPatch costs beyond its sync.
void BM_SearchOnly(benchmark::State& state) {
  const velkaro::BytePattern signature[] = {File().signature};
  for (auto _ : state) {
    const auto outcome = velkaro::EditFirstStretch(File().path, signature, nullptr, nullptr);
    if (outcome.status != velkaro::PatchStatus::Found) state.SkipWithError("signature not found");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * File().size));
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadMemmem)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RunPatch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's time per iteration for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  File();  // create and cache the file before any timing
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto& t = reporter.times;
  if (t.count("BM_RunPatch") && t.count("BM_PlainRead") && t.count("BM_ReadMemmem")) {
    std::printf("\nfile: %llu MiB\n", static_cast<unsigned long long>(File().size >> 20));
    std::printf("RunPatch / read+memmem: %.2f (target <= 1.0)\n", t["BM_RunPatch"] / t["BM_ReadMemmem"]);
    std::printf("RunPatch / plain read:  %.2f (target <= 2.0)\n", t["BM_RunPatch"] / t["BM_PlainRead"]);
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory of the whole process: %.1f MiB (target < 16)\n", usage.ru_maxrss / 1024.0);
  return 0;
}
