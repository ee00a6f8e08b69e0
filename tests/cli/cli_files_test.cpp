// velkaro-patch end to end, several files, and a report that cannot be written: the real binary, run on scratch files.
#include "cli_test_support.h"

namespace velkaro::clitest {
namespace {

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
#endif

}  // namespace
}  // namespace velkaro::clitest
