/*
 * Finds, reads and drives real windows from a test's own thread while the dialog under test runs
 * on another. Searches and waits poll every 10 ms; keys are either posted straight to a window or
 * typed through the system's input. A program's main enters through RunDialogTests, which first
 * moves the run to a private desktop, so that other test programs cannot take its foreground or
 * focus. CloseMessageBox builds on the search, wait and read helpers, and GateFileOps holds a
 * file's opening until the test lets it go on.
 */
#include "win32_test_support.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string_view>
#include <thread>

namespace velkaro::test {

HWND WaitForWindow(const std::function<HWND()>& found, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Asked before the clock is looked at, so `found` runs at least once even with a zero timeout.
    if (HWND hwnd = found()) return hwnd;
    if (std::chrono::steady_clock::now() > end) return nullptr;
    std::this_thread::sleep_for(10ms);
  }
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    // One last try: the condition may have come true during the final sleep, and a slow machine
    // should not fail for that.
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(10ms);
  }
}

namespace {

struct Search {
  HWND owner;
  const wchar_t* caption;
  DWORD pid;
  HWND found;
};

// EnumWindows calls this for each top-level window: TRUE goes on to the next, FALSE ends the
// search with the first match stored. The caption comes last because reading it from a window of
// this process sends that window a message, which waits for its thread.
BOOL CALLBACK MatchWindow(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  if (!IsWindowVisible(hwnd)) return TRUE;
  if (search->owner != nullptr && GetWindow(hwnd, GW_OWNER) != search->owner) return TRUE;
  if (search->pid != 0) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != search->pid) return TRUE;
  }
  if (search->caption != nullptr && WindowText(hwnd) != search->caption) return TRUE;
  search->found = hwnd;
  return FALSE;
}

}  // namespace

HWND FindOwnedWindow(HWND owner, const wchar_t* caption, DWORD pid) {
  Search search{owner, caption, pid, nullptr};
  // The return value is no use here: EnumWindows also returns FALSE when the callback stops it on
  // a match. `found` tells, and stays null if nothing matched.
  EnumWindows(&MatchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindProcessWindow(DWORD pid, const wchar_t* caption) { return FindOwnedWindow(nullptr, caption, pid); }

std::wstring WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  // One more than the length, for the terminator. The length may be larger than the text really
  // is, or the text may change before it is read, so the count that was copied sets the final
  // size: for "OK", 3 characters are reserved and 2 are kept.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return text;
}

std::wstring ClassName(HWND hwnd) {
  // 256 characters hold the longest class name that Windows allows.
  wchar_t name[256] = {};
  const int length = GetClassNameW(hwnd, name, 256);
  return std::wstring(name, static_cast<std::size_t>(std::max(length, 0)));
}

RECT ChildRect(HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  // Null stands for the screen. The rectangle goes through as two points, its corners; passing
  // both in one call also keeps left and right in order when the parent is mirrored.
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

HWND FocusOf(DWORD thread) {
  GUITHREADINFO info{};
  // GetGUIThreadInfo fails unless the size is filled in beforehand.
  info.cbSize = sizeof(info);
  if (!GetGUIThreadInfo(thread, &info)) return nullptr;
  return info.hwndFocus;
}

// Builds the lParam that a real key press carries: repeat count 1 in the low word, the scan code
// from bit 16, and bit 29 for Alt. Scan code 0x1C without Alt gives 0x001C0001 for the key down.
void PressKey(HWND target, UINT vk, bool alt) {
  const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
  const LPARAM context = alt ? (1L << 29) : 0;
  const UINT down = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
  const UINT up = alt ? WM_SYSKEYUP : WM_KEYUP;
  PostMessageW(target, down, vk, 1 | scan | context);
  // A release also sets bit 30 (the key was down before) and bit 31 (it is going up): scan code
  // 0x1C without Alt gives 0xC01C0001.
  PostMessageW(target, up, vk, static_cast<LPARAM>(1 | scan | context | (1L << 30) | (1UL << 31)));
}

void PressKeyOn(HWND dialog, UINT vk, bool alt) {
  HWND focus = FocusOf(GetWindowThreadProcessId(dialog, nullptr));
  PressKey(focus != nullptr ? focus : dialog, vk, alt);
}

bool TypeKey(HWND window, UINT vk) {
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  // SendInput names no target; the key goes to whatever has the keyboard. So both the foreground
  // window and the focus, on the window itself or on one of its controls, must be right before
  // anything is typed.
  const bool ready = WaitUntil([&] {
    HWND focus = FocusOf(thread);
    return GetForegroundWindow() == window && (focus == window || IsChild(window, focus));
  });
  if (!ready) return false;
  INPUT inputs[2] = {};
  for (INPUT& input : inputs) {
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(vk);
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  }
  // Both entries were filled alike; this turns the second into the release, so the key is not left
  // held down.
  inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
  return SendInput(2, inputs, sizeof(INPUT)) == 2;
}

namespace {

// The flush marker, numbered in its wParam; the window keeps the last number it saw.
const UINT kFlushMarker = RegisterWindowMessageW(L"velkaro-test-flush-marker");
constexpr wchar_t kFlushNextProc[] = L"velkaro-test-flush-next";
// Counts on across calls, so a late marker of an earlier call cannot pass for a new one: if one
// call used 1 and 2, the next waits for 3, and a late 2 is still too low.
std::atomic<WPARAM> g_markersPosted{0};
std::atomic<WPARAM> g_markerSeen{0};

LRESULT CALLBACK FlushProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kFlushMarker) {
    g_markerSeen = wParam;
    return 0;
  }
  return CallWindowProcW(reinterpret_cast<WNDPROC>(GetPropW(hwnd, kFlushNextProc)), hwnd, message, wParam, lParam);
}

}  // namespace

