// What the end-to-end cases of velkaro-patch share: running the real binary
// with its streams where a case wants them, reading its JSON (each text kept
// for the schema check), and the Cli fixture, which makes files in a scratch
// folder.
#pragma once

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
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <cwchar>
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
#include "support/temp_dir.h"
#include "support/test_database.h"
#ifdef _WIN32
#include "support/registry_lock.h"
#endif
#include "tool_under_test.h"
#include "velkaro_version.h"

namespace velkaro::clitest {

using nlohmann::json;
using testing::AsInCode;
using testing::Bytes;
using testing::HeldFile;
using testing::kFill;
using testing::Put;
using testing::ReadBytes;
using testing::TempDir;
using testing::WithStretch;

// The system's words for a file that is not there: the C library's on POSIX,
// Windows' own for its code there.
inline const std::string kMissingText =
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
inline std::filesystem::path U8Path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// A path as UTF-8, as the tool takes and shows it.
inline std::string U8Name(const std::filesystem::path& path) {
  const std::u8string name = path.u8string();
  return std::string(name.begin(), name.end());
}

// The variables a run's language is read from: cleared for every run, so
// that a run speaks English unless its case gives it a language.
inline constexpr const char* kLocaleVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// Whether the environment entry "NAME=value" sets one of kLocaleVariables or
// a variable that `settings` ("NAME=value" each) set.
inline bool Overridden(std::string_view entry, const std::vector<std::string>& settings) {
  const auto sets = [entry](std::string_view name) {
    return entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=';
  };
  for (const std::string_view name : kLocaleVariables) {
    if (sets(name)) return true;
  }
  for (const std::string& setting : settings) {
    if (sets(std::string_view(setting).substr(0, setting.find('=')))) return true;
  }
  return false;
}

#ifdef _WIN32

inline std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tool's path; a build-host path is seen through Wine's drive Z:.
inline std::wstring ToolPath() {
  const std::string exe = ToolUnderTest();
  return U8Path(exe.front() == '/' ? "Z:" + exe : exe).wstring();
}

// One argument as CommandLineToArgvW and the C runtime read it back.
inline std::wstring QuoteArgument(const std::wstring& arg) {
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

// This process's environment without its locale variables and those that
// `settings` set ("NAME=value" each), then `settings`, as CreateProcessW takes it.
inline std::wstring EnvironmentBlock(const std::vector<std::string>& settings) {
  std::wstring block;
  wchar_t* strings = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; entry != nullptr && *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::wstring wide = entry;
    if (Overridden(U8Name(wide), settings)) continue;
    block += wide;
    block += L'\0';
  }
  if (strings != nullptr) ::FreeEnvironmentStringsW(strings);
  for (const std::string& entry : settings) {
    block += U8Path(entry).wstring();
    block += L'\0';
  }
  block += L'\0';
  return block;
}

// Runs the tool with `args` as given (UTF-16 that need not be valid), in this
// process's environment but for the locale variables, which only `settings`
// give ("LANG=de_DE.UTF-8"; none: English), and the others `settings` change;
// stdin is NUL, stdout and stderr are captured in files unless `streams` says
// otherwise.
inline ToolRun RunToolWide(const std::vector<std::wstring>& args, const Streams& streams = {},
                           const std::vector<std::string>& settings = {}) {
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
  std::wstring environment = EnvironmentBlock(settings);
  if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT, environment.data(),
                       nullptr, &startup, &process) == 0) {
    ADD_FAILURE() << "cannot start " << ToolUnderTest() << ": error " << ::GetLastError();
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
inline ToolRun RunTool(const std::vector<std::string>& args, const Streams& streams = {},
                       const std::vector<std::string>& settings = {}) {
  std::vector<std::wstring> wide;
  for (const std::string& a : args) wide.push_back(U8Path(a).wstring());
  return RunToolWide(wide, streams, settings);
}

#else

inline std::string Drain(std::FILE* f) {
  std::rewind(f);
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

// Runs the tool with `args`, in this process's environment but for the locale
// variables, which only `settings` give ("LANG=de_DE.UTF-8"; none: English),
// and the others `settings` change; stdin is /dev/null, stdout and stderr are
// captured unless `streams` says otherwise.
inline ToolRun RunTool(const std::vector<std::string>& args, const Streams& streams = {},
                       const std::vector<std::string>& settings = {}) {
  std::vector<std::string> argv{ToolUnderTest()};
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
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!Overridden(*entry, settings)) environment.emplace_back(*entry);
  }
  environment.insert(environment.end(), settings.begin(), settings.end());
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  ToolRun run;
  if (posix_spawn(&pid, cargv[0], &actions, &attributes, cargv.data(), envp.data()) != 0) {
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
inline void KeepForSchemaCheck(const std::string& text) {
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

inline json ParseJson(const std::string& text) {
  json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
  EXPECT_FALSE(value.is_discarded()) << "not JSON: " << text;
  KeepForSchemaCheck(text);
  return value;
}

// The one file's object of a patch or restore report: an array of one.
inline json ParseOne(const std::string& text) {
  const json all = ParseJson(text);
  EXPECT_TRUE(all.is_array() && all.size() == 1) << text;
  return all.is_array() && all.size() == 1 ? all.front() : json();
}

// What status shows as the file's SHA-256 (the engine's hash is checked against
// the published vectors in engine_tests).
inline std::string Sha(const Bytes& bytes) {
  Sha256 hash;
  hash.Update(bytes);
  return HexDigest(hash.Finish().value_or(Sha256Digest{}));
}

inline std::string Hex(const ByteString& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (const std::uint8_t b : bytes) {
    if (!text.empty()) text += ' ';
    text += digits[b >> 4];
    text += digits[b & 0xF];
  }
  return text;
}

inline std::optional<DisplaySize> FindSize(const std::string& name) {
  for (const DisplaySize size : KnownSizes()) {
    if (SizeName(size) == name) return size;
  }
  return std::nullopt;
}

inline const ByteString kE1 = BuildStretch(GameEdition::Edition1, kOriginalSize);
inline const ByteString kE2 = BuildStretch(GameEdition::Edition2, kOriginalSize);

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

}  // namespace velkaro::clitest
