// velkaro-patch end to end: the real binary, run on scratch files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include "cli/exit_status.h"
#include "cli/report.h"
#include "cli/resolution.h"
#include "patch/recognition.h"
#include "sha256/sha256.h"
#include "support/binary_vdf.h"
#include "support/fake_home.h"
#include "support/stretch_files.h"
#include "support/test_database.h"
#ifdef _WIN32
#include "support/registry_lock.h"
#endif
#include "velkaro_version.h"

namespace velkaro {
namespace {

using nlohmann::json;
using testing::Bytes;
using testing::HeldFile;
using testing::kFill;
using testing::Put;
using testing::ReadBytes;
using testing::TempDir;
using testing::AsInCode;
using testing::WithStretch;

// The system's words for a file that is not there: the C library's on POSIX,
// Windows' own for its code there.
const std::string kMissingText =
#ifdef _WIN32
    ErrorText(Win32Error(ERROR_FILE_NOT_FOUND));
#else
    "No such file or directory";
#endif

struct ToolRun {
  int exit = -1;
  std::string out;
  std::string err;
};

// Where the tool's standard output and error go instead of being captured.
struct Streams {
#ifdef _WIN32
  HANDLE out = nullptr;  // e.g. a console screen buffer
#else
  const char* outPath = nullptr;  // a file opened for writing, e.g. /dev/full
  int outFd = -1;                 // e.g. a pipe's write end
  const char* errPath = nullptr;
  int errFd = -1;  // e.g. a terminal
#endif
};

// A UTF-8 name as a path, on every platform.
std::filesystem::path U8Path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// A path as UTF-8, as the tool takes and shows it.
std::string U8Name(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

#ifdef _WIN32

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tool's path; a build-host path is seen through Wine's drive Z:.
std::wstring ToolPath() {
  const std::string exe = VELKARO_PATCH_EXE;
  return U8Path(exe.front() == '/' ? "Z:" + exe : exe).wstring();
}

// One argument as CommandLineToArgvW and the C runtime read it back.
std::wstring QuoteArgument(const std::wstring& arg) {
  std::wstring quoted = L"\"";
  std::size_t slashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    quoted.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    quoted += c;
  }
  quoted.append(slashes * 2, L'\\');
  return quoted + L"\"";
}

// Runs the tool with `args` as given (UTF-16 that need not be valid); stdin is
// NUL, stdout and stderr are captured in files unless `streams` says otherwise.
ToolRun RunToolWide(const std::vector<std::wstring>& args, const Streams& streams = {}) {
  std::wstring command = QuoteArgument(ToolPath());
  for (const std::wstring& a : args) command += L" " + QuoteArgument(a);
  static int runs = 0;
  const std::string stem = "velkaro-cli-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++runs);
  const auto outFile = std::filesystem::temp_directory_path() / (stem + ".out");
  const auto errFile = std::filesystem::temp_directory_path() / (stem + ".err");
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const auto create = [&](const std::filesystem::path& file) {
    return ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE in =
      ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  HANDLE out = streams.out != nullptr ? streams.out : create(outFile);
  HANDLE err = create(errFile);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  ToolRun run;
  if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process) == 0) {
    ADD_FAILURE() << "cannot start " << VELKARO_PATCH_EXE << ": error " << ::GetLastError();
  } else {
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    run.exit = static_cast<int>(code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
  }
  ::CloseHandle(in);
  if (streams.out == nullptr) ::CloseHandle(out);
  ::CloseHandle(err);
  run.out = ReadText(outFile);
  run.err = ReadText(errFile);
  std::error_code ignored;
  std::filesystem::remove(outFile, ignored);
  std::filesystem::remove(errFile, ignored);
  return run;
}

// RunToolWide with `args` in UTF-8.
ToolRun RunTool(const std::vector<std::string>& args, const Streams& streams = {}) {
  std::vector<std::wstring> wide;
  for (const std::string& a : args) wide.push_back(U8Path(a).wstring());
  return RunToolWide(wide, streams);
}

#else

std::string Drain(std::FILE* f) {
  std::rewind(f);
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

// Runs the tool with `args`; stdin is /dev/null, stdout and stderr are
// captured unless `streams` says otherwise.
ToolRun RunTool(const std::vector<std::string>& args, const Streams& streams = {}) {
  std::vector<std::string> argv{VELKARO_PATCH_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (streams.outPath != nullptr) {
    posix_spawn_file_actions_addopen(&actions, 1, streams.outPath, O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, streams.outFd >= 0 ? streams.outFd : fileno(out), 1);
  }
  if (streams.errPath != nullptr) {
    posix_spawn_file_actions_addopen(&actions, 2, streams.errPath, O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&actions, streams.errFd >= 0 ? streams.errFd : fileno(err), 2);
  }
  // As from a shell: SIGPIPE ends the tool unless the tool says otherwise,
  // whatever the test runner ignores.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  ToolRun run;
  if (posix_spawn(&pid, cargv[0], &actions, &attributes, cargv.data(), environ) != 0) {
    ADD_FAILURE() << "cannot start " << cargv[0];
  } else {
    int status = 0;
    waitpid(pid, &status, 0);
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  run.out = Drain(out);
  run.err = Drain(err);
  return run;
}

#endif

// Every JSON text the tool prints in these tests is kept in VELKARO_JSON_DIR,
// where a later test checks each against the published schema.
void KeepForSchemaCheck(const std::string& text) {
  static int kept = 0;
  std::string dir = VELKARO_JSON_DIR;
#ifdef _WIN32
  if (dir.front() == '/') dir = "Z:" + dir;
  const unsigned long process = ::GetCurrentProcessId();
#else
  const unsigned long process = static_cast<unsigned long>(::getpid());
#endif
  std::filesystem::create_directories(U8Path(dir));
  const std::string name = std::to_string(process) + "-" + std::to_string(++kept) + ".json";
  std::ofstream(U8Path(dir) / name, std::ios::binary) << text;
}

json ParseJson(const std::string& text) {
  json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
  EXPECT_FALSE(value.is_discarded()) << "not JSON: " << text;
  KeepForSchemaCheck(text);
  return value;
}

// The one file's object of a patch or restore report: an array of one.
json ParseOne(const std::string& text) {
  const json all = ParseJson(text);
  EXPECT_TRUE(all.is_array() && all.size() == 1) << text;
  return all.is_array() && all.size() == 1 ? all.front() : json();
}

// What status shows as the file's SHA-256 (the engine's hash is checked against
// the published vectors in engine_tests).
std::string Sha(const Bytes& bytes) {
  Sha256 hash;
  hash.Update(bytes);
  return HexDigest(hash.Finish().value_or(Sha256Digest{}));
}

std::string Hex(const ByteString& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (const std::uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    text += digits[b >> 4];
    text += digits[b & 0xF];
  }
  return text;
}

std::optional<DisplaySize> FindSize(const std::string& name) {
  for (const DisplaySize size : KnownSizes()) {
    if (SizeName(size) == name) return size;
  }
  return std::nullopt;
}

const ByteString kE1 = BuildStretch(GameEdition::Edition1, kOriginalSize);
const ByteString kE2 = BuildStretch(GameEdition::Edition2, kOriginalSize);

class Cli : public ::testing::Test {
 protected:
  // The file's path as given to the tool: UTF-8.
  std::string Make(const std::string& name, const Bytes& bytes) {
    const auto file = dir_.Path() / U8Path(name);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return U8Name(file);
  }
  std::string Path(const std::string& name) const { return U8Name(dir_.Path() / U8Path(name)); }
  static Bytes Read(const std::string& file) { return ReadBytes(U8Path(file)); }
  TempDir dir_;
};

// ---- help, version, usage errors ----

TEST_F(Cli, VersionAndHelp) {
  const ToolRun version = RunTool({"--version"});
  EXPECT_EQ(version.exit, 0);
  EXPECT_EQ(version.out, std::string(VELKARO_VERSION) + "\n");
  EXPECT_EQ(std::string(VELKARO_VERSION), "1.0.0.1");

  const ToolRun help = RunTool({"--help"});
  EXPECT_EQ(help.exit, 0);
  for (const char* word : {"status", "patch", "restore", "Exit status", "3840x2160", "16384", "16-bit", "native"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  // Built from the limits the code checks and the statuses it decides.
  for (const std::string& part : {words::KnownSizeList(), words::LimitsText(), cli::ExitStatusHelp()}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  const ToolRun patchHelp = RunTool({"patch", "--help"});
  EXPECT_EQ(patchHelp.exit, 0);
  for (const char* word : {"--resolution", "--edition", "--dry-run", "--backup", "--json", "--quiet", "native"}) {
    EXPECT_NE(patchHelp.out.find(word), std::string::npos) << word;
  }
}

TEST_F(Cli, BadArgumentsAreUsageErrorsThatTouchNothing) {
  const Bytes bytes = WithStretch(64, 8, kE1);
  const std::string file = Make("game.exe", bytes);
  const std::string other = Make("other.exe", bytes);
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {{}, "subcommand"},
      {{"frobnicate", file}, ""},
      {{"patch", file}, "--resolution"},
      {{"patch", "--resolution", "0x0", file}, "'0x0' is outside the sizes the game can take"},
      {{"patch", "--resolution", "639x480", file}, "a width of 640 to 16384 and a height of 480 to 16384"},
      {{"patch", "--resolution", "99999x1", file}, "'99999x1' is outside"},
      {{"patch", "--resolution", "16385x9000", file}, "is outside"},
      {{"patch", "--resolution", "1000x1000", file}, "aspect ratio"},
      {{"patch", "--resolution", "7680x1080", file}, "width / height must be 1.2 to 5.4"},
      {{"patch", "--resolution", "1920x", file}, "'1920x' is not a size"},
      {{"patch", "--resolution", "1920*1080", file}, "'1920*1080' is not a size"},
      {{"patch", "--resolution", "\xEF\xBC\x91\xEF\xBC\x99\xEF\xBC\x92\xEF\xBC\x90x1080", file}, "is not a size"},
      {{"patch", "--resolution=-1x-1", file}, "'-1x-1' is not a size"},
      {{"patch", "--resolution", "1920 1080", file}, "is not a size"},
      {{"patch", "--resolution", "\t1920x1080", file}, "is not a size"},
      {{"patch", "--resolution", "1920x1080x2", file}, "is not a size"},
      {{"patch", "--resolution", "1920", file}, "is not a size"},
      {{"patch", "--resolution", "Native", file}, "is not a size"},
      {{"patch", "--resolution", "1920x1080", "--quiet", "--json", file}, "excludes"},
      {{"patch", "--resolution", "1920x1080", "--edition", "3", file}, "--edition"},
      {{"patch", "--resolution", "1920x1080", "--edition", "one", file}, "--edition"},
      {{"patch", "--resolution", "1920x1080", "--edition", "01", file}, "'01' is not an edition"},
      {{"patch", "--resolution", "1920x1080", "--edition", "0x1", file}, "'0x1' is not an edition"},
      {{"restore", "--edition", "1.0", file}, "'1.0' is not an edition"},
      {{"restore", "--offset", "-1", file}, "'-1' is not an offset"},
      {{"restore", "--offset=-1", file}, "'-1' is not an offset"},
      {{"restore", "--offset", "18446744073709551616", file}, "is not an offset"},
      {{"restore", "--offset", "", file}, "'' is not an offset"},
      {{"restore", "--offset", "+5", file}, "'+5' is not an offset"},
      {{"restore", "--offset", " 5", file}, "' 5' is not an offset"},
      {{"patch", "--resolution", "1920x1080", "--offset", "5x", file}, "'5x' is not an offset"},
      {{"patch", "--resolution", "1920x1080", "--offset", "0x", file}, "'0x' is not an offset"},
      {{"patch", "--resolution", "1920x1080", "--backup", "--bogus", file}, "--bogus"},
      {{"restore"}, "FILE"},
      {{"restore", "--resolution", "1920x1080", file}, ""},
      {{"status"}, "FILE"},
      {{"status", "--dry-run", file}, ""},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.exit, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(Read(file), bytes);
    EXPECT_EQ(Read(other), bytes);
    EXPECT_FALSE(std::filesystem::exists(file + ".bak"));
  }
}

// Before any file is read, a usage error is a message on stderr and no JSON;
// once files are handled, a file's own status 2 comes in the array.
TEST_F(Cli, UsageErrorsPrintNoJson) {
  Bytes bytes(600, kFill);
  Put(bytes, 100, AsInCode(GameEdition::Edition1, kOriginalSize));
  Put(bytes, 400, AsInCode(GameEdition::Edition1, {3440, 1440}));
  const std::string file = Make("game.exe", bytes);
  const std::vector<std::string> usage[] = {
      {"patch", "--json", "--resolution", "1920x", file},
      {"patch", "--json", "--resolution", "1920x1080", "--offset", "0400x", file},
      {"restore", "--json", "--edition", "01", file},
      {"restore", "--json", "--bogus", file},
      {"status", "--json"},
  };
  for (const auto& args : usage) {
    SCOPED_TRACE(args[args.size() - 2]);
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.exit, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
  }
  const ToolRun several = RunTool({"restore", "--json", file});
  EXPECT_EQ(several.exit, 2);
  EXPECT_EQ(ParseOne(several.out)["action"], "error");
  EXPECT_EQ(Read(file), bytes);
}

// ---- status ----

TEST_F(Cli, StatusPrintsOneLinePerFileAndItsStateThenItsSha256) {
  const Bytes one = WithStretch(64, 16, kE1);
  const Bytes two = WithStretch(600, 300, BuildStretch(GameEdition::Edition2, {2560, 1080}));
  const Bytes none(50, kFill);
  const std::string unpatched = Make("one.exe", one);
  const std::string patched = Make("two.exe", two);
  const std::string absent = Make("none.exe", none);
  const std::string empty = Make("empty.exe", {});
  const ToolRun run = RunTool({"status", unpatched, patched, absent, empty});
  EXPECT_EQ(run.exit, 0);
  EXPECT_EQ(run.err, "") << "no progress bar when stderr is not a terminal";
  EXPECT_EQ(run.out, unpatched + ": Velkaro 1 at offset 16 (0x10): unpatched (640 x 480)\n" + unpatched +
                         ": SHA-256 " + Sha(one) + "\n" + patched +
                         ": Velkaro 2 at offset 300 (0x12c): patched to 2560 x 1080\n" + patched + ": SHA-256 " +
                         Sha(two) + "\n" + absent + ": no Velkaro 1 or Velkaro 2 code found\n" + absent +
                         ": SHA-256 " + Sha(none) + "\n" + empty + ": no Velkaro 1 or Velkaro 2 code found\n" + empty +
                         ": SHA-256 e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n");
}

// No Windows-style "/option" on Windows either: a name that begins with '/' is
// a file (missing here), never an option or a usage error.
TEST_F(Cli, ANameBeginningWithASlashIsAFile) {
  const std::string file = "/velkaro-no-such-file.exe";
  for (const char* command : {"status", "restore"}) {
    SCOPED_TRACE(command);
    const ToolRun run = RunTool({command, file});
    EXPECT_EQ(run.exit, 3) << run.err;
    EXPECT_NE(run.err.find("cannot open file '" + file + "'"), std::string::npos) << run.err;
  }
}

TEST_F(Cli, StatusExitsThreeWhenAFileCannotBeReadAndStillReportsTheOthers) {
  const Bytes bytes = WithStretch(64, 0, kE2);
  const std::string good = Make("good.exe", bytes);
  const std::string missing = Path("missing.exe");
  const ToolRun run = RunTool({"status", missing, good, dir_.Path().string()});
  EXPECT_EQ(run.exit, 3);
  EXPECT_EQ(run.out, good + ": Velkaro 2 at offset 0 (0x0): unpatched (640 x 480)\n" + good + ": SHA-256 " +
                         Sha(bytes) + "\n");
  EXPECT_NE(run.err.find("'" + missing + "': " + kMissingText), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << run.err;
}

TEST_F(Cli, StatusJsonParsesWithEveryState) {
  Bytes both(200, kFill);
  Put(both, 150, kE1);
  Put(both, 40, BuildStretch(GameEdition::Edition2, {1440, 900}));
  const std::string bothFile = Make("both.exe", both);
  const std::string absent = Make("none.exe", Bytes(10, kFill));
  const std::string missing = Path("missing.exe");
  const ToolRun run = RunTool({"status", "--json", bothFile, absent, missing});
  EXPECT_EQ(run.exit, 3);
  EXPECT_EQ(run.err, "");
  const json all = ParseJson(run.out);
  ASSERT_TRUE(all.is_array());
  ASSERT_EQ(all.size(), 4u);
  const json expected = json::parse(R"([
    {"file": "B", "edition": 2, "offset": 40, "state": "patched", "width": 1440, "height": 900, "error": null},
    {"file": "B", "edition": 1, "offset": 150, "state": "unpatched", "width": 640, "height": 480, "error": null},
    {"file": "A", "edition": null, "offset": null, "state": "absent", "width": null, "height": null, "error": null}
  ])");
  for (std::size_t i = 0; i < 3; ++i) {
    json want = expected[i];
    want["file"] = i < 2 ? bothFile : absent;
    want["sha256"] = i < 2 ? Sha(both) : Sha(Bytes(10, kFill));
    want["file_bytes"] = nullptr;
    EXPECT_EQ(all[i], want) << i;
  }
  EXPECT_TRUE(all[3]["sha256"].is_null()) << "nothing read, nothing hashed";
  EXPECT_EQ(all[3]["file"], missing);
  EXPECT_EQ(all[3]["state"], "error");
  EXPECT_TRUE(all[3]["edition"].is_null());
  EXPECT_TRUE(all[3]["error"].is_string());
  EXPECT_NE(all[3]["error"].get<std::string>().find(kMissingText), std::string::npos);
}

#ifndef _WIN32
// Names on Windows are UTF-16; elsewhere they are bytes.
TEST_F(Cli, JsonSurvivesAFileNameThatIsNotUtf8) {
  const std::string name = Path("bad\xff\xfe.exe");
  {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(kE1.data(), 1, kE1.size(), f);
    std::fclose(f);
  }
  const ToolRun run = RunTool({"status", "--json", name});
  EXPECT_EQ(run.exit, 0) << run.err;
  const json all = ParseJson(run.out);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["state"], "unpatched");
  EXPECT_EQ(all[0]["file"], Path("bad\\377\\376.exe"));
}

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// Two names that would both read a\uFFFD.exe as text print apart, and what is
// printed leads back to the right file: the text through bash's $'...', the
// JSON through file_bytes.
TEST_F(Cli, NamesThatAreNotTextPrintApartAndLeadBackToTheirFile) {
  const std::string raw = Path("a\xFF.exe");
  const std::string replacement = Path("a\xEF\xBF\xBD.exe");
  const Bytes rawBytes = WithStretch(64, 8, kE1);
  const Bytes replacementBytes = WithStretch(64, 24, kE1);
  Make("a\xFF.exe", rawBytes);
  Make("a\xEF\xBF\xBD.exe", replacementBytes);
  const std::string rawShown = Path("a\\377.exe");

  const ToolRun text = RunTool({"status", replacement, raw});
  EXPECT_EQ(text.exit, 0) << text.err;
  EXPECT_EQ(text.out, replacement + ": Velkaro 1 at offset 24 (0x18): unpatched (640 x 480)\n" + replacement +
                          ": SHA-256 " + Sha(replacementBytes) + "\n" + rawShown +
                          ": Velkaro 1 at offset 8 (0x8): unpatched (640 x 480)\n" + rawShown + ": SHA-256 " +
                          Sha(rawBytes) + "\n");

  const ToolRun asJson = RunTool({"status", "--json", replacement, raw});
  const json all = ParseJson(asJson.out);
  ASSERT_EQ(all.size(), 2u) << asJson.out;
  EXPECT_EQ(all[0]["file"], replacement);
  EXPECT_TRUE(all[0]["file_bytes"].is_null());
  EXPECT_EQ(all[1]["file"], rawShown);
  ASSERT_TRUE(all[1]["file_bytes"].is_string()) << all[1];
  EXPECT_EQ(FromHex(all[1]["file_bytes"].get<std::string>()), raw);

  // Acting on the JSON's bytes reaches the file they name, and the report says so.
  const json patched = ParseOne(
      RunTool({"patch", "--json", "--resolution", "1920x1080", "--backup", FromHex(all[1]["file_bytes"].get<std::string>())}).out);
  EXPECT_EQ(patched["file"], rawShown);
  EXPECT_EQ(FromHex(patched["file_bytes"].get<std::string>()), raw);
  EXPECT_EQ(patched["backup"], rawShown + ".bak");
  EXPECT_EQ(FromHex(patched["backup_bytes"].get<std::string>()), raw + ".bak");
  Bytes expected = rawBytes;
  Put(expected, 8, BuildStretch(GameEdition::Edition1, {1920, 1080}));
  EXPECT_EQ(Read(raw), expected);
  EXPECT_EQ(Read(replacement), replacementBytes);

  // The text pasted into $'...' names the same file.
  const std::string script = Path("restore.sh");
  std::ofstream(U8Path(script)) << "exec \"$1\" restore $'" << rawShown << "' >/dev/null 2>&1\n";
  EXPECT_EQ(std::system(("bash '" + script + "' '" + VELKARO_PATCH_EXE + "'").c_str()), 0);
  EXPECT_EQ(Read(raw), rawBytes);
  EXPECT_EQ(Read(replacement), replacementBytes);
}
#endif

// ---- patch and restore ----

TEST_F(Cli, PatchRepatchRestoreRoundTripGivesBackTheOriginalBytes) {
  Bytes original(4096, kFill);
  Put(original, 1000, kE2);
  original[1010] = 0x00;
  original[1011] = 0x00;
  const std::string file = Make("game.exe", original);
  struct Step {
    std::vector<std::string> args;
    const char* action;
    DisplaySize now;
    DisplaySize was;
  };
  const Step steps[] = {
      {{"patch", "--resolution", "1920x1080", "--json", file}, "patched", {1920, 1080}, kOriginalSize},
      {{"patch", "--resolution", "3440x1440", "--json", file}, "patched", {3440, 1440}, {1920, 1080}},
      {{"patch", "--resolution", "3440x1440", "--json", file}, "unchanged", {3440, 1440}, {3440, 1440}},
      {{"restore", "--json", file}, "restored", kOriginalSize, {3440, 1440}},
      {{"restore", "--json", "--edition", "2", file}, "unchanged", kOriginalSize, kOriginalSize},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.action + std::string(" ") + SizeName(step.now));
    const ToolRun run = RunTool(step.args);
    EXPECT_EQ(run.exit, 0) << run.err;
    const json o = ParseOne(run.out);
    EXPECT_EQ(o["file"], file);
    EXPECT_EQ(o["edition"], 2);
    EXPECT_EQ(o["offset"], 1000);
    EXPECT_EQ(o["action"], step.action);
    EXPECT_EQ(o["width"], step.now.width);
    EXPECT_EQ(o["height"], step.now.height);
    EXPECT_TRUE(o["backup"].is_null());
    EXPECT_TRUE(o["error"].is_null());
    EXPECT_EQ(o["old_bytes"], Hex(BuildStretch(GameEdition::Edition2, step.was)));
    Bytes expected = original;
    Put(expected, 1000, BuildStretch(GameEdition::Edition2, step.now));
    EXPECT_EQ(Read(file), expected);
  }
  EXPECT_EQ(Read(file), original);
}

TEST_F(Cli, TextReportsOfPatchAndRestore) {
  const std::string file = Make("game.exe", WithStretch(64, 32, kE1));
  ToolRun run = RunTool({"patch", "--resolution", "1366x768", file});
  EXPECT_EQ(run.exit, 0);
  EXPECT_EQ(run.out, file + ": Velkaro 1 at offset 32 (0x20): patched to 1366 x 768 (was 640 x 480)\n");
  run = RunTool({"patch", "--resolution", "1366x768", file});
  EXPECT_EQ(run.exit, 0);
  EXPECT_EQ(run.out, file + ": Velkaro 1 at offset 32 (0x20): already 1366 x 768; nothing written\n");
  run = RunTool({"restore", file});
  EXPECT_EQ(run.exit, 0);
  EXPECT_EQ(run.out, file + ": Velkaro 1 at offset 32 (0x20): restored to 640 x 480 (was 1366 x 768)\n");
  EXPECT_EQ(run.err, "");
}

// Every exit status of patch and restore, in text and in JSON.
TEST_F(Cli, ExitStatusesOfPatchAndRestore) {
  Bytes both(100, kFill);
  Put(both, 10, kE1);
  Put(both, 50, kE2);
  struct Case {
    const char* name;
    std::vector<std::string> args;  // FILE is appended
    Bytes content;                  // empty: the file is not made
    bool directory;
    int exit;
    const char* action;
    const char* says;  // in stderr (text) or in "error" (JSON)
  };
  const Case cases[] = {
      {"patched", {"patch", "--resolution", "1280x720"}, WithStretch(40, 0, kE1), false, 0, "patched", ""},
      {"unchanged", {"restore"}, WithStretch(40, 0, kE2), false, 0, "unchanged", ""},
      {"no code", {"patch", "--resolution", "1280x720"}, Bytes(40, kFill), false, 1, "absent", ""},
      {"other edition", {"restore", "--edition", "2"}, WithStretch(40, 0, kE1), false, 1, "absent", ""},
      {"unknown size",
       {"restore"},
       WithStretch(40, 0, BuildStretch(GameEdition::Edition1, {1024, 768})),
       false,
       1,
       "absent",
       ""},
      {"both editions", {"patch", "--resolution", "1280x720"}, both, false, 2, "error", "--edition"},
      {"missing", {"patch", "--resolution", "1280x720"}, {}, false, 3, "error", kMissingText.c_str()},
      {"directory", {"restore"}, {}, true, 3, "error", "not a regular file"},
  };
  for (const bool asJson : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (asJson ? " json" : " text"));
      std::string file = Path("f.exe");
      std::filesystem::remove_all(file);
      if (c.directory) std::filesystem::create_directory(file);
      if (!c.content.empty()) Make("f.exe", c.content);
      std::vector<std::string> args = c.args;
      if (asJson) args.push_back("--json");
      args.push_back(file);
      const ToolRun run = RunTool(args);
      EXPECT_EQ(run.exit, c.exit) << run.out << run.err;
      if (c.exit >= 1 && !c.content.empty()) {
        EXPECT_EQ(Read(file), c.content);
      }
      if (asJson) {
        EXPECT_EQ(run.err, "");
        const json o = ParseOne(run.out);
        EXPECT_EQ(o["action"], c.action);
        if (*c.says != '\0') {
          EXPECT_NE(o["error"].get<std::string>().find(c.says), std::string::npos) << o;
        }
        if (c.exit != 0) {
          EXPECT_TRUE(o["width"].is_null());
        }
      } else {
        EXPECT_EQ(run.out.empty(), c.exit != 0) << run.out;
        EXPECT_EQ(run.err.empty(), c.exit == 0) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
      }
    }
  }
}

TEST_F(Cli, AFileHeldElsewhereIsAFileError) {
  const Bytes bytes = WithStretch(40, 0, kE1);
  const std::string file = Make("game.exe", bytes);
  ToolRun patch;
  ToolRun status;
  {
    const HeldFile held(U8Path(file));
    ASSERT_TRUE(held.Held());
    patch = RunTool({"patch", "--resolution", "1920x1080", "--edition", "1", file});
    status = RunTool({"status", file});
  }
  PatchOutcome locked;
  locked.status = PatchStatus::Locked;
  locked.file = U8Path(file);
  EXPECT_EQ(patch.exit, 3);
  EXPECT_EQ(patch.err, "velkaro-patch: " + words::DescribeOutcome(locked) + "\n");
  EXPECT_EQ(status.exit, 3);
  EXPECT_EQ(Read(file), bytes);
}

TEST_F(Cli, DryRunShowsTheChangeAndChangesNothing) {
  const Bytes bytes = WithStretch(5000, 4000, BuildStretch(GameEdition::Edition1, {1920, 1080}));
  const std::string file = Make("game.exe", bytes);
  const auto before = std::filesystem::last_write_time(U8Path(file));

  ToolRun run = RunTool({"patch", "--resolution", "2560x1440", "--dry-run", "--backup", file});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.out, file +
                         ": Velkaro 1 at offset 4000 (0xfa0): would write B8 00 0A 00 00 BE A0 05 (2560 x 1440) "
                         "over B8 80 07 00 00 BE 38 04 (1920 x 1080); dry run, nothing written\n");
  run = RunTool({"restore", "--dry-run", "--json", file});
  EXPECT_EQ(run.exit, 0);
  const json o = ParseOne(run.out);
  EXPECT_EQ(o["action"], "dry-run");
  EXPECT_EQ(o["offset"], 4000);
  EXPECT_EQ(o["width"], 640);
  EXPECT_EQ(o["old_bytes"], "B8 80 07 00 00 BE 38 04");
  EXPECT_EQ(o["new_bytes"], "B8 80 02 00 00 BE E0 01");
  EXPECT_TRUE(o["backup"].is_null());

  EXPECT_EQ(Read(file), bytes);
  EXPECT_EQ(std::filesystem::last_write_time(U8Path(file)), before);
  EXPECT_FALSE(std::filesystem::exists(file + ".bak"));
}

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
TEST_F(Cli, ProgressBarOnlyOnATerminal) {
  const std::string file = Make("big.exe", WithStretch(3u << 20, (3u << 20) - 100, kE1));
  const ToolRun plain = RunTool({"status", file});
  EXPECT_EQ(plain.exit, 0);
  EXPECT_EQ(plain.err, "");

  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  Streams terminal;
  terminal.errFd = slave;
  const ToolRun onTty = RunTool({"patch", "--resolution", "1920x1080", file}, terminal);
  ::close(slave);
  std::string screen;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(master, buf, sizeof buf)) > 0) screen.append(buf, static_cast<std::size_t>(n));
  ::close(master);

