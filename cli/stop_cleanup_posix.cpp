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

// The temporary's name, built before it is needed: the handler only reads it.
constexpr std::size_t kMaxName = 4096;
char g_name[kMaxName];
// Set once g_name holds a temporary of ours, cleared before it changes.
std::atomic<bool> g_armed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read from a signal handler");

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnStop(int signal) {
  if (g_armed.load()) ::unlink(g_name);
  // Again, with the default action: the process ends as the signal asks.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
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

StopCleanup::~StopCleanup() { Ended(); }

void StopCleanup::Began(const std::filesystem::path& path) noexcept {
  g_armed.store(false);
  const std::string& name = path.native();
  if (name.size() >= kMaxName) return;
  name.copy(g_name, name.size());
  g_name[name.size()] = '\0';
  g_armed.store(true);
}

void StopCleanup::Ended() noexcept { g_armed.store(false); }

}  // namespace velkaro::cli
