// velkaro-patch end to end, what only Windows has: the real binary, run on scratch files.
#include "cli_test_support.h"

namespace velkaro::clitest {
namespace {

#ifdef _WIN32
// ---- Windows only ----

// Names beyond the ANSI code page reach the engine whole, show whole in a
// console, and go to a pipe (and into JSON) as UTF-8.
TEST_F(Cli, ANonAsciiNameShowsInAConsoleAndAsUtf8InAPipe) {
  const std::string name =
      "Gr\xC3\xB6\xC3\x9F"
      "e \xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.exe";  // Größe ゲーム.exe
  const Bytes bytes = WithStretch(64, 16, kE1);
  const std::string file = Make(name, bytes);
  const std::string line = file + ": Velkaro 1 at offset 16 (0x10): unpatched (640 x 480)";

  const ToolRun piped = RunTool({"status", file});
  EXPECT_EQ(piped.exit, 0) << piped.err;
  EXPECT_EQ(piped.out, line + "\n" + file + ": SHA-256 " + Sha(bytes) + "\n");
  const ToolRun asJson = RunTool({"patch", "--resolution", "1280x720", "--json", file});
  EXPECT_EQ(asJson.exit, 0) << asJson.err;
  EXPECT_EQ(ParseOne(asJson.out)["file"], file);

  // A screen buffer of this process's console, inherited as the tool's
  // stdout. Without a usable console (Wine started off a terminal), a new one.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const auto newScreen = [&] {
    return ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                       CONSOLE_TEXTMODE_BUFFER, nullptr);
  };
  HANDLE screen = newScreen();
  if (screen == INVALID_HANDLE_VALUE) {
    ::FreeConsole();
    ::AllocConsole();
    screen = newScreen();
  }
  ASSERT_NE(screen, INVALID_HANDLE_VALUE) << ::GetLastError();
  Streams streams;
  streams.out = screen;
  const ToolRun onConsole = RunTool({"restore", file}, streams);
  EXPECT_EQ(onConsole.exit, 0) << onConsole.err;
  EXPECT_EQ(onConsole.out, "");
  CONSOLE_SCREEN_BUFFER_INFO info{};
  ASSERT_NE(::GetConsoleScreenBufferInfo(screen, &info), 0);
  std::wstring shown(static_cast<std::size_t>(info.dwSize.X) * 4, L' ');
  DWORD read = 0;
  ASSERT_NE(::ReadConsoleOutputCharacterW(screen, shown.data(), static_cast<DWORD>(shown.size()), {0, 0}, &read), 0);
  ::CloseHandle(screen);
  shown.resize(read);
  const std::wstring wide = U8Path(file).wstring();
  EXPECT_NE(shown.find(wide + L": Velkaro 1 at offset 16 (0x10): restored to 640 x 480"), std::wstring::npos)
      << U8Name(std::filesystem::path(shown));
}