  EXPECT_EQ(onTty.exit, 0);
  EXPECT_NE(onTty.out.find("patched to 1920 x 1080"), std::string::npos);
  EXPECT_NE(screen.find("big.exe ["), std::string::npos) << screen;
  EXPECT_NE(screen.find("#"), std::string::npos) << screen;
  ASSERT_GE(screen.size(), 4u);
  EXPECT_EQ(screen.substr(screen.size() - 4), "\r\033[K") << "the bar is erased at the end";
}
#endif

// ---- any size ----

// A size outside the list, written by us or by hand, is recognised, patched
// again and restored.
TEST_F(Cli, AnySizeIsWrittenRecognisedAndRestored) {
  Bytes original(4096, kFill);
  Put(original, 1000, AsInCode(GameEdition::Edition2, kOriginalSize));
  const std::string file = Make("game.exe", original);
  const auto holding = [&](DisplaySize size) {
    Bytes bytes = original;
    Put(bytes, 1000, BuildStretch(GameEdition::Edition2, size));
    return bytes;
  };
  struct Step {
    std::vector<std::string> args;
    int exit;
    std::string says;
    Bytes after;
  };
  const Step steps[] = {
      {{"patch", "--resolution", "2560x1600", file}, 0, "patched to 2560 x 1600 (was 640 x 480)", holding({2560, 1600})},
      {{"status", file}, 0, "Velkaro 2 at offset 1000 (0x3e8): patched to 2560 x 1600", holding({2560, 1600})},
      {{"patch", "--resolution", "5120x1440", file}, 0, "patched to 5120 x 1440 (was 2560 x 1600)",
       holding({5120, 1440})},
      {{"restore", file}, 0, "restored to 640 x 480 (was 5120 x 1440)", original},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.args.front() + " " + step.args[step.args.size() - 2]);
    const ToolRun run = RunTool(step.args);
    EXPECT_EQ(run.exit, step.exit) << run.err;
    EXPECT_NE(run.out.find(step.says), std::string::npos) << run.out;
    EXPECT_EQ(Read(file), step.after);
  }

  // Patched to 3840 x 1600 by another tool.
  Bytes byHand = WithStretch(300, 120, AsInCode(GameEdition::Edition1, kOriginalSize));
  byHand[121] = 0x00;  // 3840 = 0x0F00
  byHand[122] = 0x0F;
  byHand[126] = 0x40;  // 1600 = 0x0640
  byHand[127] = 0x06;
  const std::string other = Make("byhand.exe", byHand);
  const ToolRun restored = RunTool({"restore", other});
  EXPECT_EQ(restored.exit, 0) << restored.err;
  EXPECT_EQ(restored.out, other + ": Velkaro 1 at offset 120 (0x78): restored to 640 x 480 (was 3840 x 1600)\n");
  EXPECT_EQ(Read(other), WithStretch(300, 120, AsInCode(GameEdition::Edition1, kOriginalSize)));
}

