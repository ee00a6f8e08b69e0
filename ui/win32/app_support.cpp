#include "win32/app_support.h"

#include <algorithm>
#include <vector>

#include "win32/dialog_language.h"
#include "words/catalog.h"

namespace velkaro::win32 {

std::filesystem::path ProgramFile() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      return {};
    }
    if (length < buffer.size()) {
      return std::filesystem::path(std::wstring(buffer.data(), length));
    }
    // Truncated: the name fills the buffer exactly.
    buffer.resize(buffer.size() * 2);
  }
}

std::wstring ProgramName() { return ProgramFile().stem().wstring(); }

int AppMessageBox(HWND owner, const std::wstring& text) {
  HWND box_owner = owner != nullptr ? GetLastActivePopup(owner) : nullptr;
  // A right-to-left language reads and aligns its box from the right.
  const UINT reading = IsRightToLeft(words::CurrentLanguage()) ? MB_RTLREADING | MB_RIGHT : 0;
  return MessageBoxW(box_owner, text.c_str(), ProgramName().c_str(), MB_OK | MB_ICONEXCLAMATION | reading);
}

std::wstring LoadResString(HINSTANCE instance, UINT id) {
  // Strings are stored sixteen to a block, each counted by its first character.
  const HRSRC found = FindInLanguage(instance, RT_STRING, MAKEINTRESOURCEW(id / 16 + 1), words::CurrentLanguage());
  const HGLOBAL loaded = found != nullptr ? LoadResource(instance, found) : nullptr;
  const auto* text = loaded != nullptr ? static_cast<const wchar_t*>(LockResource(loaded)) : nullptr;
  if (text == nullptr) {
    return {};
  }
  const wchar_t* const end = text + SizeofResource(instance, found) / sizeof(wchar_t);
  for (UINT i = 0; i < id % 16 && text < end; ++i) {
    text += 1 + static_cast<std::size_t>(*text);
  }
  if (text >= end || static_cast<std::size_t>(end - text - 1) < static_cast<std::size_t>(*text)) {
    return {};
  }
  return std::wstring(text + 1, static_cast<std::size_t>(*text));
}

void CenterWindow(HWND window, HWND over) {
  RECT work{};
  if (over != nullptr) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(MonitorFromWindow(over, MONITOR_DEFAULTTONEAREST), &info)) {
      return;
    }
    work = info.rcWork;
  } else if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
    return;
  }
  RECT target = work;
  if (over != nullptr && !GetWindowRect(over, &target)) {
    return;
  }
  RECT rect{};
  if (!GetWindowRect(window, &rect)) {
    return;
  }
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  int x = target.left + (target.right - target.left - width) / 2;
  int y = target.top + (target.bottom - target.top - height) / 2;
  // Inside the work area, its top-left corner first.
  x = std::max(std::min(x, static_cast<int>(work.right) - width), static_cast<int>(work.left));
  y = std::max(std::min(y, static_cast<int>(work.bottom) - height), static_cast<int>(work.top));
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace velkaro::win32
