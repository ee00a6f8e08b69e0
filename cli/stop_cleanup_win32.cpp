// The clean-up on a stop on Windows: Ctrl+C, Ctrl+Break or closing the console.
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <string>

#include "stop_cleanup.h"
#include "system/file_io.h"

namespace velkaro::cli {
namespace {

// The temporary's name, built before it is needed: the handler only reads it.
constexpr std::size_t kMaxName = 32768;
wchar_t g_name[kMaxName];
// Set once g_name holds a temporary of ours, cleared before it changes.
std::atomic<bool> g_armed{false};

// Runs on a thread of its own; returning FALSE lets the default handler end the process.
BOOL WINAPI OnStop(DWORD /*event*/) {
  if (g_armed.load()) ::DeleteFileW(g_name);  // the writer's handle lets deleting in
  return FALSE;
}

}  // namespace

StopCleanup::StopCleanup() noexcept { ::SetConsoleCtrlHandler(OnStop, TRUE); }

StopCleanup::~StopCleanup() {
  Ended();
  ::SetConsoleCtrlHandler(OnStop, FALSE);
}

void StopCleanup::Began(const std::filesystem::path& path) noexcept {
  g_armed.store(false);
  try {
    const std::wstring name = SystemPath(path);
    if (name.size() >= kMaxName) return;
    name.copy(g_name, name.size());
    g_name[name.size()] = L'\0';
    g_armed.store(true);
  } catch (...) {  // the name could not be built: left to the next run
  }
}

void StopCleanup::Ended() noexcept { g_armed.store(false); }

}  // namespace velkaro::cli