// A file marked read-only is refused with the advice that helps: clearing
// the attribute, which administrator rights would not do.
TEST_F(Cli, AReadOnlyFileSaysToClearTheAttribute) {
  const Bytes bytes = WithStretch(64, 16, kE1);
  const std::string file = Make("game.exe", bytes);
  std::filesystem::permissions(U8Path(file), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  HANDLE writable = ::CreateFileW(U8Path(file).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (writable != INVALID_HANDLE_VALUE) {
    ::CloseHandle(writable);
    std::filesystem::permissions(U8Path(file), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    GTEST_SKIP() << "a read-only file can be written here (Wine run by root)";
  }
  const ToolRun run = RunTool({"patch", "--resolution", "1920x1080", "--edition", "1", file});
  std::filesystem::permissions(U8Path(file), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  EXPECT_EQ(run.exit, 3);
  EXPECT_NE(run.err.find("clear its read-only attribute"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("administrator rights"), std::string::npos) << run.err;
  EXPECT_EQ(Read(file), bytes);
}

// A name with a lone surrogate is no name UTF-8 can carry: refused as a usage
// error, never taken for the name with a replacement character in its place.
TEST_F(Cli, ANameThatIsNotValidUtf16IsRefused) {
  const Bytes bytes = WithStretch(64, 16, kE1);
  const std::string replaced = Make("a\xEF\xBF\xBD.exe", bytes);  // a<U+FFFD>.exe
  const std::wstring lone = (dir_.Path() / L"a").wstring() + L'\xD800' + L".exe";
  for (const char* command : {"patch", "status"}) {
    SCOPED_TRACE(command);
    std::vector<std::wstring> args = {std::filesystem::path(command).wstring()};
    if (std::string(command) == "patch") {
      args.insert(args.end(), {L"--resolution", L"1920x1080", L"--backup"});
    }
    args.push_back(lone);
    const ToolRun run = RunToolWide(args);
    EXPECT_EQ(run.exit, 2) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("not valid Unicode"), std::string::npos) << run.err;
    EXPECT_EQ(Read(replaced), bytes);
    EXPECT_FALSE(std::filesystem::exists(U8Path(replaced + ".bak")));
  }
}

// cmd.exe and PowerShell pass '*' and '?' through: the tool expands them in
// FILE arguments as Windows tools do, files only, sorted regardless of case.
TEST_F(Cli, WildcardsInFileNamesAreExpanded) {
  const Bytes bytes = WithStretch(64, 16, kE1);
  const std::string a = Make("a.exe", bytes);
  const std::string b = Make("B.exe", bytes);
  Make("c.txt", bytes);
  std::filesystem::create_directory(dir_.Path() / "folder.exe");
  const auto lines = [&](const std::string& file) {
    return file + ": Velkaro 1 at offset 16 (0x10): unpatched (640 x 480)\n" + file + ": SHA-256 " + Sha(bytes) +
           "\n";
  };
  const ToolRun all = RunTool({"status", Path("*.exe")});
  EXPECT_EQ(all.exit, 0) << all.err;
  EXPECT_EQ(all.out, lines(a) + lines(b));

  // A pattern that matches nothing is named, and the rest is still handled.
  const std::string none = Path("nomatch*.exe");
  const ToolRun partly = RunTool({"status", none, Path("?.EXE")});
  EXPECT_EQ(partly.exit, 3);
  EXPECT_EQ(partly.err, "velkaro-patch: no file matches '" + none + "'\n");
  EXPECT_EQ(partly.out, lines(a) + lines(b));

  const ToolRun patched = RunTool({"patch", "--json", "--resolution", "1920x1080", none, Path("b*")});
  EXPECT_EQ(patched.exit, 3);
  const json objects = ParseJson(patched.out);
  ASSERT_EQ(objects.size(), 2u) << patched.out;
  EXPECT_EQ(objects[0]["file"], none);
  EXPECT_EQ(objects[0]["error"], "no file matches '" + none + "'");
  EXPECT_EQ(objects[1]["file"], b);
  EXPECT_EQ(objects[1]["action"], "patched");
  EXPECT_EQ(Read(a), bytes);
}

// A name with a lone surrogate, which find can come across, prints apart from
// every other name, and file_bytes gives its UTF-16 code units.
TEST_F(Cli, FindShowsALoneSurrogateByNumber) {
  const Bytes bytes = WithStretch(64, 16, kE1);
  const std::filesystem::path file = dir_.Path() / (std::wstring(L"a") + wchar_t(0xD800) + L".exe");
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  bool stored = false;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) stored |= entry.path() == file;
  if (!stored) GTEST_SKIP() << "this file system keeps no lone surrogate in a name (Wine stores names as UTF-8)";
  const std::string shown = Path("a<U+D800>.exe");
  const ToolRun text = RunTool({"find", U8Name(dir_.Path())});
  EXPECT_NE(text.out.find(shown + ": Velkaro 1 at offset 16 (0x10): unpatched"), std::string::npos)
      << text.out << text.err;
  const ToolRun asJson = RunTool({"find", "--json", U8Name(dir_.Path())});
  const json all = ParseJson(asJson.out);
  ASSERT_GE(all.size(), 1u) << asJson.out << asJson.err;
  EXPECT_EQ(all[0]["file"], shown);
  std::string units;
  for (const wchar_t unit : file.native()) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02x%02x", unit & 0xFF, (unit >> 8) & 0xFF);
    units += hex;
  }
  EXPECT_EQ(all[0]["file_bytes"], units);
}
TEST(WindowsExe, CarriesAnAsInvokerManifestAndTheVersion) {
  const std::wstring exe = ToolPath();
  HMODULE image = ::LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(image, nullptr) << ::GetLastError();
  HRSRC found = ::FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  ASSERT_NE(found, nullptr);
  const char* text = static_cast<const char*>(::LockResource(::LoadResource(image, found)));
  const std::string manifest(text, ::SizeofResource(image, found));
  ::FreeLibrary(image);
  EXPECT_NE(manifest.find("urn:schemas-microsoft-com:asm.v3"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"asInvoker\""), std::string::npos) << manifest;

  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(exe.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> record(size);
  ASSERT_NE(::GetFileVersionInfoW(exe.c_str(), 0, size, record.data()), 0);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_NE(::VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length), 0);
  EXPECT_EQ(std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) +
                "." + std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                std::to_string(LOWORD(fixed->dwFileVersionLS)),
            VELKARO_VERSION);
  wchar_t* version = nullptr;
  ASSERT_NE(::VerQueryValueW(record.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                             reinterpret_cast<void**>(&version), &length),
            0);
  EXPECT_EQ(std::wstring(version), U8Path(VELKARO_VERSION).wstring());
}
#endif

}  // namespace
}  // namespace velkaro::clitest
