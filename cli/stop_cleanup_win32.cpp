// The clean-up on a stop on Windows: Ctrl+C, Ctrl+Break or closing the console.
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <string>

#include "stop_cleanup.h"
#include "system/file_io.h"

namespace velkaro::cli {
namespace {

// The names, built before they are needed: the handler only reads them.
constexpr std::size_t kMaxName = 32768;
wchar_t g_name[kMaxName];
// Set once g_name holds a temporary of ours, cleared before it changes.
std::atomic<bool> g_armed{false};

// A scratch folder's files, then the folder itself.
constexpr std::size_t kMaxScratchFiles = 8;
wchar_t g_scratch[kMaxScratchFiles + 1][kMaxName];
std::size_t g_scratchFiles = 0;
// Set once g_scratch holds a scratch folder's names, cleared once it is gone.
std::atomic<bool> g_scratchArmed{false};
// Set by the handler: the thread that made the folder removes it.
std::atomic<bool> g_stopping{false};
// Signalled whenever no scratch folder is ours.
HANDLE g_scratchGone = nullptr;

// How long the handler waits for the folder to go: within the time Windows
// gives a closing console's handlers.
constexpr DWORD kScratchWaitMs = 4000;

// Runs on a thread of its own; returning FALSE lets the default handler end the process.
BOOL WINAPI OnStop(DWORD /*event*/) {
  if (g_armed.load()) ::DeleteFileW(g_name);  // the writer's handle lets deleting in
  // SQLite's handles on the files do not let deleting in: the thread that
  // made the folder closes them and removes it when it sees the stop.
  g_stopping.store(true);
  if (g_scratchArmed.load() && g_scratchGone != nullptr) ::WaitForSingleObject(g_scratchGone, kScratchWaitMs);
  if (g_scratchArmed.load()) {  // best effort, if it did not go in time
    for (std::size_t i = 0; i < g_scratchFiles; ++i) ::DeleteFileW(g_scratch[i]);
    ::RemoveDirectoryW(g_scratch[g_scratchFiles]);
  }
  return FALSE;
}

// Copies `name` into `slot`; false when it does not fit or cannot be built.
bool Keep(const std::filesystem::path& path, wchar_t (&slot)[kMaxName]) noexcept {
  try {
    const std::wstring name = SystemPath(path);
    if (name.size() >= kMaxName) return false;
    name.copy(slot, name.size());
    slot[name.size()] = L'\0';
    return true;
  } catch (...) {  // the name could not be built: left to the next run
    return false;
  }
}

}  // namespace

StopCleanup::StopCleanup() noexcept {
  if (g_scratchGone == nullptr) g_scratchGone = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
  ::SetConsoleCtrlHandler(OnStop, TRUE);
}

StopCleanup::~StopCleanup() {
  Ended();
  folders_.Ended();
  ::SetConsoleCtrlHandler(OnStop, FALSE);
}

void StopCleanup::Began(const std::filesystem::path& path) noexcept {
  g_armed.store(false);
  if (Keep(path, g_name)) g_armed.store(true);
}

void StopCleanup::Ended() noexcept { g_armed.store(false); }

void StopCleanup::FolderWatch::Began(const std::filesystem::path& folder,
                                     const std::vector<std::filesystem::path>& files) noexcept {
  g_scratchArmed.store(false);
  if (files.size() > kMaxScratchFiles) return;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!Keep(files[i], g_scratch[i])) return;
  }
  if (!Keep(folder, g_scratch[files.size()])) return;
  g_scratchFiles = files.size();
  if (g_scratchGone != nullptr) ::ResetEvent(g_scratchGone);
  g_scratchArmed.store(true);
}

void StopCleanup::FolderWatch::Ended() noexcept {
  g_scratchArmed.store(false);
  if (g_scratchGone != nullptr) ::SetEvent(g_scratchGone);
}

bool StopCleanup::FolderWatch::Stopping() const noexcept { return g_stopping.load(); }

}  // namespace velkaro::cli
