// What the benchmarks share: a page-cached game file of random bytes (every
// value occurs) with the Edition1 signature near its end, and a reporter that
// prints the ratio of two benchmarks measured in the same run.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/patch_run.h"

namespace velkaro::bench {

constexpr std::size_t kBlock = std::size_t{1} << 20;

class BenchFile {
 public:
  // VELKARO_BENCH_MIB overrides `defaultMib`; the file goes to TMPDIR.
  explicit BenchFile(std::uint64_t defaultMib) {
    const char* mib = std::getenv("VELKARO_BENCH_MIB");
    size_ = (mib != nullptr ? std::strtoull(mib, nullptr, 10) : defaultMib) << 20;
    path_ = std::filesystem::temp_directory_path() / ("velkaro-bench-" + std::to_string(::getpid()) + ".exe");
    const auto s = GetEditionPatch(GameEdition::Edition1).signature;
    signature_.assign(s.begin(), s.end());
    signatureAt_ = size_ - 4096;

    std::mt19937_64 random(2016);
    std::vector<std::uint8_t> chunk(kBlock);
    const int fd = ::open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    for (std::uint64_t done = 0; done < size_; done += chunk.size()) {
      for (std::size_t i = 0; i < chunk.size(); i += 8) {
        const std::uint64_t word = random();
        std::memcpy(chunk.data() + i, &word, 8);
      }
      if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) std::abort();
    }
    ::close(fd);
    RestoreSignature();
  }
  ~BenchFile() { std::filesystem::remove(path_); }
  BenchFile(const BenchFile&) = delete;
  BenchFile& operator=(const BenchFile&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::uint64_t Size() const { return size_; }
  const std::vector<std::uint8_t>& Signature() const { return signature_; }

  // Undoes a run's patch so the next iteration finds the signature again.
  void RestoreSignature() const {
    const int fd = ::open(path_.c_str(), O_WRONLY);
    if (::pwrite(fd, signature_.data(), signature_.size(), static_cast<off_t>(signatureAt_)) !=
        static_cast<ssize_t>(signature_.size())) {
      std::abort();
    }
    ::fsync(fd);
    ::close(fd);
  }

 private:
  std::filesystem::path path_;
  std::uint64_t size_ = 0;
  std::uint64_t signatureAt_ = 0;
  std::vector<std::uint8_t> signature_;
};

// A view that does nothing: the engine alone.
class SilentView : public PatchRunView {
 public:
  void SetProgressRange(int, int) override {}
  void SetProgressPos(int pos) override { benchmark::DoNotOptimize(pos); }
  void EnableGo(bool) override {}
  void EnableCancel(bool) override {}
  void ShowResultMessage(std::string_view) override {}
};

// Keeps each benchmark's real time per iteration for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times_[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints "label: a/b (target)" when both ran.
  void PrintRatio(const char* label, const std::string& a, const std::string& b, const char* target) const {
    const auto ia = times_.find(a), ib = times_.find(b);
    if (ia == times_.end() || ib == times_.end() || ib->second <= 0) return;
    std::printf("%s: %.2f (target %s)\n", label, ia->second / ib->second, target);
  }

 private:
  std::map<std::string, double> times_;
};

inline void PrintPeakMemory() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory of the whole process: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
}

}  // namespace velkaro::bench
