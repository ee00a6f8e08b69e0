// Shared pieces of the Win32 dialog tests: finding and reading windows of the
// dialog's thread from a driving thread, keys, a file-ops gate that holds a
// run, game files, and scratch folders.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "system/file_io.h"
#include "model/patch_table.h"
#include "support/file_bytes.h"
#include "support/stretch_files.h"
#include "support/temp_dir.h"

namespace velkaro::test {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Polls `found` every few milliseconds until it returns a window or `timeout` passes.
HWND WaitForWindow(const std::function<HWND()>& found, std::chrono::milliseconds timeout = 20s);
// Polls `done` until it holds or `timeout` passes; returns its last value.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s);

// The visible top-level window owned by `owner` (any owner when null) in
// process `pid` (any when 0) whose caption is `caption` (any when null).
HWND FindOwnedWindow(HWND owner, const wchar_t* caption, DWORD pid = 0);
// The top-level window of process `pid` with the caption `caption`.
HWND FindProcessWindow(DWORD pid, const wchar_t* caption);

std::wstring WindowText(HWND hwnd);
std::wstring ClassName(HWND hwnd);
// The window's rectangle in its parent's client coordinates.
RECT ChildRect(HWND child);
// The children of `parent` in their sibling (template) order.
std::vector<HWND> Children(HWND parent);
// The window with the keyboard focus on `thread`'s queue, null if none.
HWND FocusOf(DWORD thread);

// Posts the key's down and up messages to `target`, as the keyboard would to
// the focused window (WM_SYSKEYDOWN for `alt`).
void PressKey(HWND target, UINT vk, bool alt = false);
// Presses `vk` on the focused window of `dialog`'s thread (the dialog itself when nothing has the focus).
void PressKeyOn(HWND dialog, UINT vk, bool alt = false);

// Types `vk` on the keyboard (SendInput) once `window` is the foreground window
// with the keyboard focus in it, so that the key reaches it through the system's
// own key handling (F1 to WM_HELP among it), which a posted key message
// bypasses. False, with nothing typed, if `window` never took the keyboard.
bool TypeKey(HWND window, UINT vk);

// Returns once `window`'s thread (one of this process's) has handled every
// message posted to it before the call, and those that these posted in turn: a
// marker posted behind them reaches the window, twice over. False if the window
// is destroyed first, or the markers are not handled within `timeout`.
bool FlushPosted(HWND window, std::chrono::milliseconds timeout = 20s);

// Runs a test program on a desktop of its own. Parallel test programs on one
// desktop share its foreground window and keyboard focus: a window that another
// program shows takes them from this one's dialog. Called first in main(): on
// the shared desktop it starts the program again, with the same command line, on
// a new desktop and returns that run's exit code; on its own desktop (or when
// only listing the tests) it returns nothing and main() runs the tests.
std::optional<int> RunOnOwnDesktop(int argc, char** argv);

// The whole main() of a program that tests the dialogs: its tests on a desktop
// of its own (RunOnOwnDesktop), with the common controls the dialogs use.
int RunDialogTests(int argc, char** argv);

// What a message box shows.
struct SeenBox {
  std::wstring caption;
  std::wstring text;
  HICON icon = nullptr;
  std::vector<std::wstring> buttons;
  HWND owner = nullptr;
};
SeenBox ReadMessageBox(HWND box);
// Waits for a message box owned by `owner`, reads it and presses its OK.
// An empty caption in the result means that none came.
SeenBox CloseMessageBox(HWND owner, DWORD pid = 0);

// File operations whose open waits until the test releases it, to hold a run
// while the test acts on the dialog. Thread-safe.
class GateFileOps : public FileOps {
 public:
  NativeFile Create(const wchar_t* path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition,
                    std::uint32_t flags) noexcept override;
  void Release();
  bool WaitEntered(std::chrono::milliseconds timeout = 20s);

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_entered = false;
  bool m_open = false;
};

using velkaro::testing::ReadBytes;
using velkaro::testing::WriteBytes;
// Game files and scratch folders.
using velkaro::BuildReplacement;
using velkaro::BuildStretch;
using velkaro::kOriginalSize;
using velkaro::testing::GameFile;
using velkaro::testing::TempDir;

}  // namespace velkaro::test
