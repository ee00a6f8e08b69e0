// velkaro-patch end to end, its options: --help, --version, usage errors and --quiet: the real binary, run on scratch files.
#include "cli_test_support.h"

namespace velkaro::clitest {
namespace {

// ---- help, version, usage errors ----

TEST_F(Cli, VersionAndHelp) {
  // The version goes to stdout as the bare number and one newline, so an exact comparison also
  // catches a program name or a suffix added to it.
  const ToolRun version = RunTool({"--version"});
  EXPECT_EQ(version.exit, 0);
  EXPECT_EQ(version.out, std::string(VELKARO_VERSION) + "\n");
  // The check above compares the tool with the same VELKARO_VERSION and would pass for whatever
  // value it has. This literal pins the value itself, so a version change has to be made here too.
  EXPECT_EQ(std::string(VELKARO_VERSION), "1.0.0.1");

  const ToolRun help = RunTool({"--help"});
  EXPECT_EQ(help.exit, 0);
  for (const char* word : {"status", "patch", "restore", "Exit status", "3840x2160", "16384", "16-bit", "native"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  // Built from the limits the code checks and the statuses it decides.
  for (const std::string& part : {cli::KnownSizeList(), cli::LimitsText(), cli::ExitStatusHelp()}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  // Help for a subcommand has to exit 0 although no --resolution is given, which without --help is
  // a usage error (see the cases of the next test).
  const ToolRun patchHelp = RunTool({"patch", "--help"});
  EXPECT_EQ(patchHelp.exit, 0);
  for (const char* word : {"--resolution", "--edition", "--dry-run", "--backup", "--json", "--quiet", "native"}) {
    EXPECT_NE(patchHelp.out.find(word), std::string::npos) << word;
  }
}

TEST_F(Cli, BadArgumentsAreUsageErrorsThatTouchNothing) {
  // The file holds code that can be patched, so a patch argument wrongly accepted would exit with
  // something other than 2 and change the bytes, rather than fail later for another reason.
  const Bytes bytes = WithStretch(64, 8, kE1);
  const std::string file = Make("game.exe", bytes);
  // No case names this file on its command line. It stands beside game.exe to show that a refused
  // run does not stray to a neighbour.
  const std::string other = Make("other.exe", bytes);
  struct Case {
    std::vector<std::string> args;
    // Text that stderr has to contain. An empty string is found at position 0 of any text, so
    // those cases rest on the exit status, stdout and the files.
    std::string says;
  };
  // Text that is no size at all ("1920x") and a size out of bounds ("99999x1") get different
  // messages. The bounds are tried one step outside, 639 for the width and 16385 above, and so is
  // the ratio: 1000x1000 gives 1.0, below 1.2, and 7680x1080 gives about 7.1, above 5.4. For
  // --offset, 18446744073709551616 is 2^64, one more than an unsigned 64-bit number holds, and
  // "-1" has to reach the offset check as a value in both spellings instead of being taken for an
  // option.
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
    // The joined arguments are the only name a case has, so they go into the trace to tell which
    // one failed.
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const ToolRun run = RunTool(c.args);
    EXPECT_EQ(run.exit, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    // The same files serve all cases, so they are compared after each run; a change is then
    // reported under the case that made it.
    EXPECT_EQ(Read(file), bytes);
    EXPECT_EQ(Read(other), bytes);
    // This matters for the case with --backup and --bogus: the backup must not be made before the
    // whole command line has been accepted.
    EXPECT_FALSE(std::filesystem::exists(file + ".bak"));
  }
}

// Before any file is read, a usage error is a message on stderr and no JSON;
// once files are handled, a file's own status 2 comes in the array.
TEST_F(Cli, UsageErrorsPrintNoJson) {
  // Two recognised stretches, at 100 and 400, let one file serve both halves of the test: the bad
  // arguments fail before its content matters, and a well-formed restore then fails because of
  // that content.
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
    // In the commands that end in the file, the argument before it is the faulty one, such as
    // "1920x" or "--bogus". The last command has no file, so its trace reads "status".
    SCOPED_TRACE(args[args.size() - 2]);
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.exit, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
  }
  // These arguments are valid, but without --offset the two stretches leave the choice open. The
  // exit status is 2 as above, so a script tells the cases apart by stdout: empty for a usage
  // error, an array with an "error" entry here.
  const ToolRun several = RunTool({"restore", "--json", file});
  EXPECT_EQ(several.exit, 2);
  EXPECT_EQ(ParseOne(several.out)["action"], "error");
  EXPECT_EQ(Read(file), bytes);
}

// ---- --quiet, as run before every start of the game ----

TEST_F(Cli, QuietPrintsNothingOnSuccessAndASecondRunChangesNothing) {
  const Bytes original = WithStretch(4096, 1000, AsInCode(GameEdition::Edition1, kOriginalSize));
  const std::string file = Make("Velkaro.exe", original);
  const std::vector<std::string> args = {"patch", "--quiet", "--resolution", "2560x1600", file};
  // The expected file is the original with nothing but the stretch at 1000 replaced, so a byte
  // changed anywhere else fails the comparison.
  Bytes patched = original;
  Put(patched, 1000, BuildStretch(GameEdition::Edition1, {2560, 1600}));

  const ToolRun first = RunTool(args);
  EXPECT_EQ(first.exit, 0);
  EXPECT_EQ(first.out, "");
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(Read(file), patched);
  // Taken after the first run and compared after the second: rewriting the file with identical
  // bytes would pass the content check but could still move this time.
  const auto written = std::filesystem::last_write_time(U8Path(file));

  // The size is already in place, which counts as success: a launcher that stops on a non-zero
  // status must not stop here.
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
    // With empty content and no directory flag, neither branch creates anything, which is what
    // makes the "missing" case.
    if (!c.content.empty()) Make(std::string(c.name) + ".exe", c.content);
    const ToolRun sized = RunTool({"patch", "--quiet", "--resolution", "1920x1080", file});
    EXPECT_EQ(sized.exit, c.exit);
    EXPECT_EQ(sized.out, "");
    // rfind with start position 0 can match at the very beginning only, so this is a "starts with"
    // test; a prefix further on gives npos, not 0.
    EXPECT_EQ(sized.err.rfind("velkaro-patch: ", 0), 0u) << sized.err;
    EXPECT_NE(sized.err.find(c.says), std::string::npos) << sized.err;
    if (!c.content.empty()) {
      EXPECT_EQ(Read(file), c.content);
    }
  }
}

}  // namespace
}  // namespace velkaro::clitest
