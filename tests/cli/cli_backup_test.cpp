// velkaro-patch end to end, --backup, and a stop while it copies: the real binary, run on scratch files.
#include "cli_test_support.h"

namespace velkaro::clitest {
namespace {

TEST_F(Cli, BackupIsTheFileBeforeTheChangeAndIsNeverOverwrittenWhenItDiffers) {
  const Bytes original = WithStretch(3000, 1234, kE1);
  const std::string file = Make("game.exe", original);
  ToolRun run = RunTool({"patch", "--resolution", "1920x1200", "--backup", "--json", file});
  EXPECT_EQ(run.exit, 0) << run.err;
  json o = ParseOne(run.out);
  EXPECT_EQ(o["action"], "patched");
  EXPECT_EQ(o["backup"], file + ".bak");
  EXPECT_EQ(Read(file + ".bak"), original);
  const Bytes patched = Read(file);
  EXPECT_NE(patched, original);

  // The backup holds the original, the file is patched: a second backup would lose it.
  run = RunTool({"patch", "--resolution", "2560x1440", "--backup", file});
  EXPECT_EQ(run.exit, 3);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("exists and differs"), std::string::npos) << run.err;
  EXPECT_EQ(Read(file), patched);
  EXPECT_EQ(Read(file + ".bak"), original);

  // Restoring without --backup is allowed and gives the backup's bytes back.
  run = RunTool({"restore", file});
  EXPECT_EQ(run.exit, 0);
  EXPECT_EQ(Read(file), original);
  // Now the backup equals the file: it is kept and reported.
  run = RunTool({"patch", "--resolution", "1280x720", "--backup", file});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_NE(run.out.find("backup in " + file + ".bak"), std::string::npos) << run.out;
  EXPECT_EQ(Read(file + ".bak"), original);

  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_.Path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"game.exe", "game.exe.bak"}));
}

// A link at FILE.bak is no backup: refused, named, left alone, nothing written.
TEST_F(Cli, ALinkInTheBackupsPlaceIsRefused) {
  const Bytes bytes = WithStretch(64, 16, kE1);
  struct Case {
    const char* name;
    void (*link)(const std::filesystem::path& file, const std::filesystem::path& backup);
    const char* says;
  };
  const Case cases[] = {
      {"hard link",
       [](const std::filesystem::path& file, const std::filesystem::path& backup) {
         std::filesystem::create_hard_link(file, backup);
       },
       "itself under another name (a hard link)"},
#ifndef _WIN32
      {"symbolic link",
       [](const std::filesystem::path& file, const std::filesystem::path& backup) {
         std::filesystem::create_symlink(file.filename(), backup);
       },
       "is a symbolic link"},
      {"dangling symbolic link",
       [](const std::filesystem::path&, const std::filesystem::path& backup) {
         std::filesystem::create_symlink("nowhere.exe", backup);
       },
       "is a symbolic link"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Make(std::string(c.name) + ".exe", bytes);
    c.link(U8Path(file), U8Path(file + ".bak"));
    const ToolRun run = RunTool({"patch", "--resolution", "1920x1080", "--backup", file});
    EXPECT_EQ(run.exit, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(Read(file), bytes);
    EXPECT_TRUE(std::filesystem::is_symlink(U8Path(file + ".bak")) || Read(file + ".bak") == bytes)
        << "the link is left as it was";
  }
}

#ifndef _WIN32
// ---- a stop during a backup ----

// Stopped by a signal while it copies a large file, the tool removes its
// temporary copy and ends as the signal asks; the file is untouched.
TEST_F(Cli, AStoppedBackupLeavesNoTemporaryCopy) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    TempDir dir;
    const auto file = dir.Write("big.exe", WithStretch(64, 0, kE1));
    std::filesystem::resize_file(file, std::uint64_t{4} << 30);  // sparse: only the copy takes space
    std::vector<std::string> argv{ToolUnderTest(), "patch", "--resolution", "1920x1080", "--edition", "1",
                                  "--backup",        file.string()};
    std::vector<char*> cargv;
    for (std::string& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Until the temporary copy has bytes in it (the copy is under way), or
    // the tool has ended without one. The tool reads the whole file first,
    // minutes under a sanitizer: the limit only keeps a hung tool from
    // hanging the test.
    bool copying = false;
    bool ended = false;
    int status = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (!copying && !ended && std::chrono::steady_clock::now() < limit) {
      for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        std::error_code error;
        if (entry.path() != file && std::filesystem::file_size(entry.path(), error) > 0 && !error) copying = true;
      }
      if (!copying) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        ::usleep(1000);
      }
    }
    EXPECT_TRUE(copying) << "no temporary copy seen" << (ended ? ": the tool ended first" : "");
    if (!ended) {
      ::kill(pid, signal);
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"big.exe"});
    std::ifstream in(file, std::ios::binary);
    Bytes head(kE1.size());
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    EXPECT_EQ(head, Bytes(kE1.begin(), kE1.end()));
  }
}
#endif

