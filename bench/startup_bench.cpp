// What choosing the user's language costs at start-up: `velkaro-patch status`
// on a small game file, spawned once per iteration, in English (LC_ALL=C) and
// as a German, a Japanese and a pseudo-language user, side by side in one
// run. The catalogs are looked up in place (binary search over the built-in
// bytes), so the languages should cost nothing measurable over English; the
// pseudo-language builds its sentences from the English at start-up and is a
// developer's tool, shown for comparison.
// Environment: TMPDIR.

#include <spawn.h>
#include <sys/wait.h>

#include <fstream>

#include "bench_support.h"
#include "support/stretch_files.h"

extern char** environ;

namespace {

// A 64 KiB file with the Edition1 stretch, as status reads it.
class SmallGame {
 public:
  SmallGame()
      : path_(std::filesystem::temp_directory_path() / ("velkaro-startup-" + std::to_string(::getpid()) + ".exe")) {
    const velkaro::testing::Bytes bytes = velkaro::testing::WithStretch(
        64 * 1024, 4096, BuildStretch(velkaro::GameEdition::Edition1, velkaro::kOriginalSize));
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  ~SmallGame() { std::filesystem::remove(path_); }
  SmallGame(const SmallGame&) = delete;
  SmallGame& operator=(const SmallGame&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

const SmallGame& Game() {
  static const SmallGame game;
  return game;
}

// This process's environment without its locale variables, then `locale`.
std::vector<std::string> Environment(const std::vector<std::string>& locale) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view e = *entry;
    bool isLocale = false;
    for (const std::string_view name : {"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG="})
      isLocale |= e.starts_with(name);
    if (!isLocale) entries.emplace_back(e);
  }
  entries.insert(entries.end(), locale.begin(), locale.end());
  return entries;
}

// Runs `velkaro-patch status <game>` once per iteration, its output to /dev/null.
void RunStatus(benchmark::State& state, const std::vector<std::string>& locale) {
  std::vector<std::string> environment = Environment(locale);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string tool = VELKARO_PATCH_EXE;
  std::string command = "status";
  std::string file = Game().Path().string();
  char* argv[] = {tool.data(), command.data(), file.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, envp.data()) != 0 ||
        ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("velkaro-patch status failed");
      break;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
}

void BM_StartupEnglish(benchmark::State& state) { RunStatus(state, {"LC_ALL=C"}); }
void BM_StartupGerman(benchmark::State& state) { RunStatus(state, {"LANG=de_DE.UTF-8"}); }
void BM_StartupJapanese(benchmark::State& state) { RunStatus(state, {"LC_ALL=ja_JP.UTF-8"}); }
void BM_StartupPseudo(benchmark::State& state) { RunStatus(state, {"LANGUAGE=en_XA", "LANG=en_US.UTF-8"}); }

BENCHMARK(BM_StartupEnglish)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartupGerman)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartupJapanese)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartupPseudo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Game();  // made before any timing
  velkaro::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::printf("\n");
  reporter.PrintRatio("German / English start-up", "BM_StartupGerman", "BM_StartupEnglish", "1.00, nothing measurable");
  reporter.PrintRatio("Japanese / English start-up", "BM_StartupJapanese", "BM_StartupEnglish",
                      "1.00, nothing measurable");
  reporter.PrintRatio("pseudo-language / English start-up", "BM_StartupPseudo", "BM_StartupEnglish",
                      "none: a developer's check");
  return 0;
}
