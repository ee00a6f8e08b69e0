// find's search against a plain read of the same executables in 1 MiB
// blocks, over a generated, page-cached library: 200 game folders holding
// 2,000 exes (one in a hundred large, the rest small) and 20,000 other files.
// Then the search's peak memory, in a fresh process, over a library of that
// many files and one of four times as many: it should not grow with them.
// Then discovery's peak memory over a home whose Steam library list is as
// large as a store file may be (16 MiB, in many small entries), beside that
// of an empty home: the difference should be a small multiple of the file.
// Environment: VELKARO_BENCH_MIB (size of a large exe, default 8), TMPDIR.

#include <sys/wait.h>

#include <cinttypes>
#include <fstream>
#include <optional>
#include <utility>

#include "bench_support.h"
#include "discovery/exe_search.h"
#include "discovery/game_folders.h"
#include "model/patch_table.h"

namespace {

using velkaro::bench::kBlock;

struct LibraryShape {
  int games = 200;
  int exesPerGame = 10;
  int othersPerGame = 100;
  std::uint64_t smallExe = 64 << 10;
  std::uint64_t largeExe = 8 << 20;  // every hundredth exe
};

void WriteFile(const std::filesystem::path& file, std::uint64_t size, std::mt19937_64& random, bool signature) {
  std::filesystem::create_directories(file.parent_path());
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(size, kBlock)));
  const int fd = ::open(file.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
  for (std::uint64_t done = 0; done < size; done += bytes.size()) {
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
      const std::uint64_t word = random();
      std::memcpy(bytes.data() + i, &word, 8);
    }
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), size - done));
    if (::write(fd, bytes.data(), n) != static_cast<ssize_t>(n)) std::abort();
  }
  if (signature) {
    const auto s = velkaro::GetEditionPatch(velkaro::GameEdition::Edition1).signature;
    if (::pwrite(fd, s.data(), s.size(), static_cast<off_t>(size / 2)) != static_cast<ssize_t>(s.size())) std::abort();
  }
  ::close(fd);
}

// Game folders with exes up to two folders down, and data files beside them.
class Library {
 public:
  Library(const std::string& name, const LibraryShape& shape) {
    root_ = std::filesystem::temp_directory_path() / ("velkaro-bench-" + name + "-" + std::to_string(::getpid()));
    std::mt19937_64 random(2016);
    int exe = 0;
    for (int g = 0; g < shape.games; ++g) {
      const auto game = root_ / "steamapps" / "common" / ("Game " + std::to_string(g));
      for (int e = 0; e < shape.exesPerGame; ++e, ++exe) {
        const auto folder = e % 3 == 0 ? game : e % 3 == 1 ? game / "bin" : game / "bin" / "x64";
        const auto file = folder / ("tool" + std::to_string(e) + (e % 2 == 0 ? ".exe" : ".EXE"));
        WriteFile(file, exe % 100 == 99 ? shape.largeExe : shape.smallExe, random, e == 0);
        exes_.push_back(file);
        bytes_ += exe % 100 == 99 ? shape.largeExe : shape.smallExe;
      }
      for (int o = 0; o < shape.othersPerGame; ++o) {
        const auto folder = o % 2 == 0 ? game / "data" : game / "data" / "levels" / std::to_string(o % 7);
        WriteFile(folder / ("file" + std::to_string(o) + ".pak"), 1024 + 64 * static_cast<std::uint64_t>(o), random,
                  false);
      }
    }
    files_ = shape.games * (shape.exesPerGame + shape.othersPerGame);
  }
  ~Library() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  const std::vector<std::filesystem::path>& Exes() const { return exes_; }
  std::uint64_t Bytes() const { return bytes_; }
  int Files() const { return files_; }

 private:
  std::filesystem::path root_;
  std::vector<std::filesystem::path> exes_;
  std::uint64_t bytes_ = 0;
  int files_ = 0;
};

LibraryShape BenchShape() {
  LibraryShape shape;
  if (const char* mib = std::getenv("VELKARO_BENCH_MIB")) shape.largeExe = std::strtoull(mib, nullptr, 10) << 20;
  return shape;
}

const Library& Games() {
  static const Library library("find", BenchShape());
  return library;
}

int Search(const std::filesystem::path& root) {
  int found = 0;
  velkaro::SearchSink sink;
  sink.found = [&](const velkaro::Recognition&) { ++found; };
  sink.note = [](const velkaro::SearchNote&) {};
  velkaro::ExeSearch search;
  search.Search(root, sink);
  return found;
}

void BM_Find(benchmark::State& state) {
  for (auto _ : state) {
    const int found = Search(Games().Root());
    if (found != static_cast<int>(Games().Exes().size() / 10)) state.SkipWithError("wrong number found");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Games().Bytes()));
}

void BM_PlainReadOfTheExes(benchmark::State& state) {
  std::vector<std::uint8_t> buffer(kBlock);
  for (auto _ : state) {
    for (const auto& file : Games().Exes()) {
      const int fd = ::open(file.c_str(), O_RDONLY);
      ssize_t got;
      while ((got = ::read(fd, buffer.data(), buffer.size())) > 0) benchmark::DoNotOptimize(buffer[0]);
      ::close(fd);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Games().Bytes()));
}

BENCHMARK(BM_PlainReadOfTheExes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Find)->Unit(benchmark::kMillisecond)->UseRealTime();