// A size outside the common ones is recognised only where two zero bytes
// follow the code: anywhere else it is refused, so that restore can always
// undo what patch wrote.
TEST_F(Cli, ASizeThatWouldNotBeRecognisedIsRefusedAndRestoreStillWorks) {
  struct Case {
    const char* name;
    Bytes following;  // after the code, then the file ends
    DisplaySize start;
  };
  const Case cases[] = {
      {"the file ends after the code", {}, kOriginalSize},
      {"non-zero bytes follow", {0x12, 0x34, 0x00}, kOriginalSize},
      {"a common size before non-zero bytes", {0x00, 0x07}, {1920, 1080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto holding = [&](DisplaySize size) {
      Bytes bytes(50, kFill);
      const ByteString stretch = BuildStretch(GameEdition::Edition1, size);
      bytes.insert(bytes.end(), stretch.begin(), stretch.end());
      bytes.insert(bytes.end(), c.following.begin(), c.following.end());
      return bytes;
    };
    const Bytes before = holding(c.start);
    const std::string file = Make("f.exe", before);
    const std::string says = "cannot write 2560 x 1600 into '" + file +
                             "' at offset 50 (0x32): the code there is not followed by two zero bytes, so that size "
                             "would not be recognised afterwards; nothing changed (the common sizes can be written: "
                             "1280 x 720, 1366 x 768, 1920 x 1080, ";

    for (const char* extra : {"--dry-run", "--backup", "--json"}) {
      SCOPED_TRACE(extra);
      const ToolRun refused = RunTool({"patch", "--resolution", "2560x1600", extra, file});
      EXPECT_EQ(refused.exit, 2) << refused.out << refused.err;
      if (std::string(extra) == "--json") {
        const json o = ParseOne(refused.out);
        EXPECT_EQ(o["action"], "error");
        EXPECT_EQ(o["offset"], 50);
        EXPECT_NE(o["error"].get<std::string>().find(says), std::string::npos) << o;
      } else {
        EXPECT_EQ(refused.out, "");
        EXPECT_NE(refused.err.find(says), std::string::npos) << refused.err;
      }
      EXPECT_EQ(Read(file), before);
      EXPECT_FALSE(std::filesystem::exists(U8Path(file + ".bak")));
    }

    const ToolRun status = RunTool({"status", file});
    EXPECT_EQ(status.exit, 0) << status.err;
    EXPECT_NE(status.out.find("Velkaro 1 at offset 50 (0x32)"), std::string::npos) << status.out;

    const ToolRun common = RunTool({"patch", "--resolution", "2560x1440", file});
    EXPECT_EQ(common.exit, 0) << common.err;
    EXPECT_EQ(Read(file), holding({2560, 1440}));

    const ToolRun restored = RunTool({"restore", file});
    EXPECT_EQ(restored.exit, 0) << restored.err;
    EXPECT_EQ(restored.out, file + ": Velkaro 1 at offset 50 (0x32): restored to 640 x 480 (was 2560 x 1440)\n");
    EXPECT_EQ(Read(file), holding(kOriginalSize));

    // Written as the lists write it, spaced, and with a multiplication sign.
    const ToolRun spaced = RunTool({"patch", "--resolution", " 1920 \xC3\x97 1080 ", file});
    EXPECT_EQ(spaced.exit, 0) << spaced.err;
    EXPECT_EQ(Read(file), holding({1920, 1080}));
  }
}

// Two candidates (here one next to the unpatched code): every one is shown,
// nothing changes, exit 2, until --offset picks one.
TEST_F(Cli, SeveralCandidatesAreListedAndRefusedUntilAnOffsetPicksOne) {
  Bytes bytes(600, kFill);
  Put(bytes, 100, AsInCode(GameEdition::Edition1, kOriginalSize));
  Put(bytes, 400, AsInCode(GameEdition::Edition1, {3440, 1440}));
  const std::string file = Make("game.exe", bytes);
  const std::string both = "Velkaro 1 at offset 100 (0x64) (640 x 480), Velkaro 1 at offset 400 (0x190) (3440 x 1440)";

  for (const std::vector<std::string>& command : {std::vector<std::string>{"patch", "--resolution", "1920x1080"},
                                                  std::vector<std::string>{"restore"},
                                                  std::vector<std::string>{"patch", "--resolution", "1920x1080",
                                                                           "--dry-run", "--backup"}}) {
    SCOPED_TRACE(command.back());
    std::vector<std::string> args = command;
    args.push_back(file);
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.exit, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "velkaro-patch: '" + file + "' holds several recognised stretches: " + both +
                           "; which is the game's cannot be told: choose one with --offset N; nothing changed\n");
    args.push_back("--json");
    const json o = ParseOne(RunTool(args).out);
    EXPECT_EQ(o["action"], "error");
    EXPECT_EQ(o["candidates"], json::parse(R"([{"edition": 1, "offset": 100, "width": 640, "height": 480},
                                               {"edition": 1, "offset": 400, "width": 3440, "height": 1440}])"));
    EXPECT_EQ(Read(file), bytes);
    EXPECT_FALSE(std::filesystem::exists(U8Path(file + ".bak")));
  }

  const ToolRun status = RunTool({"status", file});
  EXPECT_EQ(status.exit, 2);
  EXPECT_NE(status.out.find("offset 100 (0x64): unpatched"), std::string::npos) << status.out;
  EXPECT_NE(status.out.find("offset 400 (0x190): patched to 3440 x 1440"), std::string::npos) << status.out;
  EXPECT_NE(status.err.find("without --offset N"), std::string::npos) << status.err;

  const ToolRun nowhere = RunTool({"patch", "--resolution", "1920x1080", "--offset", "101", file});
  EXPECT_EQ(nowhere.exit, 1);
  EXPECT_NE(nowhere.err.find("no Velkaro 1 or Velkaro 2 code found at offset 101 (0x65)"), std::string::npos)
      << nowhere.err;
  EXPECT_EQ(Read(file), bytes);

  const ToolRun picked = RunTool({"patch", "--resolution", "1920x1080", "--offset", "400", file});
  EXPECT_EQ(picked.exit, 0) << picked.err;
  EXPECT_EQ(picked.out, file + ": Velkaro 1 at offset 400 (0x190): patched to 1920 x 1080 (was 3440 x 1440)\n");
  Bytes expected = bytes;
  Put(expected, 400, BuildStretch(GameEdition::Edition1, {1920, 1080}));
  EXPECT_EQ(Read(file), expected);
}

// --offset is the number status prints, read as decimal whatever its leading
// zeros (0244 is not octal 164), or as 0x and hexadecimal.
TEST_F(Cli, TheOffsetIsTheDecimalNumberStatusPrints) {
  Bytes bytes(400, kFill);
  Put(bytes, 164, AsInCode(GameEdition::Edition1, kOriginalSize));
  Put(bytes, 244, AsInCode(GameEdition::Edition1, kOriginalSize));
  Bytes expected = bytes;
  Put(expected, 244, BuildStretch(GameEdition::Edition1, {1920, 1080}));
  for (const char* offset : {"244", "0244", "00244", "0xf4", "0xF4"}) {
    SCOPED_TRACE(offset);
    const std::string file = Make("game.exe", bytes);
    const ToolRun run = RunTool({"patch", "--resolution", "1920x1080", "--offset", offset, file});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out, file + ": Velkaro 1 at offset 244 (0xf4): patched to 1920 x 1080 (was 640 x 480)\n");
    EXPECT_EQ(Read(file), expected) << "the stretch at 244 changes, the one at 164 does not";
  }
}

