// Velkaro_Widescreen.exe as shipped: its resources read back from the file,
// and a whole use of a renamed copy, driven from this process by keys and
// clicks as a user would. The registry check compares the Wine prefix's
// registry files saved before and after such a use (see registry_check.cmake).
#include <gtest/gtest.h>
#include <windows.h>
// Declared in terms of windows.h:
#include <dlgs.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "model/patch_table.h"
#include "win32/resource.h"
#include "win32_test_support.h"

using namespace velkaro::test;
using velkaro::GameEdition;
using velkaro::ResolutionPreset;

namespace {

// The built program; a path from the build system may be a Unix one, which
// Wine serves as drive Z:.
std::filesystem::path ProgramPath() {
  std::wstring path = std::filesystem::path(VELKARO_DIALOG_EXE).wstring();
  if (!path.empty() && path.front() == L'/') path = L"Z:" + path;
  return std::filesystem::path(path).make_preferred();
}

std::wstring VersionString(const std::vector<BYTE>& data, const wchar_t* name) {
  wchar_t* value = nullptr;
  UINT length = 0;
  const std::wstring key = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
  if (!VerQueryValueW(data.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) || value == nullptr) {
    return L"<missing>";
  }
  return std::wstring(value);
}

TEST(Program, VersionRecordReadsBack) {
  const std::wstring exe = ProgramPath().wstring();
  const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> data(size);
  ASSERT_TRUE(GetFileVersionInfoW(exe.c_str(), 0, size, data.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(1, 0));
  EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(0, 1));
  EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(1, 0));
  EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, static_cast<DWORD>(VS_FF_DEBUG));
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  struct Translation {
    WORD language;
    WORD codePage;
  }* translation = nullptr;
  ASSERT_TRUE(
      VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
  ASSERT_GE(length, sizeof(Translation));
  EXPECT_EQ(translation->language, 0x0409);
  EXPECT_EQ(translation->codePage, 1252);

  const std::map<std::wstring, std::wstring> expected = {
      {L"CompanyName", L"Quillmark"},
      {L"FileDescription", L"Velkaro Widescreen: plays the 640 x 480 mode of Velkaro 1 and 2 at a wide resolution"},
      {L"FileVersion", L"1.0.0.1"},
      {L"InternalName", L"Velkaro_Widescreen.exe"},
      {L"LegalCopyright", L"Copyright (C) 2016 Quillmark"},
      {L"OriginalFilename", L"Velkaro_Widescreen.exe"},
      {L"ProductName", L"Velkaro Widescreen"},
      {L"ProductVersion", L"1.0.0.1"},
  };
  for (const auto& [name, value] : expected) {
    EXPECT_EQ(VersionString(data, name.c_str()), value) << std::string(name.begin(), name.end());
  }
}

// The program file's resources, loaded as data.
class ProgramResources : public testing::Test {
 protected:
  void SetUp() override {
    m_module =
        LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(m_module, nullptr) << GetLastError();
  }
  void TearDown() override {
    if (m_module != nullptr) FreeLibrary(m_module);
  }
  std::string Resource(LPCWSTR type, LPCWSTR name) const {
    HRSRC found = FindResourceW(m_module, name, type);
    if (found == nullptr) return {};
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(m_module, found)));
    return std::string(bytes, SizeofResource(m_module, found));
  }
  HMODULE m_module = nullptr;
};

// Current Windows would put a 32-bit program without a requested execution
// level under file virtualisation, and a refused write into Program Files
// would then be reported as a success. Wine does not virtualise, so the
// manifest's text is what can be checked.
TEST_F(ProgramResources, ManifestAsksOnlyToRunAsInvoker) {
  const std::string manifest = Resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
  ASSERT_FALSE(manifest.empty());
  EXPECT_NE(manifest.find(R"(<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">)"),
            std::string::npos);
  EXPECT_NE(manifest.find(R"(<requestedExecutionLevel level="asInvoker"/>)"), std::string::npos);
  // No visual-styles or other dependency, no DPI, long-path or compatibility settings.
  for (const char* absent : {"dependency", "Common-Controls", "dpiAware", "longPathAware", "compatibility", "uiAccess",
                             "requireAdministrator", "highestAvailable"}) {
    EXPECT_EQ(manifest.find(absent), std::string::npos) << absent;
  }
  // One element each of trustInfo, security, requestedPrivileges, requestedExecutionLevel.
  std::size_t elements = 0;
  for (std::size_t at = manifest.find("<"); at != std::string::npos; at = manifest.find("<", at + 1)) {
    if (manifest.compare(at, 2, "</") != 0 && manifest.compare(at, 2, "<?") != 0) ++elements;
  }
  EXPECT_EQ(elements, 5u);
}

