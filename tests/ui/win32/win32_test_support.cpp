/*
 * Helpers for driving a windowed program from outside and for preparing the game files it works
 * on. Polling loops wait for windows or conditions, searches pick top-level windows by owner,
 * caption and process, and key presses are posted to a window or injected as system input. Message
 * boxes are found, read and then closed in one call built from those pieces. A gated file layer
 * can hold a file open in progress until a test releases it, and scratch folders last as long as
 * their object.
 */
#include "win32_test_support.h"

#include <algorithm>
#include <random>
#include <thread>

namespace velkaro::test {

HWND WaitForWindow(const std::function<HWND()>& found, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (HWND hwnd = found()) return hwnd;
    if (std::chrono::steady_clock::now() > end) return nullptr;
    std::this_thread::sleep_for(10ms);
  }
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    // The condition is tested once more after the deadline, so one that came true during the last
    // sleep still counts.
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(10ms);
  }
}

namespace {

// A null owner or caption, or a zero pid, leaves that criterion out of the match.
struct Search {
  HWND owner;
  const wchar_t* caption;
  DWORD pid;
  HWND found;
};

// Returning TRUE moves the enumeration on to the next window; FALSE ends it at the first match.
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
  EnumWindows(&MatchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindProcessWindow(DWORD pid, const wchar_t* caption) { return FindOwnedWindow(nullptr, caption, pid); }

std::wstring WindowText(HWND hwnd) {
  const int length = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(hwnd, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(std::max(copied, 0)));
  return text;
}

std::wstring ClassName(HWND hwnd) {
  wchar_t name[256] = {};
  const int length = GetClassNameW(hwnd, name, 256);
  return std::wstring(name, static_cast<std::size_t>(std::max(length, 0)));
}

RECT ChildRect(HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  // A RECT is laid out as two POINTs, so both corners go from screen to parent client coordinates
  // in one call.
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

// Focus belongs to a thread's input queue, and GetFocus would only see the caller's own, so the
// other thread is asked about explicitly.
HWND FocusOf(DWORD thread) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  if (!GetGUIThreadInfo(thread, &info)) return nullptr;
  return info.hwndFocus;
}

// Builds the lParam a real key press carries: repeat count 1, scan code from bit 16, Alt in bit
// 29. The release also sets bits 30 and 31 (was down, now going up). With scan code 0x1C, down is
// 0x001C0001 and up is 0xC01C0001.
void PressKey(HWND target, UINT vk, bool alt) {
  const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
  const LPARAM context = alt ? (1L << 29) : 0;
  const UINT down = alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
  const UINT up = alt ? WM_SYSKEYUP : WM_KEYUP;
  PostMessageW(target, down, vk, 1 | scan | context);
  PostMessageW(target, up, vk, static_cast<LPARAM>(1 | scan | context | (1L << 30) | (1UL << 31)));
}

void PressKeyOn(HWND dialog, UINT vk, bool alt) {
  HWND focus = FocusOf(GetWindowThreadProcessId(dialog, nullptr));
  PressKey(focus != nullptr ? focus : dialog, vk, alt);
}

// Goes through the system's input queue to whichever window has the keyboard, unlike the posted
// messages of PressKey.
void TypeKey(UINT vk) {
  INPUT inputs[2] = {};
  for (INPUT& input : inputs) {
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = static_cast<WORD>(vk);
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
  }
  inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, inputs, sizeof(INPUT));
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
      if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
        seen.icon = reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
      } else if (seen.text.empty()) {
        seen.text = WindowText(child);
      }
    }
  }
  return seen;
}

// Gives an empty SeenBox if no box appears in time. Contents are read before OK is posted, because
// the controls vanish with the box.
SeenBox CloseMessageBox(HWND owner, DWORD pid) {
  HWND box = WaitForWindow([&] {
    HWND found = FindOwnedWindow(owner, nullptr, pid);
    return found != nullptr && ClassName(found) == L"#32770" ? found : nullptr;
  });
  if (box == nullptr) return {};
  SeenBox seen = ReadMessageBox(box);
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
  // Waiting for the box to go keeps a following search from finding it again.
  WaitUntil([&] { return !IsWindow(box); });
  return seen;
}

NativeFile GateFileOps::Create(const wchar_t* path, std::uint32_t access, std::uint32_t share,
                               std::uint32_t disposition, std::uint32_t flags) noexcept {
  {
    std::unique_lock lock(m_mutex);
    m_entered = true;
    m_changed.notify_all();
    // Waiting gives up the mutex, so Release and WaitEntered can take it meanwhile. Once the gate
    // is open, later calls pass straight through.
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
  return m_changed.wait_for(lock, timeout, [this] { return m_entered; });
}

// The stretch must fit: offset plus its length may not exceed size. With size 100, offset 40 and a
// 10-byte stretch, bytes 0-39 are 0x90, 40-49 the stretch and 50-99 0xCC.
Bytes GameFile(GameEdition edition, std::size_t size, std::size_t offset) {
  const ByteString stretch = BuildStretch(edition, kOriginalSize);
  Bytes bytes(size, 0x90);
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(offset + stretch.size()), bytes.end(), 0xCC);
  std::copy(stretch.begin(), stretch.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  return bytes;
}

Bytes PatchedGameFile(GameEdition edition, ResolutionPreset preset, std::size_t size, std::size_t offset) {
  Bytes bytes = GameFile(edition, size, offset);
  const ByteString replacement = BuildReplacement(edition, preset);
  // Overwrites in place, so the file keeps its length and the bytes outside the replacement stay
  // as GameFile made them.
  std::copy(replacement.begin(), replacement.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  return bytes;
}

ScratchDir::ScratchDir() {
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    m_path = base / (L"velkaro-ui-" + std::to_wstring(random()));
    // False means the name is already taken, so another random one is tried; other failures throw.
    if (std::filesystem::create_directory(m_path)) break;
  }
}

ScratchDir::~ScratchDir() {
  std::error_code error;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(m_path, error);
}

}  // namespace velkaro::test