// ---- --quiet, as run before every start of the game ----

TEST_F(Cli, QuietPrintsNothingOnSuccessAndASecondRunChangesNothing) {
  const Bytes original = WithStretch(4096, 1000, AsInCode(GameEdition::Edition1, kOriginalSize));
  const std::string file = Make("Velkaro.exe", original);
  const std::vector<std::string> args = {"patch", "--quiet", "--resolution", "2560x1600", file};
  Bytes patched = original;
  Put(patched, 1000, BuildStretch(GameEdition::Edition1, {2560, 1600}));

  const ToolRun first = RunTool(args);
  EXPECT_EQ(first.exit, 0);
  EXPECT_EQ(first.out, "");
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(Read(file), patched);
  const auto written = std::filesystem::last_write_time(U8Path(file));

  const ToolRun second = RunTool(args);
  EXPECT_EQ(second.exit, 0);
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(Read(file), patched);
  EXPECT_EQ(std::filesystem::last_write_time(U8Path(file)), written) << "nothing was written the second time";
}

TEST_F(Cli, QuietStillReportsFailuresOnStandardError) {
  struct Case {
    const char* name;
    Bytes content;  // empty: no file (missing), or a directory
    bool directory;
    int exit;
    const char* says;
  };
  const Case cases[] = {
      {"unrecognised", Bytes(64, kFill), false, 1, "no Velkaro 1 or Velkaro 2 code found; nothing changed"},
      {"missing", {}, false, 3, kMissingText.c_str()},
      {"unreadable (a directory)", {}, true, 3, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Path(std::string(c.name) + ".exe");
    if (c.directory) std::filesystem::create_directory(U8Path(file));
    if (!c.content.empty()) Make(std::string(c.name) + ".exe", c.content);
    const ToolRun sized = RunTool({"patch", "--quiet", "--resolution", "1920x1080", file});
    EXPECT_EQ(sized.exit, c.exit);
    EXPECT_EQ(sized.out, "");
    EXPECT_EQ(sized.err.rfind("velkaro-patch: ", 0), 0u) << sized.err;
    EXPECT_NE(sized.err.find(c.says), std::string::npos) << sized.err;
    if (!c.content.empty()) {
      EXPECT_EQ(Read(file), c.content);
    }
  }
}

#ifndef _WIN32

// --resolution native on this machine, which the tool reads from /sys alone
// (the reader and the choice have their own tests over fake sysfs trees):
// either the one display's size is written, or the tool refuses with its
// reason and the file is left as it was.
TEST_F(Cli, NativeTakesTheOneConnectedDisplaysSizeOrRefuses) {
  const Bytes original = WithStretch(64, 8, kE2);
  const std::string file = Make("game.exe", original);
  const ToolRun run = RunTool({"patch", "--resolution", "native", file});
  if (run.exit == 0) {
    const std::string head = file + ": Velkaro 2 at offset 8 (0x8): patched to ";
    ASSERT_EQ(run.out.rfind(head, 0), 0U) << run.out;
    unsigned width = 0;
    unsigned height = 0;
    ASSERT_EQ(std::sscanf(run.out.c_str() + head.size(), "%u x %u", &width, &height), 2) << run.out;
    Bytes expected = original;
    Put(expected, 8,
        BuildStretch(GameEdition::Edition2, {static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)}));
    EXPECT_EQ(Read(file), expected);
    EXPECT_GE(width, height) << "landscape";
  } else {
    EXPECT_EQ(run.exit, 2) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    const char* const reasons[] = {"no connected display found", "several displays are connected",
                                   "its mode could not be read", "the display's size"};
    const bool reasoned = std::any_of(std::begin(reasons), std::end(reasons),
                                      [&](const char* reason) { return run.err.find(reason) != std::string::npos; });
    EXPECT_TRUE(reasoned) << run.err;
    EXPECT_NE(run.err.find("give the size with --resolution WxH"), std::string::npos) << run.err;
    EXPECT_EQ(Read(file), original);
  }
}