#ifdef _WIN32
// ---- a stop during a backup ----

// Under Wine, whose ntdll names its version.
bool UnderWine() {
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Set when the test's own console passes it the Ctrl+C it sent.
HANDLE g_ctrlCSeen = nullptr;

// Keeps the test alive through the events it sends to its own console.
BOOL WINAPI KeepRunning(DWORD event) {
  if (event == CTRL_C_EVENT) ::SetEvent(g_ctrlCSeen);
  return TRUE;
}

struct ConsoleStop {
  const char* name;
  DWORD event;
  bool ownGroup;  // the tool leads a process group, which the event is sent to; else the whole console gets it
};

void PrintTo(const ConsoleStop& stop, std::ostream* os) { *os << stop.name; }

class CliConsoleStop : public Cli, public ::testing::WithParamInterface<ConsoleStop> {};

// Stopped from its console while it copies a large file, the tool removes its
// temporary copy and ends as the console's default handler ends it; the file
// is untouched and no backup is claimed.
TEST_P(CliConsoleStop, LeavesNoTemporaryCopy) {
  const ConsoleStop& stop = GetParam();
  // The events reach the processes that share the sender's console. One of the
  // test's own: a Ctrl+C to all of it reaches only the test and the tool, and
  // a test started off a terminal under Wine has none that passes events on.
  ::FreeConsole();
  ASSERT_NE(::AllocConsole(), 0) << ::GetLastError();
  g_ctrlCSeen = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(g_ctrlCSeen, nullptr) << ::GetLastError();
  ASSERT_NE(::SetConsoleCtrlHandler(KeepRunning, TRUE), 0);
  // Ctrl+C taken, by the test and by the tool, which inherits this: a runner
  // may have started the test with it ignored.
  ::SetConsoleCtrlHandler(nullptr, FALSE);

  const Bytes head = WithStretch(64, 0, kE1);
  const std::string file = Make("big.exe", head);
  constexpr std::uint64_t kSize = std::uint64_t{4} << 30;
  std::filesystem::resize_file(U8Path(file), kSize);  // sparse: only the copy takes space
  std::wstring command = QuoteArgument(ToolPath());
  for (const char* arg : {"patch", "--resolution", "1920x1080", "--edition", "1", "--backup"}) {
    command += L" " + QuoteArgument(U8Path(arg).wstring());
  }
  command += L" " + QuoteArgument(U8Path(file).wstring());
  const auto outFile = dir_.Path() / "out.txt";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE in =
      ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  HANDLE out = ::CreateFileW(outFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = out;
  PROCESS_INFORMATION process{};
  const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                        stop.ownGroup ? CREATE_NEW_PROCESS_GROUP : 0, nullptr, nullptr, &startup,
                                        &process);
  const DWORD startError = ::GetLastError();
  ::CloseHandle(in);
  ::CloseHandle(out);
  ASSERT_NE(started, 0) << "cannot start " << ToolUnderTest() << ": error " << startError;
  ::CloseHandle(process.hThread);

  // Until the temporary copy has bytes in it (the copy is under way), or the
  // tool has ended without one. The limit only keeps a hung tool from
  // hanging the test; how long the whole-file read before takes is the
  // machine's business.
  bool copying = false;
  bool endedFirst = false;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  while (!copying && !endedFirst && std::chrono::steady_clock::now() < limit) {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
      const std::string name = entry.path().filename().string();
      std::error_code error;
      if (name.rfind(".velkaro-", 0) == 0 && std::filesystem::file_size(entry.path(), error) > 0 && !error) {
        copying = true;
      }
    }
    if (!copying) endedFirst = ::WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0;
  }
  EXPECT_TRUE(copying) << "no temporary copy seen" << (endedFirst ? ": the tool ended first" : "");
  const BOOL sent = ::GenerateConsoleCtrlEvent(stop.event, stop.ownGroup ? process.dwProcessId : 0);
  const DWORD sendError = ::GetLastError();
  const DWORD ended = ::WaitForSingleObject(process.hProcess, sent != 0 ? 60000 : 0);
  DWORD exit = 0;
  ::GetExitCodeProcess(process.hProcess, &exit);
  if (ended != WAIT_OBJECT_0) {
    ::TerminateProcess(process.hProcess, 1);
    ::WaitForSingleObject(process.hProcess, INFINITE);
  }
  ::CloseHandle(process.hProcess);
  // The test's own Ctrl+C comes on a thread of its own: it must have come
  // before the handler that keeps the test alive goes.
  const bool ownCtrlC = stop.event == CTRL_C_EVENT && !stop.ownGroup && sent != 0;
  const DWORD seen = ownCtrlC ? ::WaitForSingleObject(g_ctrlCSeen, 60000) : WAIT_OBJECT_0;
  ::SetConsoleCtrlHandler(KeepRunning, FALSE);
  ::CloseHandle(g_ctrlCSeen);
  ::FreeConsole();
  ASSERT_EQ(seen, WAIT_OBJECT_0) << "the test's console never passed it its own Ctrl+C";
  if (sent == 0 && UnderWine()) {
    GTEST_SKIP() << "Wine sends no " << stop.name << ": GenerateConsoleCtrlEvent failed with error " << sendError;
  }
  ASSERT_NE(sent, 0) << "GenerateConsoleCtrlEvent: error " << sendError;
  ASSERT_EQ(ended, WAIT_OBJECT_0) << "the tool still ran a minute after " << stop.name;
  // The default handler's status; Wine's default handler ends the process with 0.
  EXPECT_EQ(exit, UnderWine() ? DWORD{0} : DWORD{STATUS_CONTROL_C_EXIT});
  EXPECT_EQ(ReadText(outFile), "");  // no report, so no backup claimed

  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    left.push_back(entry.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"big.exe", "out.txt"}));
  // Byte for byte: the stretch as made, zeros after it.
  std::ifstream game(U8Path(file), std::ios::binary);
  Bytes start(head.size());
  game.read(reinterpret_cast<char*>(start.data()), static_cast<std::streamsize>(start.size()));
  EXPECT_EQ(start, head);
  std::vector<char> chunk(std::size_t{1} << 20);
  std::uint64_t size = start.size();
  bool zeros = true;
  while (game.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || game.gcount() > 0) {
    const auto end = chunk.begin() + game.gcount();
    zeros = zeros && std::all_of(chunk.begin(), end, [](char c) { return c == 0; });
    size += static_cast<std::uint64_t>(game.gcount());
  }
  EXPECT_TRUE(zeros) << "bytes past the stretch changed";
  EXPECT_EQ(size, kSize);
}

INSTANTIATE_TEST_SUITE_P(Events, CliConsoleStop,
                         ::testing::Values(ConsoleStop{"Ctrl+C", CTRL_C_EVENT, false},
                                           ConsoleStop{"Ctrl+Break", CTRL_BREAK_EVENT, true}),
                         [](const ::testing::TestParamInfo<ConsoleStop>& info) {
                           return info.param.event == CTRL_C_EVENT ? "CtrlC" : "CtrlBreak";
                         });

// The exe asks to run as its caller (so Windows never redirects its writes)
// and carries the project's version.
#endif

}  // namespace
}  // namespace velkaro::clitest
