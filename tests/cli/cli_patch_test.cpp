// velkaro-patch end to end, patch and restore, to a preset or any size: the real binary, run on scratch files.
#include "cli_test_support.h"

namespace velkaro::clitest {
namespace {

// ---- patch and restore ----

TEST_F(Cli, PatchRepatchRestoreRoundTripGivesBackTheOriginalBytes) {
  Bytes original(4096, kFill);
  Put(original, 1000, kE2);
  // These zeros replace filler behind the start of the stretch and belong to the original, so the
  // later comparisons also require them to survive. A size outside the common ones is recognised
  // only in front of two zero bytes.
  original[1010] = 0x00;
  original[1011] = 0x00;
  const std::string file = Make("game.exe", original);
  // "now" is the size the file holds after the step and the one reported as width and height;
  // "was" is the size before it, from which the expected old_bytes are built.
  struct Step {
    std::vector<std::string> args;
    const char* action;
    DisplaySize now;
    DisplaySize was;
  };
  // The order matters, because each step starts from the file the one before left: "was" repeats
  // the previous "now", from 640 x 480 to 1920 x 1080, to 3440 x 1440 and back. The third and the
  // last step ask for what is already there and must say "unchanged".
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
    // These are the bytes found before the run. In an "unchanged" step they equal the bytes still
    // in the file, so the field is filled even when nothing is written.
    EXPECT_EQ(o["old_bytes"], Hex(BuildStretch(GameEdition::Edition2, step.was)));
    // Built from the untouched original in each step, not from the last result, so damage outside
    // the stretch cannot be carried along unnoticed.
    Bytes expected = original;
    Put(expected, 1000, BuildStretch(GameEdition::Edition2, step.now));
    EXPECT_EQ(Read(file), expected);
  }
  // The loop compares with what BuildStretch gives for 640 x 480; this compares with the bytes the
  // test began with, so both have to agree.
  EXPECT_EQ(Read(file), original);
}

TEST_F(Cli, TextReportsOfPatchAndRestore) {
  const std::string file = Make("game.exe", WithStretch(64, 32, kE1));
  // The three runs share one file and form a chain: patch from 640 x 480, the same patch again,
  // then restore. Each expected "was" size depends on the run before.
  ToolRun run = RunTool({"patch", "--resolution", "1366x768", file});
  EXPECT_EQ(run.exit, 0);
  EXPECT_EQ(run.out, file + ": Velkaro 1 at offset 32 (0x20): patched to 1366 x 768 (was 640 x 480)\n");
  run = RunTool({"patch", "--resolution", "1366x768", file});
  EXPECT_EQ(run.exit, 0);
  // Asking for the size already present exits 0 but has its own wording, so a reader can tell that
  // no write took place.
  EXPECT_EQ(run.out, file + ": Velkaro 1 at offset 32 (0x20): already 1366 x 768; nothing written\n");
  run = RunTool({"restore", file});
  EXPECT_EQ(run.exit, 0);
  EXPECT_EQ(run.out, file + ": Velkaro 1 at offset 32 (0x20): restored to 640 x 480 (was 1366 x 768)\n");
  EXPECT_EQ(run.err, "");
}

// Every exit status of patch and restore, in text and in JSON.
TEST_F(Cli, ExitStatusesOfPatchAndRestore) {
  // One stretch of each edition, at 10 and 50. Without --edition the tool cannot choose between
  // them, and its message has to name that option.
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
  // Status 0 covers both a change and nothing to do, 1 means no matching code, 2 an open choice
  // and 3 a file that could not be used. In "unknown size", 1024 x 768 has an allowed ratio of
  // 1.33, but its code is put in without the two zero bytes that an uncommon size needs behind it,
  // so it counts as absent.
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
  // The whole table runs once per output form. The file is made afresh for each run, since the
  // "patched" case alters it and would otherwise report "unchanged" the second time.
  for (const bool asJson : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (asJson ? " json" : " text"));
      std::string file = Path("f.exe");
      // The name may still belong to a file or a directory from the run before. Left in place, a
      // file would turn the "missing" case into a readable one and would block create_directory;
      // remove_all handles both kinds and accepts a name that does not exist.
      std::filesystem::remove_all(file);
      if (c.directory) std::filesystem::create_directory(file);
      if (!c.content.empty()) Make("f.exe", c.content);
      std::vector<std::string> args = c.args;
      if (asJson) args.push_back("--json");
      args.push_back(file);
      const ToolRun run = RunTool(args);
      EXPECT_EQ(run.exit, c.exit) << run.out << run.err;
      // A non-zero status promises an unchanged file. The missing file and the directory have no
      // content to compare, so they are left out.
      if (c.exit >= 1 && !c.content.empty()) {
        EXPECT_EQ(Read(file), c.content);
      }
      if (asJson) {
        // With --json a failure of the file is told in the object on stdout, so stderr stays empty
        // even when the exit status is 1, 2 or 3.
        EXPECT_EQ(run.err, "");
        const json o = ParseOne(run.out);
        EXPECT_EQ(o["action"], c.action);
        // On success "error" is null, and reading null as a string would throw, so the text is
        // looked at only where a case expects some.
        if (*c.says != '\0') {
          EXPECT_NE(o["error"].get<std::string>().find(c.says), std::string::npos) << o;
        }
        // No size is reported when the run did not settle on a stretch to act on, not even where
        // two were found.
        if (c.exit != 0) {
          EXPECT_TRUE(o["width"].is_null());
        }
      } else {
        // In text form exactly one stream is used: stdout when the status is 0, stderr otherwise.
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
  // Declared outside the inner block so that both runs happen while the file is held, but the
  // checks, and above all the final Read, come after the hold has been released.
  ToolRun patch;
  ToolRun status;
  {
    const HeldFile held(U8Path(file));
    // Without a working hold the patch would simply succeed, and the failures below would say
    // nothing about a held file, so the test stops here.
    ASSERT_TRUE(held.Held());
    patch = RunTool({"patch", "--resolution", "1920x1080", "--edition", "1", file});
    status = RunTool({"status", file});
  }
  // The expected message comes from the tool's own DescribeOutcome, given just the status and the
  // file, so its wording can change without touching this test. The prefix and the newline are
  // fixed here.
  PatchOutcome locked;
  locked.status = PatchStatus::Locked;
  locked.file = U8Path(file);
  EXPECT_EQ(patch.exit, 3);
  EXPECT_EQ(patch.err, "velkaro-patch: " + cli::DescribeOutcome(locked) + "\n");
  EXPECT_EQ(status.exit, 3);
  EXPECT_EQ(Read(file), bytes);
}

TEST_F(Cli, DryRunShowsTheChangeAndChangesNothing) {
  // The file starts out patched, so that the size being replaced differs from the original and
  // restore has something to propose as well.
  const Bytes bytes = WithStretch(5000, 4000, BuildStretch(GameEdition::Edition1, {1920, 1080}));
  const std::string file = Make("game.exe", bytes);
  const auto before = std::filesystem::last_write_time(U8Path(file));

  // --backup is added on purpose: a dry run must not make the copy either, which the check for the
  // .bak file at the end covers.
  ToolRun run = RunTool({"patch", "--resolution", "2560x1440", "--dry-run", "--backup", file});
  EXPECT_EQ(run.exit, 0) << run.err;
  // Width and height are stored low byte first, the width from the second byte and the height in
  // the last two. 2560 is 0x0A00 and becomes 00 0A; 1440 is 0x05A0 and becomes A0 05. The old
  // bytes 80 07 and 38 04 are 0x0780 = 1920 and 0x0438 = 1080.
  EXPECT_EQ(run.out, file +
                         ": Velkaro 1 at offset 4000 (0xfa0): would write B8 00 0A 00 00 BE A0 05 (2560 x 1440) "
                         "over B8 80 07 00 00 BE 38 04 (1920 x 1080); dry run, nothing written\n");
  run = RunTool({"restore", "--dry-run", "--json", file});
  EXPECT_EQ(run.exit, 0);
  const json o = ParseOne(run.out);
  EXPECT_EQ(o["action"], "dry-run");
  EXPECT_EQ(o["offset"], 4000);
  // The size reported is the one that would be written, not the one in the file. The old bytes
  // below still show 1920 x 1080, which also proves that the first dry run left the file alone.
  EXPECT_EQ(o["width"], 640);
  EXPECT_EQ(o["old_bytes"], "B8 80 07 00 00 BE 38 04");
  EXPECT_EQ(o["new_bytes"], "B8 80 02 00 00 BE E0 01");
  EXPECT_TRUE(o["backup"].is_null());

  EXPECT_EQ(Read(file), bytes);
  EXPECT_EQ(std::filesystem::last_write_time(U8Path(file)), before);
  EXPECT_FALSE(std::filesystem::exists(file + ".bak"));
}

#ifndef _WIN32
TEST_F(Cli, ProgressBarOnlyOnATerminal) {
  // The file is 3 MiB long and its code starts 100 bytes before the end, so the search has to go
  // through nearly all of it before it finds anything.
  const std::string file = Make("big.exe", WithStretch(3u << 20, (3u << 20) - 100, kE1));
  const ToolRun plain = RunTool({"status", file});
  EXPECT_EQ(plain.exit, 0);
  EXPECT_EQ(plain.err, "");

  // A pseudo-terminal stands in for the user's screen: the tool writes to the slave side and the
  // test reads the master. O_NOCTTY keeps it from becoming the controlling terminal of the test
  // process, and the slave can be opened only after grantpt and unlockpt.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  Streams terminal;
  // Only stderr is sent to the terminal; stdout is still captured, so the report can be checked
  // apart from the bar.
  terminal.errFd = slave;
  const ToolRun onTty = RunTool({"patch", "--resolution", "1920x1080", file}, terminal);
  ::close(slave);
  // The slave is closed before reading, because with a writer still open the read would wait for
  // more instead of ending the loop. Reading starts after the tool has finished, so all it draws
  // has to fit into the terminal's buffer; a bar redrawn far more often could block the tool.
  std::string screen;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(master, buf, sizeof buf)) > 0) screen.append(buf, static_cast<std::size_t>(n));
  ::close(master);