#endif

// ---- several files ----

// Each file is changed on its own, in the order given, one line each, and the
// exit status is the worst of theirs: a failing file stops none after it.
TEST_F(Cli, PatchAndRestoreTakeSeveralFilesEachOnItsOwn) {
  enum Kind { Edition1, Edition2, NoCode, BothEditions, Missing };
  const auto content = [](Kind kind) {
    Bytes bytes(64, kFill);
    if (kind == Edition1 || kind == BothEditions) Put(bytes, 8, kE1);
    if (kind == Edition2 || kind == BothEditions) Put(bytes, 32, kE2);
    return bytes;
  };
  struct Case {
    const char* name;
    std::vector<std::string> command;
    std::vector<Kind> files;
    int exit;
  };
  const Case cases[] = {
      {"both editions' games", {"restore", "--dry-run"}, {Edition1, Edition2}, 0},
      {"both editions' games patched", {"patch", "--resolution", "1920x1080"}, {Edition1, Edition2}, 0},
      {"no code, then a game", {"patch", "--resolution", "2560x1440"}, {NoCode, Edition2}, 1},
      {"needs --edition beats no code", {"patch", "--resolution", "1280x720"}, {NoCode, BothEditions, Edition1}, 2},
      {"a file error beats everything", {"patch", "--resolution", "1280x720"}, {Missing, BothEditions, Edition1}, 3},
      {"a file error last", {"restore"}, {Edition2, NoCode, Missing}, 3},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.command;
    std::vector<std::string> files;
    ++number;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      const std::string name = "run" + std::to_string(number) + "-game" + std::to_string(i) + ".exe";
      files.push_back(c.files[i] == Missing ? Path(name) : Make(name, content(c.files[i])));
      args.push_back(files.back());
    }
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.exit, c.exit) << run.out << run.err;

    // One line per file, on stdout when it is done, on stderr when not, in order.
    std::size_t outAt = 0;
    std::size_t errAt = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const Kind kind = c.files[i];
      const bool done = kind == Edition1 || kind == Edition2;
      const std::string& text = done ? run.out : run.err;
      std::size_t& at = done ? outAt : errAt;
      const std::string prefix = done ? files[i] + ": Velkaro " : "velkaro-patch: ";
      ASSERT_EQ(text.compare(at, prefix.size(), prefix), 0) << i << ": " << text.substr(at);
      const std::size_t end = text.find('\n', at);
      ASSERT_NE(end, std::string::npos);
      EXPECT_NE(text.substr(at, end - at).find(files[i]), std::string::npos) << i;
      at = end + 1;

      // Done files changed as asked, the others not at all.
      if (kind == Missing) continue;
      Bytes expected = content(kind);
      if (done && c.command.front() == "patch") {
        const GameEdition edition = kind == Edition1 ? GameEdition::Edition1 : GameEdition::Edition2;
        Put(expected, kind == Edition1 ? 8 : 32, BuildStretch(edition, *FindSize(c.command[2])));
      }
      EXPECT_EQ(Read(files[i]), expected) << i;
    }
    EXPECT_EQ(outAt, run.out.size()) << run.out;
    EXPECT_EQ(errAt, run.err.size()) << run.err;
  }
}

