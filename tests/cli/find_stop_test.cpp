// velkaro-patch find stopped while it copies a store's database into its
// scratch folder: nothing of the tool's stays in the temporary folder.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_database.h"
#include "tool_under_test.h"

extern char** environ;

namespace velkaro {
namespace {

// A descriptor closed when it goes.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// inotify's events, read as they come while a process runs.
class Events {
 public:
  Events() : fd_(::inotify_init1(IN_CLOEXEC)) { EXPECT_GE(fd_.Get(), 0); }

  int Watch(const std::filesystem::path& folder, std::uint32_t mask) {
    return ::inotify_add_watch(fd_.Get(), folder.c_str(), mask);
  }

  // The next event, or nothing once `process` (a pidfd) has ended first.
  std::optional<std::pair<int, std::string>> Next(int process) {
    for (;;) {
      if (pending_ < got_) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer_.data() + pending_);
        pending_ += sizeof(inotify_event) + event->len;
        return std::make_pair(event->wd, std::string(event->len > 0 ? event->name : ""));
      }
      // The limit only keeps a hung tool from hanging the test.
      std::array<pollfd, 2> fds{{{fd_.Get(), POLLIN, 0}, {process, POLLIN, 0}}};
      if (::poll(fds.data(), fds.size(), 600000) <= 0) return std::nullopt;
      if ((fds[0].revents & POLLIN) == 0) return std::nullopt;  // the tool ended
      const ssize_t n = ::read(fd_.Get(), buffer_.data(), buffer_.size());
      if (n <= 0) return std::nullopt;
      got_ = static_cast<std::size_t>(n);
      pending_ = 0;
    }
  }

 private:
  Fd fd_;
  alignas(inotify_event) std::array<char, std::size_t{64} << 10> buffer_{};
  std::size_t got_ = 0;
  std::size_t pending_ = 0;
};

// When a run is stopped: as its scratch folder appears, as the database's
// copy appears in it, or after `blocks` writes to the copy.
struct Moment {
  bool folder = false;
  bool file = false;
  int blocks = 0;
};

// Twenty runs of find on a home whose Lutris database takes a while to copy,
// each stopped by SIGINT, SIGTERM or SIGHUP at another moment of the copy:
// each ends as the signal asks and leaves the temporary folder empty.
TEST(FindStop, LeavesNothingInTheTemporaryFolder) {
  testing::TempDir dir;
  const auto home = dir.Path() / "home";
  const auto tmp = dir.Path() / "tmp";
  std::filesystem::create_directories(tmp);
  const auto db = home / ".local/share/lutris/pga.db";
  testing::LutrisDatabaseFile(db, {(home / "Games/x").string()});
  std::filesystem::resize_file(db, std::uint64_t{256} << 20);  // sparse: only the copy takes space

  std::vector<std::string> env{"HOME=" + home.string(), "TMPDIR=" + tmp.string(),
                               "XDG_DATA_HOME=" + (home / ".local/share").string(),
                               "XDG_CONFIG_HOME=" + (home / ".config").string(), "PATH=/usr/bin:/bin"};
  std::vector<char*> cenv;
  cenv.reserve(env.size() + 1);
  for (std::string& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  std::vector<std::string> argv{clitest::ToolUnderTest(), "find"};
  std::vector<char*> cargv;
  cargv.reserve(argv.size() + 1);
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  for (int run = 0; run < 20; ++run) {
    const Moment moment{run % 4 == 0, run % 4 == 1, run % 4 >= 2 ? run * 3 : 0};
    const int signal = kSignals[run % 3];
    SCOPED_TRACE("run " + std::to_string(run) + ", signal " + std::to_string(signal));
    Events events;
    const int tmpWatch = events.Watch(tmp, IN_CREATE);
    ASSERT_GE(tmpWatch, 0);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    const Fd process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    ASSERT_GE(process.Get(), 0);

    // Waits for the moment; a tool that ended first fails the run below.
    bool reached = false;
    int folderWatch = -1;
    int writes = 0;
    while (!reached) {
      const auto event = events.Next(process.Get());
      if (!event) break;
      if (event->first == tmpWatch && folderWatch < 0) {
        if (moment.folder) {
          reached = true;
          break;
        }
        folderWatch = events.Watch(tmp / event->second, IN_CREATE | IN_MODIFY);
        // The copy may have been made before the watch: then it is the moment too.
        if (moment.file && folderWatch >= 0 && std::filesystem::exists(tmp / event->second / "pga.db")) reached = true;
      } else if (event->first == folderWatch && event->second == "pga.db") {
        writes += 1;
        reached = moment.file || writes > moment.blocks;
      }
    }
    EXPECT_TRUE(reached) << "the tool ended before the moment";
    ::kill(pid, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp)) left.push_back(entry.path().string());
    EXPECT_EQ(left, std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace velkaro

#endif