  EXPECT_EQ(onTty.exit, 0);
  EXPECT_NE(onTty.out.find("patched to 1920 x 1080"), std::string::npos);
  EXPECT_NE(screen.find("big.exe ["), std::string::npos) << screen;
  EXPECT_NE(screen.find("#"), std::string::npos) << screen;
  // A shorter text would make size() - 4 wrap round to a huge position and substr throw, so the
  // length is asserted first.
  ASSERT_GE(screen.size(), 4u);
  // The four bytes are a carriage return, escape, '[' and 'K': back to the start of the line, then
  // clear to its end.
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
  // Gives the complete file expected for a size, made from the original each time, so the bytes
  // that follow the stretch are compared too.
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
  // Each step works on the file left by the one before, and the status step must leave it as it
  // is. The last one expects the original bytes themselves, not a rebuilt stretch.
  const Step steps[] = {
      {{"patch", "--resolution", "2560x1600", file}, 0, "patched to 2560 x 1600 (was 640 x 480)", holding({2560, 1600})},
      {{"status", file}, 0, "Velkaro 2 at offset 1000 (0x3e8): patched to 2560 x 1600", holding({2560, 1600})},
      {{"patch", "--resolution", "5120x1440", file}, 0, "patched to 5120 x 1440 (was 2560 x 1600)",
       holding({5120, 1440})},
      {{"restore", file}, 0, "restored to 640 x 480 (was 5120 x 1440)", original},
  };
  for (const Step& step : steps) {
    // For a patch the argument before the file is the size. The other commands have just two
    // arguments, so their name appears twice in the trace.
    SCOPED_TRACE(step.args.front() + " " + step.args[step.args.size() - 2]);
    const ToolRun run = RunTool(step.args);
    EXPECT_EQ(run.exit, step.exit) << run.err;
    EXPECT_NE(run.out.find(step.says), std::string::npos) << run.out;
    EXPECT_EQ(Read(file), step.after);
  }