// Whatever the number of files, an array: the objects each file would give alone.
TEST_F(Cli, JsonIsAnArrayWhateverTheNumberOfFiles) {
  const std::string first = Make("one.exe", WithStretch(64, 16, kE1));
  const std::string second = Make("two.exe", Bytes(64, kFill));
  const std::string third = Make("three.exe", WithStretch(80, 40, BuildStretch(GameEdition::Edition2, {1600, 900})));
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"patch", "--resolution", "1600x900", "--dry-run", "--json"},
        std::vector<std::string>{"restore", "--json", "--dry-run"},
        std::vector<std::string>{"status", "--json"}}) {
    SCOPED_TRACE(command.front());
    json alone = json::array();
    for (const std::string& file : {first, second, third}) {
      std::vector<std::string> args = command;
      args.push_back(file);
      const json one = ParseJson(RunTool(args).out);
      ASSERT_TRUE(one.is_array()) << one;
      ASSERT_EQ(one.size(), 1u) << one;
      EXPECT_EQ(one[0]["file"], file);
      alone.push_back(one[0]);
    }
    std::vector<std::string> args = command;
    args.insert(args.end(), {first, second, third});
    const ToolRun together = RunTool(args);
    EXPECT_EQ(together.exit, command.front() == "status" ? 0 : 1);
    EXPECT_EQ(together.err, "");
    EXPECT_EQ(ParseJson(together.out), alone);
  }
}

// A reader that has gone (`| head`) fails the report, not the run: every file
// is still handled, and the status says the report was lost.
TEST_F(Cli, AClosedPipeFailsTheReportAndEveryFileIsStillHandled) {
  const Bytes bytes = WithStretch(64, 16, kE1);
  const std::string first = Make("one.exe", bytes);
  const std::string second = Make("two.exe", bytes);
  Streams streams;
#ifdef _WIN32
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  ASSERT_NE(::CreatePipe(&readEnd, &streams.out, &inherit, 0), 0) << ::GetLastError();
  ::CloseHandle(readEnd);
#else
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  streams.outFd = ends[1];
#endif
  const ToolRun run = RunTool({"patch", "--resolution", "1920x1080", first, second}, streams);
#ifdef _WIN32
  ::CloseHandle(streams.out);
#else
  ::close(ends[1]);
#endif
  EXPECT_EQ(run.exit, 3);
  EXPECT_NE(run.err.find("velkaro-patch: cannot write to standard output"), std::string::npos) << run.err;
  Bytes patched = bytes;
  Put(patched, 16, BuildStretch(GameEdition::Edition1, {1920, 1080}));
  EXPECT_EQ(Read(first), patched);
  EXPECT_EQ(Read(second), patched);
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
    std::vector<std::string> argv{VELKARO_PATCH_EXE, "patch", "--resolution", "1920x1080", "--edition", "1",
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

// ---- output that cannot be written ----

// A report that is lost is a failure (status 3), said on stderr where it can
// still go; a stream nobody writes to cannot fail a run.
TEST_F(Cli, AReportThatCannotBeWrittenIsAFileError) {
  const Bytes bytes = WithStretch(64, 16, kE1);
  const std::string file = Make("game.exe", bytes);
  const std::string none = Make("none.exe", Bytes(64, kFill));
  struct Case {
    std::vector<std::string> args;
    bool fullOut;
    bool fullErr;
    int exit;
    const char* says;  // on stderr
  };
  const std::string lost = "velkaro-patch: cannot write to standard output: No space left on device\n";
  const Case cases[] = {
      {{"status", file}, true, false, 3, lost.c_str()},
      {{"status", "--json", file, none}, true, false, 3, lost.c_str()},
      {{"patch", "--resolution", "1920x1080", "--dry-run", "--json", file}, true, false, 3, lost.c_str()},
      {{"restore", "--dry-run", file, file}, true, false, 3, lost.c_str()},
      {{"--help"}, true, false, 3, lost.c_str()},
      {{"--version"}, true, false, 3, lost.c_str()},
      {{"restore", none}, false, true, 3, ""},  // 1 if its line could be written
      {{"frobnicate"}, false, true, 3, ""},     // 2 if the usage error could be written
      {{"status", file}, true, true, 3, ""},
      {{"status", file}, false, true, 0, ""},             // nothing for stderr
      {{"restore", none}, true, false, 1, "no Velkaro"},  // nothing for stdout
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line + (c.fullOut ? ">/dev/full " : "") + (c.fullErr ? "2>/dev/full" : ""));
    Streams streams;
    if (c.fullOut) streams.outPath = "/dev/full";
    if (c.fullErr) streams.errPath = "/dev/full";
    const ToolRun run = RunTool(c.args, streams);
    EXPECT_EQ(run.exit, c.exit);
    if (c.fullErr || *c.says == '\0') {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    EXPECT_EQ(Read(file), bytes);
  }

  // The change is made even when its report is lost, and the status says the report is.
  Streams full;
  full.outPath = "/dev/full";
  const ToolRun patched = RunTool({"patch", "--resolution", "1920x1080", file}, full);
  EXPECT_EQ(patched.exit, 3);
  EXPECT_EQ(patched.err, lost);
  Bytes expected = bytes;
  Put(expected, 16, BuildStretch(GameEdition::Edition1, {1920, 1080}));
  EXPECT_EQ(Read(file), expected);
}

#else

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
  ASSERT_NE(started, 0) << "cannot start " << VELKARO_PATCH_EXE << ": error " << startError;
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

// ---- find ----

#ifndef _WIN32
// The tool's environment for one test: a fake home and none of the variables
// that would lead it elsewhere; the old values come back afterwards.
class HomeEnvironment {
 public:
  explicit HomeEnvironment(const std::filesystem::path& home) {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "WINEPREFIX"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
    ::setenv("HOME", home.c_str(), 1);
  }
  ~HomeEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  HomeEnvironment(const HomeEnvironment&) = delete;
  HomeEnvironment& operator=(const HomeEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class Find : public ::testing::Test {
 protected:
  Find() : environment_(home_.Home()) { home_.Folder("home"); }

  // A Steam game (Velkaro 1, unpatched), a Wine game patched to 1920 x 1080,
  // and a signature outside every source.
  void PlantGames() {
    steamGame_ = home_.SteamGame("home/.local/share/Steam", "100", "Velkaro").string();
    Bytes patched(512, kFill);
    Put(patched, 40, BuildStretch(GameEdition::Edition2, {1920, 1080}));
    wineGame_ = home_.File("home/.wine/drive_c/Program Files/Velkaro 2/V2.exe", std::string(patched.begin(), patched.end()))
                    .string();
    home_.Exe("home/Downloads/decoy.exe");
  }

  testing::FakeHome home_;
  HomeEnvironment environment_;
  std::string steamGame_;
  std::string wineGame_;
};

TEST_F(Find, ListsEachGameInStatusFormatAndNothingElse) {
  PlantGames();
  const std::string given = home_.Exe("mine/Velkaro.EXE", GameEdition::Edition2).string();
  const ToolRun run = RunTool({"find", (home_.Root() / "mine").string()});
  EXPECT_EQ(run.exit, 0);
  EXPECT_EQ(run.err, "") << "no progress line in a pipe";
  // Exactly what status prints for the same files, SHA-256 lines included.
  EXPECT_EQ(run.out, RunTool({"status", given, steamGame_, wineGame_}).out);
  std::string found;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(": SHA-256 ") == std::string::npos) found += line + "\n";
  }
  EXPECT_EQ(found, given + ": Velkaro 2 at offset 100 (0x64): unpatched (640 x 480)\n" + steamGame_ +
                       ": Velkaro 1 at offset 100 (0x64): unpatched (640 x 480)\n" + wineGame_ +
                       ": Velkaro 2 at offset 40 (0x28): patched to 1920 x 1080\n");
}

TEST_F(Find, JsonIsStatusJsonOfTheFilesFound) {
  PlantGames();
  const ToolRun found = RunTool({"find", "--json"});
  EXPECT_EQ(found.exit, 0);
  EXPECT_EQ(found.err, "");
  const ToolRun status = RunTool({"status", "--json", steamGame_, wineGame_});
  EXPECT_EQ(ParseJson(found.out), ParseJson(status.out));
  EXPECT_EQ(ParseJson(found.out).size(), 2U);
}

// Nothing found is said in one line on stderr, which points at --verbose;
// with --json the empty array stays the whole of stdout.
TEST_F(Find, NothingFoundExitsOneAndSaysSo) {
  home_.Exe("home/Downloads/decoy.exe");
  const std::string said = "velkaro-patch: no Velkaro executable found; --verbose says where was searched\n";
  const ToolRun text = RunTool({"find"});
  EXPECT_EQ(text.exit, 1);
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, said);
  const ToolRun json = RunTool({"find", "--json"});
  EXPECT_EQ(json.exit, 1);
  EXPECT_EQ(json.out, "[]\n");
  EXPECT_EQ(ParseJson(json.out), json::array());
  EXPECT_EQ(json.err, said);
  const ToolRun verbose = RunTool({"find", "--verbose"});
  EXPECT_EQ(verbose.exit, 1);
  EXPECT_NE(verbose.err.find("note: no Lutris database at "), std::string::npos) << verbose.err;
  const std::string last = "velkaro-patch: no Velkaro executable found\n";
  ASSERT_GE(verbose.err.size(), last.size());
  EXPECT_EQ(verbose.err.substr(verbose.err.size() - last.size()), last);
}

TEST_F(Find, VerboseNamesSkippedSourcesAndTheFoldersSearched) {
  PlantGames();
  const auto list = home_.File("home/.local/share/Steam/steamapps/libraryfolders.vdf",
                               "\"libraryfolders\"\r\n{\r\n\t\"1\" { \"path\" \"/nowhere\r\n");
  const ToolRun quiet = RunTool({"find"});
  EXPECT_EQ(quiet.err, "");
  const ToolRun run = RunTool({"find", "--verbose"});
  EXPECT_EQ(run.exit, 0);
  EXPECT_NE(run.out.find(steamGame_), std::string::npos) << "the rest is still searched";
  EXPECT_NE(run.out.find(wineGame_), std::string::npos);
  for (const std::string& note :
       {"velkaro-patch: note: Steam library list '" + list.string() + "' is malformed at line 3",
        "velkaro-patch: note: no Lutris database at '" + (home_.Home() / ".local/share/lutris/pga.db").string() +
            "'; skipped",
        "velkaro-patch: note: searching '" + std::filesystem::path(steamGame_).parent_path().string() +
            "' (from Steam)"}) {
    EXPECT_NE(run.err.find(note), std::string::npos) << note << "\n" << run.err;
  }
}

TEST_F(Find, ADirThatIsNotThereIsSaidWithoutVerbose) {
  const std::string missing = (home_.Root() / "no such folder").string();
  const ToolRun run = RunTool({"find", missing});
  EXPECT_EQ(run.exit, 1);
  EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
            "velkaro-patch: note: '" + missing + "' is neither a folder nor a file; skipped\n");
}

