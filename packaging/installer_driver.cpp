// Drives the interactive installer as a user would, by window messages, for the
// installer checks under Wine:
//   installer_driver INSTALLER STEP...
// starts INSTALLER and then takes the steps in order on its wizard:
//   next             waits for a page not yet acted on and its Next button to be
//                    enabled, then presses it (Next, I Agree, Install, Finish)
//   dir=PATH         types PATH into the install folder page's folder box
//   browse           presses Browse... and accepts the folder the chooser opens on
//   expect-dir=PATH  fails unless the folder box holds PATH (a trailing backslash aside)
//   startmenu=NAME   types NAME into the Start-menu folder page's folder box
//   finish           waits for the last page, once the install has run, and
//                    presses Finish
//   expect-next=TEXT fails unless the page's Next button says TEXT
//   box=TEXT         waits for a message box over the wizard, fails unless it
//                    says TEXT, and presses its OK
//   cancel           waits for the Cancel button to be enabled (once an install
//                    has stopped, the one that closes the wizard) and presses it
// Exits with the installer's exit status once it has ended (NSIS': 0 done, 1
// cancelled, 2 stopped by the script), or 3 if a step fails (a window that does not come within a minute, a folder box that holds
// something else), with the reason on stderr.
#include <windows.h>
// Needs windows.h first.
#include <shellapi.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// The wizard's control ids (those of the installer's dialog templates).
constexpr int kNextButton = 1;
constexpr int kFolderBox = 1019;
constexpr int kBrowseButton = 1001;

constexpr auto kPatience = std::chrono::seconds(60);

struct Failure {
  std::wstring reason;
};

std::string Narrow(const std::wstring& text) {
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

// A control's text, asked of its own process.
std::wstring TextOf(HWND window) {
  DWORD_PTR length = 0;
  SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length);
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 5000,
                      &copied);
  text.resize(copied);
  return text;
}

void SetText(HWND window, const std::wstring& text) {
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG, 5000, &ignored);
}

// Presses a button the way a click does: its dialog gets the notification.
void Press(HWND dialog, int id) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

struct DialogSearch {
  DWORD process;
  std::vector<HWND> found;
};

BOOL CALLBACK AddDialogOfProcess(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<DialogSearch*>(data);  // NOLINT(performance-no-int-to-ptr): from DialogsOf
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->process && IsWindowVisible(window) && ClassOf(window) == L"#32770") {
    search->found.push_back(window);
  }
  return TRUE;
}