TEST_F(ProgramResources, IconGroupHoldsFourSizes) {
  const std::string group = Resource(RT_GROUP_ICON, MAKEINTRESOURCEW(IDI_APP_ICON));
  ASSERT_GE(group.size(), 6u);
  const auto* header = reinterpret_cast<const WORD*>(group.data());
  const WORD count = header[2];
  ASSERT_EQ(group.size(), 6u + 14u * count);
  std::set<int> sizes;
  for (WORD i = 0; i < count; ++i) {
    const auto* entry = reinterpret_cast<const BYTE*>(group.data() + 6 + 14 * i);
    sizes.insert(entry[0] == 0 ? 256 : entry[0]);
  }
  EXPECT_EQ(sizes, (std::set<int>{16, 32, 48, 256}));
  EXPECT_FALSE(Resource(RT_STRING, MAKEINTRESOURCEW(IDS_ABOUT_MENU / 16 + 1)).empty());
  EXPECT_FALSE(Resource(RT_DIALOG, MAKEINTRESOURCEW(IDD_MAIN_DIALOG)).empty());
  EXPECT_FALSE(Resource(RT_DIALOG, MAKEINTRESOURCEW(IDD_ABOUT_DIALOG)).empty());
}

// A running copy of the program, ended (if still running) with the test.
class RunningProgram {
 public:
  RunningProgram(const std::filesystem::path& exe, const std::wstring& arguments, const std::filesystem::path& dir) {
    std::wstring commandLine = L"\"" + exe.wstring() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    m_started = CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(),
                               &startup, &m_info) != FALSE;
  }
  ~RunningProgram() {
    if (!m_started) return;
    if (WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(m_info.hProcess, 99);
    CloseHandle(m_info.hThread);
    CloseHandle(m_info.hProcess);
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool Started() const { return m_started; }
  DWORD Pid() const { return m_info.dwProcessId; }
  // The exit code once the process has ended within `timeout`, else nothing.
  std::optional<DWORD> WaitForExit(std::chrono::milliseconds timeout = 20s) const {
    if (WaitForSingleObject(m_info.hProcess, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
      return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(m_info.hProcess, &code);
    return code;
  }

 private:
  PROCESS_INFORMATION m_info{};
  bool m_started = false;
};

// A renamed copy of the program, started with arguments it must ignore, patches
// a game by keys and clicks through the real chooser; its About box and F1
// (no guide beside the copy) work; Esc ends it. Every box carries the new name.
TEST(Program, WholeUseOfARenamedCopyByKeysAndClicks) {
  TempDir dir;
  const auto exe = dir.Path() / L"Breitbild \u00dc.exe";
  std::filesystem::copy_file(ProgramPath(), exe);
  const auto game = dir.Path() / L"games" / L"Velkaro 2" / L"game.exe";
  std::filesystem::create_directories(game.parent_path());
  WriteBytes(game, GameFile(BuildStretch(GameEdition::Edition2, kOriginalSize), 4096));

  RunningProgram program(exe, L"--help /s \"C:\\elsewhere\\game.exe\"", dir.Path());
  ASSERT_TRUE(program.Started()) << GetLastError();
  const DWORD pid = program.Pid();
  HWND dialog = WaitForWindow([&] { return FindProcessWindow(pid, L"Velkaro Widescreen"); });
  ASSERT_NE(dialog, nullptr);
  const DWORD thread = GetWindowThreadProcessId(dialog, nullptr);
  EXPECT_TRUE(WaitUntil([&] { return FocusOf(thread) == GetDlgItem(dialog, IDC_GO); }));

  // Velkaro 2 at 1920 x 1080, then Enter on the focused radio button presses Go!.
  PostMessageW(GetDlgItem(dialog, IDC_EDITION_2), BM_CLICK, 0, 0);
  PostMessageW(GetDlgItem(dialog, IDC_RES_1920X1080), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitUntil([&] {
    return SendMessageW(GetDlgItem(dialog, IDC_RES_1920X1080), BM_GETCHECK, 0, 0) == BST_CHECKED &&
           SendMessageW(GetDlgItem(dialog, IDC_EDITION_2), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }));
  PressKeyOn(dialog, VK_RETURN);

  HWND chooser = WaitForWindow([&] { return FindOwnedWindow(dialog, L"Open Velkaro EXE File", pid); });
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(WaitUntil([&] {
    if (!IsWindow(chooser)) return true;
    HWND name = GetDlgItem(chooser, cmb13);
    if (name == nullptr) name = GetDlgItem(chooser, edt1);
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"games\\Velkaro 2\\game.exe"));
    PostMessageW(chooser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    std::this_thread::sleep_for(200ms);
    return !IsWindow(chooser);
  }));

  const SeenBox result = CloseMessageBox(dialog, pid);
  EXPECT_EQ(result.caption, L"Breitbild \u00dc");
  EXPECT_EQ(result.text, L"Patched Successfully!");
  EXPECT_EQ(result.buttons, std::vector<std::wstring>{L"OK"});
  EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(GetDlgItem(dialog, IDCANCEL)) != FALSE; }));

  PostMessageW(dialog, WM_SYSCOMMAND, IDM_ABOUT, 0);
  HWND about = WaitForWindow([&] { return FindOwnedWindow(dialog, L"About Velkaro_Widescreen", pid); });
  ASSERT_NE(about, nullptr);
  PressKeyOn(about, VK_ESCAPE);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(about) && IsWindowEnabled(dialog); }));

  ASSERT_TRUE(TypeKey(dialog, VK_F1)) << "the dialog never took the keyboard back";
  const SeenBox help = CloseMessageBox(dialog, pid);
  EXPECT_EQ(help.caption, L"Breitbild \u00dc");
  EXPECT_EQ(help.text, L"Failed to launch help.");

  EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(dialog) != FALSE; }));
  PressKeyOn(dialog, VK_ESCAPE);
  EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(0));
  EXPECT_EQ(ReadBytes(game), GameFile(BuildReplacement(GameEdition::Edition2, ResolutionPreset::Res1920x1080), 4096));
}

