// The patch run's scan against a plain block read and read+memmem over one
// page-cached 256 MiB file that holds every byte value, with the signature
// near its end, and the search alone with each scanner kernel the processor
// runs. Environment: VELKARO_BENCH_MIB (file size), TMPDIR.

#include <string.h>

#include <string>

#include "bench_support.h"
#include "model/stretch.h"

namespace {

using velkaro::GameEdition;
using velkaro::ResolutionPreset;
using velkaro::bench::BenchFile;
using velkaro::bench::kBlock;

const BenchFile& File() {
  static const BenchFile file(256);
  return file;
}

template <typename PerBlock>
void ReadLoop(benchmark::State& state, PerBlock perBlock) {
  std::vector<std::uint8_t> buffer(kBlock);
  for (auto _ : state) {
    const int fd = ::open(File().Path().c_str(), O_RDONLY);
    ssize_t got;
    bool found = false;
    while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) {
      found = perBlock(buffer.data(), static_cast<std::size_t>(got)) || found;
    }
    ::close(fd);
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * File().Size()));
}

void BM_PlainRead(benchmark::State& state) {
  ReadLoop(state, [](const std::uint8_t* data, std::size_t) { return data[0] == 0; });
}

void BM_ReadMemmem(benchmark::State& state) {
  const auto& sig = File().Signature();
  ReadLoop(state, [&](const std::uint8_t* data, std::size_t size) {
    return ::memmem(data, size, sig.data(), sig.size()) != nullptr;
  });
}

void BM_RunPatch(benchmark::State& state) {
  velkaro::bench::SilentView view;
  for (auto _ : state) {
    const bool patched = velkaro::RunPatch(File().Path(), GameEdition::Edition1, ResolutionPreset::Res1920x1080, view);
    if (!patched) state.SkipWithError("RunPatch did not patch");
    state.PauseTiming();
    File().RestoreSignature();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * File().Size()));
}

// The run's search alone over plain reads: what RunPatch costs beyond opening,
// locking and writing; with the kernel scanners use here, or with the one named.
void SearchOnly(benchmark::State& state, velkaro::ScanKernel kernel) {
  std::vector<std::uint8_t> buffer(kBlock);
  for (auto _ : state) {
    velkaro::FirstUnpatched search(GameEdition::Edition1, kernel);
    const int fd = ::open(File().Path().c_str(), O_RDONLY);
    ssize_t got;
    bool found = false;
    while (!found && (got = ::read(fd, buffer.data(), buffer.size())) > 0) {
      found = search.Feed({buffer.data(), static_cast<std::size_t>(got)});
    }
    ::close(fd);
    if (!found) state.SkipWithError("signature not found");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * File().Size()));
}

void BM_SearchOnly(benchmark::State& state) { SearchOnly(state, velkaro::FastestScanKernel()); }

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadMemmem)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RunPatch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Each kernel that runs here, the scalar one included: what the wider ones gain.
  for (const velkaro::ScanKernel kernel : velkaro::kAllScanKernels) {
    if (!velkaro::ScanKernelRuns(kernel)) continue;
    const std::string name = "BM_SearchKernel/" + std::string(velkaro::ScanKernelName(kernel));
    benchmark::RegisterBenchmark(name.c_str(), SearchOnly, kernel)->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  File();  // create and cache the file before any timing
  velkaro::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nfile: %llu MiB; scanners use the %s kernel\n", static_cast<unsigned long long>(File().Size() >> 20),
              std::string(velkaro::ScanKernelName(velkaro::FastestScanKernel())).c_str());
  reporter.PrintRatio("RunPatch / read+memmem", "BM_RunPatch", "BM_ReadMemmem", "<= 1.0");
  reporter.PrintRatio("RunPatch / plain read", "BM_RunPatch", "BM_PlainRead", "<= 1.3");
  velkaro::bench::PrintPeakMemory();
  std::printf("(target: under 16 MiB)\n");
  return 0;
}