// A file named on the command line and skipped says why without --verbose;
// a file skipped inside a DIR given does not.
TEST_F(Find, AFileGivenThatIsSkippedIsSaidWithoutVerbose) {
  const std::string game = home_.Exe("mine/Velkaro.exe", GameEdition::Edition1).string();
  const std::filesystem::path large = home_.Exe("mine/large/Large.exe", GameEdition::Edition1);
  std::filesystem::resize_file(large, kMaxSearchedFileSize + 1);
  const std::filesystem::path fifo = home_.Root() / "mine" / "pipe.exe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string given;
    std::string says;  // empty: nothing on stderr
  };
  const Case cases[] = {
      {"too large", large.string(),
       "velkaro-patch: note: '" + large.string() + "' is larger than 64 MiB, too large for a game's executable; skipped\n"},
      {"a FIFO", fifo.string(), "velkaro-patch: note: '" + fifo.string() + "' is neither a folder nor a file; skipped\n"},
      {"too large, inside a DIR", large.parent_path().string(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = RunTool({"find", c.given, game});
    EXPECT_EQ(run.exit, 0);
    EXPECT_EQ(run.err, c.says);
    EXPECT_NE(run.out.find(game + ": Velkaro 1"), std::string::npos) << run.out;
  }
}

TEST_F(Find, ProgressLineOnATerminalOnlyWithoutJson) {
  PlantGames();
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  auto onTerminal = [&](const std::vector<std::string>& args) {
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    Streams terminal;
    terminal.errFd = slave;
    const ToolRun run = RunTool(args, terminal);
    ::close(slave);
    std::string screen;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(master, buf, sizeof buf)) > 0) screen.append(buf, static_cast<std::size_t>(n));
    EXPECT_EQ(run.exit, 0);
    return screen;
  };
  const std::string text = onTerminal({"find"});
  EXPECT_NE(text.find("searching "), std::string::npos) << text;
  ASSERT_GE(text.size(), 4u);
  EXPECT_EQ(text.substr(text.size() - 4), "\r\033[K") << "the line is erased at the end";
  EXPECT_EQ(onTerminal({"find", "--json"}), "");
  ::close(master);
}

// Games planted through the stores' own records, one of them reachable
// twice (a Steam shortcut to a game in its Proton prefix): find lists each
// once, says which record led it there, and not the decoys beside them.
TEST_F(Find, FindsGamesThroughEachStoreRecordOnce) {
  struct Planted {
    const char* source;  // as --verbose names it
    std::string exe;
  };
  const auto q = [](const std::filesystem::path& p) { return "\"" + p.string() + "\""; };
  const std::string twice =
      home_.Exe("home/.local/share/Steam/steamapps/compatdata/3000000001/pfx/drive_c/GOG Games/Velkaro/Velkaro.exe")
          .string();
  home_.File("home/.local/share/Steam/userdata/1/config/shortcuts.vdf",
             testing::VdfMap("shortcuts") + testing::VdfMap("0") + testing::VdfText("Exe", q(twice)) +
                 testing::kVdfEnd + testing::kVdfEnd + testing::kVdfEnd);
  const std::string amazon = home_.Exe("home/Games/Heroic/Velkaro 2/V2.exe", GameEdition::Edition2).string();
  home_.File("home/.config/heroic/nile_config/nile/installed.json",
             "[{\"id\": \"a\", \"path\": " + q(std::filesystem::path(amazon).parent_path()) + "}]");
  const std::string minigalaxy = home_.Exe("home/GOG Games/Velkaro/Velkaro.exe").string();
  home_.File("home/.config/minigalaxy/config.json", "{\"lang\": \"en\"}");
  const std::string playOnLinux =
      home_.Exe("home/.PlayOnLinux/wineprefix/Velkaro/drive_c/Program Files/Velkaro/Velkaro.exe").string();
  home_.Exe("home/Games/Heroic/Unlisted/Velkaro.exe");
  home_.Exe("home/.local/share/Steam/steamapps/compatdata/3000000001/pfx/drive_c/users/steamuser/Velkaro.exe");
  const Planted planted[] = {
      {"a Proton prefix", twice}, {"Heroic", amazon}, {"Minigalaxy", minigalaxy}, {"PlayOnLinux", playOnLinux}};

  const ToolRun run = RunTool({"find", "--verbose"});
  EXPECT_EQ(run.exit, 0) << run.err;
  std::size_t games = 0;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(": SHA-256 ") == std::string::npos) ++games;
  }
  EXPECT_EQ(games, std::size(planted)) << run.out;
  for (const Planted& p : planted) {
    SCOPED_TRACE(p.exe);
    const std::size_t first = run.out.find(p.exe + ": Velkaro");
    ASSERT_NE(first, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(p.exe + ": Velkaro", first + 1), std::string::npos) << "listed once";
    EXPECT_NE(run.err.find(std::string("' (from ") + p.source + ")"), std::string::npos) << run.err;
  }
  EXPECT_NE(run.err.find("' (from a Steam shortcut)"), std::string::npos) << run.err;
}