bool FlushPosted(HWND window, std::chrono::milliseconds timeout) {
  // The window's procedure is wrapped for the markers' time only; a marker
  // that comes after goes to the window's own procedure, which ignores it.
  const LONG_PTR next = GetWindowLongPtrW(window, GWLP_WNDPROC);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the window procedure, which the window keeps as an integer
  if (next == 0 || !SetPropW(window, kFlushNextProc, reinterpret_cast<HANDLE>(next))) return false;
  // Comes after the property is set, since the window's thread may enter FlushProc at once and
  // needs the next procedure from there.
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FlushProc));
  bool flushed = true;
  // Messages posted by the handlers of earlier messages can land behind the first marker. The
  // second is posted once the first was seen, and so stands behind those too.
  for (int round = 0; round < 2 && flushed; ++round) {
    const WPARAM marker = ++g_markersPosted;
    flushed = PostMessageW(window, kFlushMarker, marker, 0) != FALSE &&
              WaitUntil([&] { return g_markerSeen >= marker || !IsWindow(window); }, timeout) &&
              g_markerSeen >= marker;
  }
  if (IsWindow(window)) {
    // The procedure goes back before the property is removed; the other way round, a message in
    // between would reach FlushProc with no procedure to pass it to.
    SetWindowLongPtrW(window, GWLP_WNDPROC, next);
    RemovePropW(window, kFlushNextProc);
  }
  return flushed;
}

