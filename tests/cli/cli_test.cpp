// velkaro-patch end to end: the real binary, run on scratch files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/recognition.h"
#include "tests/cli/stretch_files.h"
#include "velkaro_version.h"

extern char** environ;

namespace velkaro {
namespace {

using nlohmann::json;
using testing::Bytes;
using testing::kFill;
using testing::Put;
using testing::ReadAll;
using testing::TempDir;
using testing::WithStretch;

struct ToolRun {
  int exit = -1;
  std::string out;
  std::string err;
};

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
// captured, unless `stderrFd` gives another stderr (a terminal).
ToolRun RunTool(const std::vector<std::string>& args, int stderrFd = -1) {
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
  posix_spawn_file_actions_adddup2(&actions, fileno(out), 1);
  posix_spawn_file_actions_adddup2(&actions, stderrFd >= 0 ? stderrFd : fileno(err), 2);
  pid_t pid = 0;
  ToolRun run;
  if (posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ) != 0) {
    ADD_FAILURE() << "cannot start " << cargv[0];
  } else {
    int status = 0;
    waitpid(pid, &status, 0);
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = Drain(out);
  run.err = Drain(err);
  return run;
}

json ParseJson(const std::string& text) {
  json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
  EXPECT_FALSE(value.is_discarded()) << "not JSON: " << text;
  return value;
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

const ByteString kE1 = BuildStretch(GameEdition::Edition1, kOriginalSize);
const ByteString kE2 = BuildStretch(GameEdition::Edition2, kOriginalSize);

class Cli : public ::testing::Test {
 protected:
  std::string Make(const std::string& name, const Bytes& bytes) { return dir_.Write(name, bytes).string(); }
  std::string Path(const std::string& name) const { return (dir_.Path() / name).string(); }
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
  for (const char* word : {"status", "patch", "restore", "Exit status", "3840x2160"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  const ToolRun patchHelp = RunTool({"patch", "--help"});
  EXPECT_EQ(patchHelp.exit, 0);
  for (const char* word : {"--resolution", "--edition", "--dry-run", "--backup", "--json"}) {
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
      {{"patch", "--resolution", "800x600", file}, "1280x720, 1366x768, 1920x1080, 1280x800"},
      {{"patch", "--resolution", "640x480", file}, "3840x2160"},
      {{"patch", "--resolution", "1920x1080x2", file}, "not a known size"},
      {{"patch", "--resolution", "1920", file}, "not a known size"},
      {{"patch", "--resolution", "1920x1080", "--edition", "3", file}, "--edition"},
      {{"patch", "--resolution", "1920x1080", "--edition", "one", file}, "--edition"},
      {{"patch", "--resolution", "1920x1080", file, other}, ""},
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
    EXPECT_EQ(ReadAll(file), bytes);
    EXPECT_EQ(ReadAll(other), bytes);
    EXPECT_FALSE(std::filesystem::exists(file + ".bak"));
  }
}

// ---- status ----

TEST_F(Cli, StatusPrintsOneLinePerFileAndItsState) {
  const std::string unpatched = Make("one.exe", WithStretch(64, 16, kE1));
  const std::string patched = Make("two.exe", WithStretch(600, 300, BuildStretch(GameEdition::Edition2, {2560, 1080})));
  const std::string absent = Make("none.exe", Bytes(50, kFill));
  const ToolRun run = RunTool({"status", unpatched, patched, absent});
  EXPECT_EQ(run.exit, 0);
  EXPECT_EQ(run.err, "") << "no progress bar when stderr is not a terminal";
  EXPECT_EQ(run.out, unpatched + ": Velkaro 1 at offset 16 (0x10): unpatched (640 x 480)\n" + patched +
                         ": Velkaro 2 at offset 300 (0x12c): patched to 2560 x 1080\n" + absent +
                         ": no Velkaro 1 or Velkaro 2 code found\n");
}

TEST_F(Cli, StatusExitsThreeWhenAFileCannotBeReadAndStillReportsTheOthers) {
  const std::string good = Make("good.exe", WithStretch(64, 0, kE2));
  const std::string missing = Path("missing.exe");
  const ToolRun run = RunTool({"status", missing, good, dir_.Path().string()});
  EXPECT_EQ(run.exit, 3);
  EXPECT_EQ(run.out, good + ": Velkaro 2 at offset 0 (0x0): unpatched (640 x 480)\n");
  EXPECT_NE(run.err.find("'" + missing + "': No such file or directory"), std::string::npos) << run.err;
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
    EXPECT_EQ(all[i], want) << i;
  }
  EXPECT_EQ(all[3]["file"], missing);
  EXPECT_EQ(all[3]["state"], "error");
  EXPECT_TRUE(all[3]["edition"].is_null());
  EXPECT_TRUE(all[3]["error"].is_string());
  EXPECT_NE(all[3]["error"].get<std::string>().find("No such file"), std::string::npos);
}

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
}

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
    const json o = ParseJson(run.out);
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
    EXPECT_EQ(ReadAll(file), expected);
  }
  EXPECT_EQ(ReadAll(file), original);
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
      {"missing", {"patch", "--resolution", "1280x720"}, {}, false, 3, "error", "No such file or directory"},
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
        EXPECT_EQ(ReadAll(file), c.content);
      }
      if (asJson) {
        EXPECT_EQ(run.err, "");
        const json o = ParseJson(run.out);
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

TEST_F(Cli, AFileLockedByAnotherRunIsAFileError) {
  const Bytes bytes = WithStretch(40, 0, kE1);
  const std::string file = Make("game.exe", bytes);
  const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  const ToolRun patch = RunTool({"patch", "--resolution", "1920x1080", "--edition", "1", file});
  const ToolRun status = RunTool({"status", file});
  ::close(fd);
  EXPECT_EQ(patch.exit, 3);
  EXPECT_NE(patch.err.find("cannot lock"), std::string::npos) << patch.err;
  EXPECT_EQ(status.exit, 3);
  EXPECT_EQ(ReadAll(file), bytes);
}

TEST_F(Cli, DryRunShowsTheChangeAndChangesNothing) {
  const Bytes bytes = WithStretch(5000, 4000, BuildStretch(GameEdition::Edition1, {1920, 1080}));
  const std::string file = Make("game.exe", bytes);
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);

  ToolRun run = RunTool({"patch", "--resolution", "2560x1440", "--dry-run", "--backup", file});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.out, file +
                         ": Velkaro 1 at offset 4000 (0xfa0): would write B8 00 0A 00 00 BE A0 05 (2560 x 1440) "
                         "over B8 80 07 00 00 BE 38 04 (1920 x 1080); dry run, nothing written\n");
  run = RunTool({"restore", "--dry-run", "--json", file});
  EXPECT_EQ(run.exit, 0);
  const json o = ParseJson(run.out);
  EXPECT_EQ(o["action"], "dry-run");
  EXPECT_EQ(o["offset"], 4000);
  EXPECT_EQ(o["width"], 640);
  EXPECT_EQ(o["old_bytes"], "B8 80 07 00 00 BE 38 04");
  EXPECT_EQ(o["new_bytes"], "B8 80 02 00 00 BE E0 01");
  EXPECT_TRUE(o["backup"].is_null());

  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(ReadAll(file), bytes);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_FALSE(std::filesystem::exists(file + ".bak"));
}

