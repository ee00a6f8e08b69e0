#include "stop_cleanup.h"

#include <atomic>
#include <cstddef>
#include <string>

#include "system/file_io.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>

#include <csignal>
#endif

namespace velkaro::cli {
namespace {

// The temporary's name, built before it is needed: the handler only reads it.
#ifdef _WIN32
using Char = wchar_t;
constexpr std::size_t kMaxName = 32768;
#else
using Char = char;
constexpr std::size_t kMaxName = 4096;
#endif
Char g_name[kMaxName];
// Set once g_name holds a temporary of ours, cleared before it changes.
std::atomic<bool> g_armed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read from a signal handler");

#ifdef _WIN32

// Runs on a thread of its own; returning FALSE lets the default handler end the process.
BOOL WINAPI OnStop(DWORD /*event*/) {
  if (g_armed.load()) ::DeleteFileW(g_name);  // the writer's handle lets deleting in
  return FALSE;
}

#else

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnStop(int signal) {
  if (g_armed.load()) ::unlink(g_name);
  // Again, with the default action: the process ends as the signal asks.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

#endif

}  // namespace

StopCleanup::StopCleanup() noexcept {
#ifdef _WIN32
  ::SetConsoleCtrlHandler(OnStop, TRUE);
#else
  for (const int signal : kStopSignals) {
    struct sigaction old {};
    if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
#endif
}

StopCleanup::~StopCleanup() {
  Ended();
#ifdef _WIN32
  ::SetConsoleCtrlHandler(OnStop, FALSE);
#endif
}

void StopCleanup::Began(const std::filesystem::path& path) noexcept {
  g_armed.store(false);
  try {
#ifdef _WIN32
    const std::wstring name = SystemPath(path);
#else
    const std::string& name = path.native();
#endif
    if (name.size() >= kMaxName) return;
    name.copy(g_name, name.size());
    g_name[name.size()] = Char{0};
    g_armed.store(true);
  } catch (...) {  // the name could not be built: left to the next run
  }
}

void StopCleanup::Ended() noexcept { g_armed.store(false); }

}  // namespace velkaro::cli