// A home whose libraryfolders.vdf is just under `size` bytes: libraries that
// are not there, each listing many apps, as Steam writes them.
class SteamHome {
 public:
  explicit SteamHome(std::uint64_t size) {
    home_ = std::filesystem::temp_directory_path() / ("velkaro-bench-home-" + std::to_string(::getpid()));
    const auto steamapps = home_ / ".local/share/Steam/steamapps";
    std::filesystem::create_directories(steamapps);
    std::string text = "\"libraryfolders\"\n{\n";
    const std::string close = "\t\t}\n\t}\n}\n";  // the apps, the library and the list
    bool inLibrary = false;
    // Room is kept for a library's head, one app and the closing braces: the file may not pass `size`.
    for (int library = 0; text.size() + 256 < size; ++library) {
      text += "\t\"" + std::to_string(library) + "\"\n\t{\n\t\t\"path\"\t\t\"/nowhere/SteamLibrary" +
              std::to_string(library) + "\"\n\t\t\"totalsize\"\t\t\"0\"\n\t\t\"apps\"\n\t\t{\n";
      const std::string closeApps = "\t\t}\n\t}\n";
      for (int app = 0; app < 100000 && text.size() + 40 + closeApps.size() + close.size() < size; ++app) {
        text += "\t\t\t\"" + std::to_string(228980 + app) + "\"\t\t\"" + std::to_string(1000000 + app) + "\"\n";
      }
      inLibrary = text.size() + closeApps.size() + close.size() >= size;
      if (inLibrary) break;
      text += closeApps;
    }
    text += inLibrary ? close : "}\n";
    if (text.size() > size) std::abort();
    std::ofstream(steamapps / "libraryfolders.vdf", std::ios::binary) << text;
    size_ = text.size();
  }
  ~SteamHome() {
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }
  SteamHome(const SteamHome&) = delete;
  SteamHome& operator=(const SteamHome&) = delete;

  const std::filesystem::path& Path() const { return home_; }
  std::uint64_t Size() const { return size_; }

 private:
  std::filesystem::path home_;
  std::uint64_t size_ = 0;
};

// Discovery over `home` alone (a PlaceOps that shows no other variable);
// prints the process's peak resident memory since it started, in KiB, which
// unlike the peak that wait4 reports leaves out the parent's before exec.
int Discover(const char* home) {
  class HomeOnly : public velkaro::PlaceOps {
   public:
    explicit HomeOnly(std::string home) : home_(std::move(home)) {}
    std::optional<std::string> Variable(const char* name) override {
      return std::strcmp(name, "HOME") == 0 ? std::optional<std::string>(home_) : std::nullopt;
    }

   private:
    std::string home_;
  } ops(home);
  const velkaro::Discovery found = velkaro::DiscoverHomeGames(ops);
  benchmark::DoNotOptimize(found.notes.size());
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) {
      std::printf("%ld\n", std::strtol(line.c_str() + 6, nullptr, 10));
      return 0;
    }
  }
  return 1;
}

// The peak resident memory, in KiB, of discovery over `home` in a fresh process; -1 if it failed.
long PeakOfDiscoveryIn(const std::filesystem::path& home) {
  const std::string command =
      std::filesystem::read_symlink("/proc/self/exe").string() + " --discover-only '" + home.string() + "'";
  FILE* child = ::popen(command.c_str(), "r");
  if (child == nullptr) return -1;
  long peak = -1;
  if (std::fscanf(child, "%ld", &peak) != 1) peak = -1;
  return ::pclose(child) == 0 ? peak : -1;
}

// Peak resident memory of a fresh process run with `mode` and `argument`, in KiB.
long PeakOf(const char* mode, const std::filesystem::path& argument) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/proc/self/exe", "find_bench", mode, argument.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

// Peak resident memory of a fresh process that searches `root`, in KiB.
long PeakOfSearchIn(const std::filesystem::path& root) { return PeakOf("--search-only", root); }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--search-only") == 0) return Search(argv[2]) > 0 ? 0 : 1;
  if (argc == 3 && std::strcmp(argv[1], "--discover-only") == 0) return Discover(argv[2]);

  benchmark::Initialize(&argc, argv);
  Games();  // made, and so page-cached, before any timing
  velkaro::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\nlibrary: %d files, %zu exes, %" PRIu64 " MiB of exes\n", Games().Files(), Games().Exes().size(),
              Games().Bytes() >> 20);
  reporter.PrintRatio("find / plain read of the exes", "BM_Find", "BM_PlainReadOfTheExes", "<= 1.5");

  // Small files only: what could grow with their number is the search's own bookkeeping.
  LibraryShape few;
  few.smallExe = few.largeExe = 4096;
  LibraryShape many = few;
  many.games *= 4;
  const Library a("find-mem-a", few);
  const Library b("find-mem-b", many);
  const long peakA = PeakOfSearchIn(a.Root());
  const long peakB = PeakOfSearchIn(b.Root());
  std::printf("peak resident memory of a search: %.1f MiB over %d files, %.1f MiB over %d files (target: flat)\n",
              static_cast<double>(peakA) / 1024.0, a.Files(), static_cast<double>(peakB) / 1024.0, b.Files());

  const SteamHome large(velkaro::kMaxSourceFileSize);
  const std::filesystem::path empty = large.Path() / "empty";
  std::filesystem::create_directories(empty);
  const long peakEmpty = PeakOfDiscoveryIn(empty);
  const long peakLarge = PeakOfDiscoveryIn(large.Path());
  const double file = static_cast<double>(large.Size()) / (1 << 20);
  const double grown = static_cast<double>(peakLarge - peakEmpty) / 1024.0;
  std::printf("peak resident memory of discovery: %.1f MiB with a %.1f MiB library list, %.1f MiB in an empty home: "
              "%.1f times the file (target: a small multiple)\n",
              static_cast<double>(peakLarge) / 1024.0, file, static_cast<double>(peakEmpty) / 1024.0, grown / file);
  return peakA > 0 && peakB > 0 && peakEmpty > 0 && peakLarge > 0 ? 0 : 1;
}
