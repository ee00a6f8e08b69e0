// Windows only: the tests that write keys the stores' sources read (and run
// find over the whole registry) hold this lock, so that two test programs of
// one Wine prefix or Windows session never see each other's keys.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace velkaro::testing {

// Held from construction to destruction, across processes; a holder that dies
// hands it on (WAIT_ABANDONED still grants it).
class RegistryLock {
 public:
  RegistryLock() : mutex_(::CreateMutexW(nullptr, FALSE, L"Local\\velkaro-tests-registry")) {
    if (mutex_ != nullptr) ::WaitForSingleObject(mutex_, INFINITE);
  }
  ~RegistryLock() {
    if (mutex_ == nullptr) return;
    ::ReleaseMutex(mutex_);
    ::CloseHandle(mutex_);
  }
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;

 private:
  HANDLE mutex_;
};

}  // namespace velkaro::testing