// A FIFO with no writer in the place of Lutris' database: a blocking open
// would wait for good. find skips it with a note and prints its results.
TEST_F(Find, AStoreFileThatIsNotARegularFileIsSkippedWithANote) {
  PlantGames();
  const std::string given = home_.Exe("mine/Velkaro.exe").string();
  const auto db = home_.Folder("home/.local/share/lutris") / "pga.db";
  ASSERT_EQ(::mkfifo(db.c_str(), 0600), 0);
  const ToolRun json = RunTool({"find", "--json", (home_.Root() / "mine").string()});
  EXPECT_EQ(json.exit, 0);
  EXPECT_EQ(ParseJson(json.out), ParseJson(RunTool({"status", "--json", given, steamGame_, wineGame_}).out));
  const ToolRun verbose = RunTool({"find", "--verbose"});
  EXPECT_EQ(verbose.exit, 0);
  EXPECT_NE(verbose.err.find("velkaro-patch: note: Lutris database '" + db.string() +
                             "' is not a regular file; skipped\n"),
            std::string::npos)
      << verbose.err;
}

// Each store database leads find to the game it names, printed once though
// two databases, or two rows, name its folder.
TEST_F(Find, FindsAGameThroughEachStoreDatabaseOnce) {
  struct Case {
    const char* name;
    const char* from;  // as --verbose names the source
    const char* other;  // the other database, absent: --verbose names it so
    // Plants the databases naming the game folder `game` under the home.
    void (*plant)(const testing::FakeHome&, const std::filesystem::path& game);
  };
  const Case cases[] = {
      {"Lutris from Flathub, the folder also by a link", "Lutris", "itch database at '.config/itch/db/butler.db'",
       [](const testing::FakeHome& h, const std::filesystem::path& game) {
         h.Link("home/linked-game", game);
         testing::LutrisDatabaseFile(
             h.Home() / ".var/app/net.lutris.Lutris/data/lutris/pga.db",
             {game.string(), (h.Home() / "linked-game").string(), (h.Home() / "Games/gone").string()});
       }},
      {"itch, a cave in its location and the same folder as a custom one", "itch",
       "Lutris database at '.var/app/net.lutris.Lutris/data/lutris/pga.db'",
       [](const testing::FakeHome& h, const std::filesystem::path& game) {
         testing::ItchDatabaseFile(h.Home() / ".config/itch/db/butler.db", {{"1", game.parent_path()}},
                                   {{"1", game.filename().string(), ""}, {"", "", game.string()}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(home_.Home());
    const std::filesystem::path exe = home_.Exe("home/Games/velkaro/Velkaro.exe");
    home_.Exe("home/Games/other/Velkaro.exe");  // beside it, named by no database
    c.plant(home_, exe.parent_path());
    const ToolRun json = RunTool({"find", "--json"});
    EXPECT_EQ(json.exit, 0) << json.err;
    EXPECT_EQ(ParseJson(json.out), ParseJson(RunTool({"status", "--json", exe.string()}).out));
    const ToolRun verbose = RunTool({"find", "--verbose"});
    EXPECT_NE(verbose.err.find("note: searching '" + exe.parent_path().string() + "' (from " + c.from + ")"),
              std::string::npos)
        << verbose.err;
    std::string other = c.other;
    other.insert(other.find('\'') + 1, home_.Home().string() + "/");
    EXPECT_NE(verbose.err.find("note: no " + other + "; skipped"), std::string::npos) << verbose.err;
  }
}
#endif

#ifdef _WIN32
// find on Windows reads the registry itself: a folder an installer wrote in
// its own form is printed once, in Windows' form, and a folder that is gone is
// named with the key that named it.
TEST(WindowsFind, PrintsRegistryFoldersInWindowsFormAndNamesTheKeyOfAMissingOne) {
  const testing::RegistryLock lock;  // released after the keys are deleted
  testing::FakeHome home;
  const std::wstring uninstall = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  struct Key {
    std::wstring name;
    std::wstring location;
  };
  const std::wstring mixed = home.Root().wstring() + L"\\\\Games/Velkaro/";
  const Key keys[] = {{L"VelkaroFindTest", mixed}, {L"VelkaroFindTestGone", (home.Root() / "Gone").wstring()}};
  struct Cleanup {
    std::vector<std::wstring> keys;
    ~Cleanup() {
      for (const std::wstring& key : keys) ::RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    }
  } cleanup;
  for (const Key& key : keys) {
    const std::wstring path = uninstall + key.name;
    HKEY handle = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    cleanup.keys.push_back(path);
    const auto bytes = static_cast<DWORD>((key.location.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(::RegSetValueExW(handle, L"InstallLocation", 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(key.location.c_str()), bytes),
              ERROR_SUCCESS);
    ::RegCloseKey(handle);
  }
  home.Exe("Games/Velkaro/Velkaro.exe");
  const std::filesystem::path exe = home.Root() / "Games" / "Velkaro" / "Velkaro.exe";

  const ToolRun run = RunTool({"find", "--verbose"});
  EXPECT_EQ(run.exit, 0) << run.err;
  const std::string exeText = PathText(exe);
  EXPECT_EQ(run.out.rfind(exeText + ": ", 0), 0U) << run.out;
  EXPECT_EQ(run.out.find('/'), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("note: searching '" + PathText(exe.parent_path()) + "' (from an installer)"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("note: no folder '" + PathText(home.Root() / "Gone") +
                         "', from HKCU\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VelkaroFindTestGone; "
                         "skipped"),
            std::string::npos)
      << run.err;
}

// itch's and Amazon Games' databases, where %APPDATA% and %LOCALAPPDATA% say,
// each lead find to its game, printed once; an uninstalled one is not.
TEST(WindowsFind, FindsGamesThroughTheStoreDatabases) {
  testing::FakeHome home;
  struct Variable {
    const wchar_t* name;
    std::optional<std::wstring> before;
  };
  struct Restore {
    std::vector<Variable> variables;
    ~Restore() {
      for (const Variable& v : variables) ::SetEnvironmentVariableW(v.name, v.before ? v.before->c_str() : nullptr);
    }
  } restore;
  for (const wchar_t* name : {L"APPDATA", L"LOCALAPPDATA"}) {
    wchar_t value[32768];
    const DWORD n = ::GetEnvironmentVariableW(name, value, 32768);
    restore.variables.push_back({name, n > 0 && n < 32768 ? std::optional<std::wstring>(value) : std::nullopt});
  }
  ::SetEnvironmentVariableW(L"APPDATA", (home.Root() / "Roaming").c_str());
  ::SetEnvironmentVariableW(L"LOCALAPPDATA", (home.Root() / "Local").c_str());
  // The databases as the clients write them, with Windows' separators; find prints them so.
  const auto exe = [&](const char* rel, GameEdition edition) { return home.Exe(rel, edition).make_preferred(); };
  const std::filesystem::path itchGame = exe("itch/Velkaro/Velkaro.exe", GameEdition::Edition1);
  const std::filesystem::path amazonGame = exe("Amazon Games/Library/Velkaro 2/V2.exe", GameEdition::Edition2);
  const std::filesystem::path uninstalled = exe("Amazon Games/Library/Old/Velkaro.exe", GameEdition::Edition1);
  testing::ItchDatabaseFile(home.Root() / "Roaming" / "itch" / "db" / "butler.db", {{"1", home.Root() / "itch"}},
                            {{"1", "Velkaro", ""}, {"", "", itchGame.parent_path().string()}});
  testing::AmazonDatabaseFile(
      home.Root() / "Local" / "Amazon Games" / "Data" / "Games" / "Sql" / "GameInstallInfo.sqlite",
      {{amazonGame.parent_path(), true}, {uninstalled.parent_path(), false}});

  const ToolRun run = RunTool({"find", "--verbose"});
  EXPECT_EQ(run.exit, 0) << run.err;
  for (const auto& [game, from] : {std::pair{itchGame, "itch"}, std::pair{amazonGame, "Amazon Games"}}) {
    const std::string line = PathText(game) + ": Velkaro ";  // its status line, not its SHA-256 line
    const std::size_t at = run.out.find(line);
    EXPECT_NE(at, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(line, at + 1), std::string::npos) << "printed once\n" << run.out;
    EXPECT_NE(run.err.find("note: searching '" + PathText(game.parent_path()) + "' (from " + from + ")"),
              std::string::npos)
        << run.err;
  }
  EXPECT_EQ(run.out.find(PathText(uninstalled)), std::string::npos) << run.out;
}
#endif

}  // namespace
}  // namespace velkaro