std::optional<int> RunOnOwnDesktop(int argc, char** argv) {
  static constexpr std::wstring_view kPrefix = L"velkaro-tests-";
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--gtest_list_tests") return std::nullopt;
  }
  // The desktop's name is how the started copy knows itself: on "velkaro-tests-1234" it returns
  // nothing and runs the tests, instead of starting yet another copy.
  wchar_t current[256] = {};
  DWORD length = 0;
  if (GetUserObjectInformationW(GetThreadDesktop(GetCurrentThreadId()), UOI_NAME, current, sizeof(current),
                                &length) &&
      std::wstring_view(current).substr(0, kPrefix.size()) == kPrefix) {
    return std::nullopt;
  }
  std::wstring name = std::wstring(kPrefix) + std::to_wstring(GetCurrentProcessId());
  HDESK desktop = CreateDesktopW(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  if (desktop == nullptr) {
    std::fprintf(stderr, "cannot make a desktop for the tests (error %lu)\n", GetLastError());
    return 1;
  }
  // A new process's threads start on its parent's desktop, the first one alone
  // on the desktop its start-up information names: this thread moves first.
  if (!SetThreadDesktop(desktop)) {
    std::fprintf(stderr, "cannot move to the tests' desktop (error %lu)\n", GetLastError());
    CloseDesktop(desktop);
    return 1;
  }
  wchar_t program[MAX_PATH * 4] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH * 4);
  // CreateProcessW may write into its command line, so it gets a copy of its own.
  std::wstring commandLine = GetCommandLineW();
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.lpDesktop = name.data();
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  // The child writes to the same console or pipes as this process. That takes all three:
  // STARTF_USESTDHANDLES, handles marked as inheritable, and TRUE for inheritance in
  // CreateProcessW.
  for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
    std::fprintf(stderr, "cannot start the tests on their own desktop (error %lu)\n", GetLastError());
    CloseDesktop(desktop);
    return 1;
  }
  WaitForSingleObject(info.hProcess, INFINITE);
  // Stays 1, a failure, if the exit code cannot be read.
  DWORD code = 1;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  CloseDesktop(desktop);
  return static_cast<int>(code);
}

SeenBox ReadMessageBox(HWND box) {
  SeenBox seen;
  seen.caption = WindowText(box);
  seen.owner = GetWindow(box, GW_OWNER);
  for (HWND child : Children(box)) {
    const std::wstring kind = ClassName(child);
    if (_wcsicmp(kind.c_str(), L"Button") == 0) {
      seen.buttons.push_back(WindowText(child));
    } else if (_wcsicmp(kind.c_str(), L"Static") == 0) {
      // The icon and the text are both Static controls; the style's type bits tell them apart. Of
      // the others, the first with any text gives the message.
      if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        seen.icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
      } else if (seen.text.empty()) {
        seen.text = WindowText(child);
      }
    }
  }
  return seen;
}

SeenBox CloseMessageBox(HWND owner, DWORD pid) {
  HWND box = WaitForWindow([&] {
    HWND found = FindOwnedWindow(owner, nullptr, pid);
    // #32770 is the system's class for dialogs, message boxes included. Another window of the same
    // owner is passed over and the polling goes on.
    return found != nullptr && ClassName(found) == L"#32770" ? found : nullptr;
  });
  if (box == nullptr) return {};
  SeenBox seen = ReadMessageBox(box);
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
  // Waits for the box to be gone, so that a following search does not find the same one again.
  WaitUntil([&] { return !IsWindow(box); });
  return seen;
}

// Reports that a run has arrived, then blocks until Release. The lock is dropped before the real
// open, and once the gate is open later calls pass straight through.
NativeFile GateFileOps::Create(const wchar_t* path, std::uint32_t access, std::uint32_t share,
                               std::uint32_t disposition, std::uint32_t flags) noexcept {
  {
    std::unique_lock lock(m_mutex);
    m_entered = true;
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return m_open; });
  }
  return FileOps::Create(path, access, share, disposition, flags);
}

void GateFileOps::Release() {
  {
    std::lock_guard lock(m_mutex);
    m_open = true;
  }
  m_changed.notify_all();
}

bool GateFileOps::WaitEntered(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_mutex);
  // m_entered is never reset, so this returns at once after the first arrival; false means that no
  // open came in time.
  return m_changed.wait_for(lock, timeout, [this] { return m_entered; });
}

int RunDialogTests(int argc, char** argv) {
  // Before InitGoogleTest, which takes its own flags out of argv: RunOnOwnDesktop still has to see
  // --gtest_list_tests there.
  if (const std::optional<int> code = RunOnOwnDesktop(argc, argv)) return *code;
  ::testing::InitGoogleTest(&argc, argv);
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);
  return RUN_ALL_TESTS();
}

}  // namespace velkaro::test
