// Owning holders of Win32 handles: each kind is closed by the call that kind
// needs when its holder goes, on every path out, thrown ones included.
// Move-only; used by the thread that owns it. Windows only.
#pragma once

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <utility>

namespace velkaro {

// One kind of handle: its type, the value that holds nothing, and its close.
// `Traits` gives Native, Empty(), IsValid(Native) and Close(Native).
template <typename Traits>
class Win32Handle {
 public:
  using Native = typename Traits::Native;

  Win32Handle() noexcept = default;
  explicit Win32Handle(Native handle) noexcept : handle_(handle) {}
  Win32Handle(Win32Handle&& other) noexcept : handle_(std::exchange(other.handle_, Traits::Empty())) {}
  Win32Handle& operator=(Win32Handle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, Traits::Empty());
    }
    return *this;
  }
  Win32Handle(const Win32Handle&) = delete;
  Win32Handle& operator=(const Win32Handle&) = delete;
  ~Win32Handle() { Reset(); }

  bool IsOpen() const noexcept { return Traits::IsValid(handle_); }
  Native Get() const noexcept { return handle_; }
  // Closes the handle held, if any, and gives the slot for a call that opens
  // one through an out-parameter (RegOpenKeyExW, BCryptCreateHash).
  Native* Put() noexcept {
    Reset();
    return &handle_;
  }
  void Reset() noexcept {
    if (IsOpen()) Traits::Close(std::exchange(handle_, Traits::Empty()));
    handle_ = Traits::Empty();
  }

 private:
  Native handle_ = Traits::Empty();
};

// A kernel object's handle (CreateFileW): CloseHandle.
struct KernelHandleTraits {
  using Native = HANDLE;
  static Native Empty() noexcept { return INVALID_HANDLE_VALUE; }
  static bool IsValid(Native handle) noexcept { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
  static void Close(Native handle) noexcept { ::CloseHandle(handle); }
};
using KernelHandle = Win32Handle<KernelHandleTraits>;

// A search of FindFirstFileExW: FindClose.
struct FindHandleTraits {
  using Native = HANDLE;
  static Native Empty() noexcept { return INVALID_HANDLE_VALUE; }
  static bool IsValid(Native handle) noexcept { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
  static void Close(Native handle) noexcept { ::FindClose(handle); }
};
using FindHandle = Win32Handle<FindHandleTraits>;

// An open registry key (RegOpenKeyExW): RegCloseKey.
struct RegistryKeyTraits {
  using Native = HKEY;
  static Native Empty() noexcept { return nullptr; }
  static bool IsValid(Native key) noexcept { return key != nullptr; }
  static void Close(Native key) noexcept { ::RegCloseKey(key); }
};
using RegistryKey = Win32Handle<RegistryKeyTraits>;

}  // namespace velkaro

#endif
