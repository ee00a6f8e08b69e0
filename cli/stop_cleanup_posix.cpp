// The clean-up on a stop elsewhere than on Windows: SIGINT, SIGTERM or SIGHUP.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <string>

#include "stop_cleanup.h"

namespace velkaro::cli {
namespace {

// The names, built before they are needed: the handler only reads them.
constexpr std::size_t kMaxName = 4096;
char g_name[kMaxName];
// Set once g_name holds a temporary of ours, cleared before it changes.
std::atomic<bool> g_armed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read from a signal handler");

// A scratch folder's files, then the folder itself.
constexpr std::size_t kMaxScratchFiles = 8;
char g_scratch[kMaxScratchFiles + 1][kMaxName];
std::size_t g_scratchFiles = 0;
// Set once g_scratch holds a scratch folder's names, cleared before they change.
std::atomic<bool> g_scratchArmed{false};

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnStop(int signal) {
  if (g_armed.load()) ::unlink(g_name);
  if (g_scratchArmed.load()) {
    for (std::size_t i = 0; i < g_scratchFiles; ++i) ::unlink(g_scratch[i]);
    ::rmdir(g_scratch[g_scratchFiles]);
  }
  // Again, with the default action: the process ends as the signal asks.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Copies `name` into `slot`; false when it does not fit.
bool Keep(const std::string& name, char (&slot)[kMaxName]) {
  if (name.size() >= kMaxName) return false;
  name.copy(slot, name.size());
  slot[name.size()] = '\0';
  return true;
}

}  // namespace

StopCleanup::StopCleanup() noexcept {
  for (const int signal : kStopSignals) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
}

StopCleanup::~StopCleanup() {
  Ended();
  folders_.Ended();
}

void StopCleanup::Began(const std::filesystem::path& path) noexcept {
  g_armed.store(false);
  if (Keep(path.native(), g_name)) g_armed.store(true);
}

void StopCleanup::Ended() noexcept { g_armed.store(false); }

void StopCleanup::FolderWatch::Began(const std::filesystem::path& folder,
                                     const std::vector<std::filesystem::path>& files) noexcept {
  g_scratchArmed.store(false);
  if (files.size() > kMaxScratchFiles) return;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!Keep(files[i].native(), g_scratch[i])) return;
  }
  if (!Keep(folder.native(), g_scratch[files.size()])) return;
  g_scratchFiles = files.size();
  g_scratchArmed.store(true);
}

void StopCleanup::FolderWatch::Ended() noexcept { g_scratchArmed.store(false); }

// The handler removes the names itself, whatever the process is doing.
bool StopCleanup::FolderWatch::Stopping() const noexcept { return false; }

}  // namespace velkaro::cli