// The program started by a user of a language speaks it: its buttons and
// group box in the language's words, an English user's exactly as ever. Wine
// takes the UI language from the locale variables it starts under, and the
// program inherits this process's: CTest runs this test once per locale
// (tests/ui/win32/CMakeLists.txt), and the case is the one of the UI language
// this process got.
struct UserLanguageCase {
  LANGID language;  // primary language
  std::wstring go;
  std::wstring cancel;
  std::wstring version;
};

const UserLanguageCase kUserLanguages[] = {
    {LANG_ENGLISH, L"Go!", L"Cancel", L"Select version"},
    {LANG_GERMAN, L"Los!", L"Abbrechen", L"Version w\u00e4hlen"},
    {LANG_FRENCH, L"Lancer\u00a0!", L"Annuler", L"Choisir la version"},
    {LANG_JAPANESE, L"\u5b9f\u884c\uff01", L"\u30ad\u30e3\u30f3\u30bb\u30eb",
     L"\u30d0\u30fc\u30b8\u30e7\u30f3\u306e\u9078\u629e"},
};

TEST(UserLocale, DialogSpeaksTheUsersLanguage) {
  const LANGID language = PRIMARYLANGID(GetUserDefaultUILanguage());
  const UserLanguageCase* expected = nullptr;
  for (const UserLanguageCase& c : kUserLanguages) {
    if (c.language == language) expected = &c;
  }
  ASSERT_NE(expected, nullptr) << "no case for the UI language " << language << " that Wine took from the locale";
  TempDir dir;
  RunningProgram program(ProgramPath(), L"", dir.Path());
  ASSERT_TRUE(program.Started()) << GetLastError();
  HWND dialog = WaitForWindow([&] { return FindProcessWindow(program.Pid(), L"Velkaro Widescreen"); });
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_GO)), expected->go);
  EXPECT_EQ(WindowText(GetDlgItem(dialog, IDCANCEL)), expected->cancel);
  const std::vector<HWND> children = Children(dialog);
  ASSERT_GE(children.size(), 2U);
  EXPECT_EQ(WindowText(children[children.size() - 2]), expected->version);  // the first group box
  EXPECT_EQ(GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
  PressKeyOn(dialog, VK_ESCAPE);
  EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(0));
}

// A registry file as key -> its lines, without the times Wine stamps on keys.
std::map<std::string, std::string> ReadRegistryFile(const std::filesystem::path& file) {
  std::map<std::string, std::string> keys;
  std::ifstream in(file);
  std::string line;
  std::string key;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("#time=", 0) == 0) continue;
    if (!line.empty() && line.front() == '[') {
      const std::size_t close = line.rfind(']');
      key = line.substr(0, close + 1);
      keys[key];
      continue;
    }
    if (!key.empty()) keys[key] += line + "\n";
  }
  return keys;
}

// Whether a key of the file `name` is one a program's settings could live in:
// the whole of the user's files, and the machine's Software tree. The rest of
// the machine's file is hardware and drivers, which Wine's own display driver
// rewrites at the start of a session as it likes.
bool IsSettingsKey(std::string_view name, const std::string& key) {
  return name != "system.reg" || key.rfind("[Software\\\\", 0) == 0;
}

std::filesystem::path FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return {};
  std::string path = value;
  if (path.front() == '/') path = "Z:" + path;
  return std::filesystem::path(path).make_preferred();
}

// Run by registry_check.cmake after a whole use of the program: every key
// added or changed since the snapshot where settings live, except the system
// chooser's own recently-used lists, is the program's and fails the test.
TEST(Registry, WholeUseLeavesNoKeyOfItsOwn) {
  const std::filesystem::path before = FromEnvironment("VELKARO_REGISTRY_BEFORE");
  const std::filesystem::path after = FromEnvironment("VELKARO_REGISTRY_AFTER");
  if (before.empty() || after.empty()) GTEST_SKIP() << "run by registry_check.cmake";
  for (const char* name : {"system.reg", "user.reg", "userdef.reg"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(std::filesystem::exists(after / name));
    const auto old = ReadRegistryFile(before / name);
    const auto now = ReadRegistryFile(after / name);
    for (const auto& [key, values] : now) {
      if (!IsSettingsKey(name, key) || key.find("\\\\ComDlg32\\\\") != std::string::npos) continue;
      const auto found = old.find(key);
      if (found == old.end()) {
        ADD_FAILURE() << "new key " << key;
      } else if (found->second != values) {
        ADD_FAILURE() << "changed key " << key << "\nbefore:\n" << found->second << "after:\n" << values;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> code = RunOnOwnDesktop(argc, argv)) return *code;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