// The visible top-level dialogs of a process.
std::vector<HWND> DialogsOf(DWORD process) {
  DialogSearch search{process, {}};
  EnumWindows(&AddDialogOfProcess, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The wizard's current page: the visible dialog inside its window.
HWND PageOf(HWND wizard) {
  for (HWND child = GetWindow(wizard, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (IsWindowVisible(child) && ClassOf(child) == L"#32770") return child;
  }
  return nullptr;
}

BOOL CALLBACK TakeVisibleEdit(HWND child, LPARAM data) {
  if (ClassOf(child) != L"Edit" || !IsWindowVisible(child)) return TRUE;
  *reinterpret_cast<HWND*>(data) = child;  // NOLINT(performance-no-int-to-ptr): from EditIn
  return FALSE;
}

// The first visible edit box anywhere inside a window.
HWND EditIn(HWND window) {
  HWND found = nullptr;
  EnumChildWindows(window, &TakeVisibleEdit, reinterpret_cast<LPARAM>(&found));
  return found;
}

template <typename Condition>
void WaitFor(const wchar_t* what, Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) throw Failure{std::wstring(L"no ") + what + L" within a minute"};
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

class Driver {
 public:
  explicit Driver(DWORD process) : process_(process) {}

  void Step(const std::wstring& step) {
    std::printf("step %s\n", Narrow(step).c_str());
    std::fflush(stdout);
    if (step == L"next") return Next();
    if (step == L"browse") return Browse();
    if (step == L"finish") return Finish();
    if (step == L"cancel") {
      WaitFor(L"enabled Cancel button", [&] { return IsWindowEnabled(GetDlgItem(Wizard(), IDCANCEL)) != FALSE; });
      return Press(Wizard(), IDCANCEL);
    }
    const size_t equals = step.find(L'=');
    if (equals == std::wstring::npos) throw Failure{L"unknown step " + step};
    const std::wstring name = step.substr(0, equals);
    const std::wstring value = step.substr(equals + 1);
    if (name == L"dir") return SetText(FolderBox(), value);
    if (name == L"expect-dir") {
      // The installer takes the folder without a trailing backslash.
      std::wstring held = TextOf(FolderBox());
      while (held.size() > 3 && held.back() == L'\\') held.pop_back();
      if (held != value) throw Failure{L"the folder box holds '" + held + L"', not '" + value + L"'"};
      return;
    }
    if (name == L"expect-next") {
      Page();
      const std::wstring said = TextOf(GetDlgItem(Wizard(), kNextButton));
      if (said != value) throw Failure{L"the Next button says '" + said + L"', not '" + value + L"'"};
      return;
    }
    if (name == L"box") return Box(value);
    if (name == L"startmenu") {
      HWND box = nullptr;
      WaitFor(L"Start-menu folder box", [&] { return (box = EditIn(Page())) != nullptr; });
      return SetText(box, value);
    }
    throw Failure{L"unknown step " + step};
  }

 private:
  HWND Wizard() {
    if (wizard_ == nullptr) {
      WaitFor(L"installer window", [&] {
        const std::vector<HWND> dialogs = DialogsOf(process_);
        if (dialogs.empty()) return false;
        wizard_ = dialogs.front();
        return true;
      });
    }
    return wizard_;
  }

  // The page after the one Next was last pressed on.
  HWND Page() {
    HWND page = nullptr;
    WaitFor(L"next wizard page", [&] {
      page = PageOf(Wizard());
      return page != nullptr && page != lastPage_;
    });
    return page;
  }

  HWND FolderBox() {
    HWND box = nullptr;
    WaitFor(L"install folder box", [&] { return (box = GetDlgItem(Page(), kFolderBox)) != nullptr; });
    return box;
  }

  void Next() {
    HWND page = Page();
    WaitFor(L"enabled Next button", [&] { return IsWindowEnabled(GetDlgItem(Wizard(), kNextButton)) != FALSE; });
    lastPage_ = page;
    Press(Wizard(), kNextButton);
  }

  void Finish() {
    WaitFor(L"Finish button", [&] {
      HWND button = GetDlgItem(Wizard(), kNextButton);
      return IsWindowEnabled(button) != FALSE && TextOf(button).find(L"Finish") != std::wstring::npos;
    });
    Press(Wizard(), kNextButton);
  }

  // A message box: a dialog of the installer's besides the wizard; its text is a static's.
  void Box(const std::wstring& expected) {
    HWND box = nullptr;
    WaitFor(L"message box", [&] {
      for (HWND dialog : DialogsOf(process_)) {
        if (dialog != Wizard()) box = dialog;
      }
      return box != nullptr;
    });
    std::wstring said;
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      if (ClassOf(child) == L"Static" && !TextOf(child).empty()) said = TextOf(child);
    }
    if (said != expected) throw Failure{L"the message box says '" + said + L"', not '" + expected + L"'"};
    Press(box, IDOK);
    WaitFor(L"closed message box", [&] { return IsWindow(box) == FALSE || IsWindowVisible(box) == FALSE; });
  }

  // The chooser opens on the folder in the box; OK takes that folder.
  void Browse() {
    HWND page = Page();
    Press(page, kBrowseButton);
    HWND chooser = nullptr;
    WaitFor(L"folder chooser", [&] {
      for (HWND dialog : DialogsOf(process_)) {
        if (dialog != Wizard()) chooser = dialog;
      }
      return chooser != nullptr;
    });
    // Let the chooser select its starting folder before it is accepted.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Press(chooser, IDOK);
    WaitFor(L"closed folder chooser", [&] { return IsWindow(chooser) == FALSE || IsWindowVisible(chooser) == FALSE; });
  }

  DWORD process_;
  HWND wizard_ = nullptr;
  HWND lastPage_ = nullptr;
};

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 2) {
    std::fprintf(stderr, "usage: installer_driver INSTALLER STEP...\n");
    return 3;
  }
  std::wstring command = L"\"" + std::wstring(argv[1]) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started) ==
      FALSE) {
    std::fprintf(stderr, "cannot start %s: error %lu\n", Narrow(argv[1]).c_str(), GetLastError());
    return 3;
  }
  CloseHandle(started.hThread);
  try {
    Driver driver(started.dwProcessId);
    for (int i = 2; i < argc; ++i) driver.Step(argv[i]);
  } catch (const Failure& failure) {
    std::fprintf(stderr, "installer_driver: %s\n", Narrow(failure.reason).c_str());
    TerminateProcess(started.hProcess, 3);
    CloseHandle(started.hProcess);
    return 3;
  }
  if (WaitForSingleObject(started.hProcess, 120000) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "installer_driver: the installer did not end\n");
    TerminateProcess(started.hProcess, 3);
    CloseHandle(started.hProcess);
    return 3;
  }
  DWORD status = 2;
  GetExitCodeProcess(started.hProcess, &status);
  CloseHandle(started.hProcess);
  LocalFree(argv);
  return static_cast<int>(status);
}