TEST_F(Cli, BackupIsTheFileBeforeTheChangeAndIsNeverOverwrittenWhenItDiffers) {
  const Bytes original = WithStretch(3000, 1234, kE1);
  const std::string file = Make("game.exe", original);
  ToolRun run = RunTool({"patch", "--resolution", "1920x1200", "--backup", "--json", file});
  EXPECT_EQ(run.exit, 0) << run.err;
  json o = ParseJson(run.out);
  EXPECT_EQ(o["action"], "patched");
  EXPECT_EQ(o["backup"], file + ".bak");
  EXPECT_EQ(ReadAll(file + ".bak"), original);
  const Bytes patched = ReadAll(file);
  EXPECT_NE(patched, original);

  // The backup holds the original, the file is patched: a second backup would lose it.
  run = RunTool({"patch", "--resolution", "2560x1440", "--backup", file});
  EXPECT_EQ(run.exit, 3);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("exists and differs"), std::string::npos) << run.err;
  EXPECT_EQ(ReadAll(file), patched);
  EXPECT_EQ(ReadAll(file + ".bak"), original);

  // Restoring without --backup is allowed and gives the backup's bytes back.
  run = RunTool({"restore", file});
  EXPECT_EQ(run.exit, 0);
  EXPECT_EQ(ReadAll(file), original);
  // Now the backup equals the file: it is kept and reported.
  run = RunTool({"patch", "--resolution", "1280x720", "--backup", file});
  EXPECT_EQ(run.exit, 0) << run.err;
  EXPECT_NE(run.out.find("backup in " + file + ".bak"), std::string::npos) << run.out;
  EXPECT_EQ(ReadAll(file + ".bak"), original);

  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_.Path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"game.exe", "game.exe.bak"}));
}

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
  const ToolRun onTty = RunTool({"patch", "--resolution", "1920x1080", file}, slave);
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

}  // namespace
}  // namespace velkaro