  // Patched to 3840 x 1600 by another tool.
  Bytes byHand = WithStretch(300, 120, AsInCode(GameEdition::Edition1, kOriginalSize));
  // The code starts at 120, so the low byte of the width is at 121 and that of the height at 126.
  // The two upper width bytes at 123 and 124 stay zero, since 3840 fits into 16 bits.
  byHand[121] = 0x00;  // 3840 = 0x0F00
  byHand[122] = 0x0F;
  byHand[126] = 0x40;  // 1600 = 0x0640
  byHand[127] = 0x06;
  const std::string other = Make("byhand.exe", byHand);
  // This file was never patched by the tool, so restore has to work from the bytes alone, without
  // any record of an earlier patch.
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
  // In the last case one zero byte is followed by 0x07, so the condition of two zero bytes just
  // fails. The file is recognised all the same because 1920 x 1080 is a common size.
  const Case cases[] = {
      {"the file ends after the code", {}, kOriginalSize},
      {"non-zero bytes follow", {0x12, 0x34, 0x00}, kOriginalSize},
      {"a common size before non-zero bytes", {0x00, 0x07}, {1920, 1080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The code comes right behind 50 filler bytes, which gives the offset 50 (0x32) in the
    // messages. With nothing following, it is the very end of the file.
    const auto holding = [&](DisplaySize size) {
      Bytes bytes(50, kFill);
      const ByteString stretch = BuildStretch(GameEdition::Edition1, size);
      bytes.insert(bytes.end(), stretch.begin(), stretch.end());
      bytes.insert(bytes.end(), c.following.begin(), c.following.end());
      return bytes;
    };
    const Bytes before = holding(c.start);
    const std::string file = Make("f.exe", before);
    // The text stops in the middle of the list of sizes because it is searched for as a part of
    // the message; sizes listed after 1920 x 1080 can change without breaking the test.
    const std::string says = "cannot write 2560 x 1600 into '" + file +
                             "' at offset 50 (0x32): the code there is not followed by two zero bytes, so that size "
                             "would not be recognised afterwards; nothing changed (the common sizes can be written: "
                             "1280 x 720, 1366 x 768, 1920 x 1080, ";

    // The refusal has to come before each of these options takes effect: a dry run must not
    // promise a write that would be refused, no backup may be left behind, and in JSON the message
    // goes to stdout.
    for (const char* extra : {"--dry-run", "--backup", "--json"}) {
      SCOPED_TRACE(extra);
      const ToolRun refused = RunTool({"patch", "--resolution", "2560x1600", extra, file});
      EXPECT_EQ(refused.exit, 2) << refused.out << refused.err;
      if (std::string(extra) == "--json") {
        const json o = ParseOne(refused.out);
        EXPECT_EQ(o["action"], "error");
        // The stretch was found and only the new size refused, so the error entry still tells
        // where it is.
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

    // The same place accepts 2560 x 1440, a common size that is recognised whatever follows it. It
    // is the size that decides, not the file as such.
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
    // Spaces at the ends and around the sign are dropped. That does not extend to a missing sign
    // or a leading tab, which the tests of bad arguments expect to be refused.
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

  // The third command would write nothing even if it were accepted, yet it is refused like the
  // others: a dry run cannot show a change while its place is open.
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
    // The same command runs again with the option placed after the file, which is accepted too.
    // The refused text run must have left the file alone for the candidates to match.
    args.push_back("--json");
    const json o = ParseOne(RunTool(args).out);
    EXPECT_EQ(o["action"], "error");
    EXPECT_EQ(o["candidates"], json::parse(R"([{"edition": 1, "offset": 100, "width": 640, "height": 480},
                                               {"edition": 1, "offset": 400, "width": 3440, "height": 1440}])"));
    EXPECT_EQ(Read(file), bytes);
    EXPECT_FALSE(std::filesystem::exists(U8Path(file + ".bak")));
  }

  // Status needs no choice in order to report, so it prints both stretches on stdout, but it still
  // exits 2 and warns on stderr that patch and restore will need --offset.
  const ToolRun status = RunTool({"status", file});
  EXPECT_EQ(status.exit, 2);
  EXPECT_NE(status.out.find("offset 100 (0x64): unpatched"), std::string::npos) << status.out;
  EXPECT_NE(status.out.find("offset 400 (0x190): patched to 3440 x 1440"), std::string::npos) << status.out;
  EXPECT_NE(status.err.find("without --offset N"), std::string::npos) << status.err;

  // 101 is one byte past a real stretch. The offset has to be its exact start; a near miss is not
  // moved to it and counts as no code found, status 1.
  const ToolRun nowhere = RunTool({"patch", "--resolution", "1920x1080", "--offset", "101", file});
  EXPECT_EQ(nowhere.exit, 1);
  EXPECT_NE(nowhere.err.find("no Velkaro 1 or Velkaro 2 code found at offset 101 (0x65)"), std::string::npos)
      << nowhere.err;
  EXPECT_EQ(Read(file), bytes);

  const ToolRun picked = RunTool({"patch", "--resolution", "1920x1080", "--offset", "400", file});
  EXPECT_EQ(picked.exit, 0) << picked.err;
  EXPECT_EQ(picked.out, file + ": Velkaro 1 at offset 400 (0x190): patched to 1920 x 1080 (was 3440 x 1440)\n");
  // Only the chosen stretch may differ; the one at 100 has to keep its original size.
  Bytes expected = bytes;
  Put(expected, 400, BuildStretch(GameEdition::Edition1, {1920, 1080}));
  EXPECT_EQ(Read(file), expected);
}

// --offset is the number status prints, read as decimal whatever its leading
// zeros (0244 is not octal 164), or as 0x and hexadecimal.
TEST_F(Cli, TheOffsetIsTheDecimalNumberStatusPrints) {
  // Both places hold valid code on purpose. Read as octal, 0244 is 2 * 64 + 4 * 8 + 4 = 164, and
  // the tool would patch that stretch and exit 0, so only the report and the bytes can reveal the
  // mistake.
  Bytes bytes(400, kFill);
  Put(bytes, 164, AsInCode(GameEdition::Edition1, kOriginalSize));
  Put(bytes, 244, AsInCode(GameEdition::Edition1, kOriginalSize));
  Bytes expected = bytes;
  Put(expected, 244, BuildStretch(GameEdition::Edition1, {1920, 1080}));
  for (const char* offset : {"244", "0244", "00244", "0xf4", "0xF4"}) {
    SCOPED_TRACE(offset);
    // Written anew for each spelling, since the last run has patched it and the report is expected
    // to say "was 640 x 480" each time.
    const std::string file = Make("game.exe", bytes);
    const ToolRun run = RunTool({"patch", "--resolution", "1920x1080", "--offset", offset, file});
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out, file + ": Velkaro 1 at offset 244 (0xf4): patched to 1920 x 1080 (was 640 x 480)\n");
    EXPECT_EQ(Read(file), expected) << "the stretch at 244 changes, the one at 164 does not";
  }
}

}  // namespace
}  // namespace velkaro::clitest
