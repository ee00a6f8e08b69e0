// velkaro-patch end to end, status: the real binary, run on scratch files.
#include "cli_test_support.h"

namespace velkaro::clitest {
namespace {

// ---- status ----

TEST_F(Cli, StatusPrintsOneLinePerFileAndItsStateThenItsSha256) {
  const Bytes one = WithStretch(64, 16, kE1);
  const Bytes two = WithStretch(600, 300, BuildStretch(GameEdition::Edition2, {2560, 1080}));
  const Bytes none(50, kFill);
  const std::string unpatched = Make("one.exe", one);
  const std::string patched = Make("two.exe", two);
  const std::string absent = Make("none.exe", none);
  // An empty file is a valid input: it has no code in it, but it is reported and hashed like the
  // others.
  const std::string empty = Make("empty.exe", {});
  const ToolRun run = RunTool({"status", unpatched, patched, absent, empty});
  // Finding no code is an answer here and not a failure, unlike in patch and restore, which exit 1
  // for it.
  EXPECT_EQ(run.exit, 0);
  EXPECT_EQ(run.err, "") << "no progress bar when stderr is not a terminal";
  // Two lines per file, in the order of the arguments. The hash of the empty file is written out
  // instead of being computed with Sha, so that line does not depend on the helper.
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
    // Status 3 shows that the name was taken as a file and tried; read as an option it would have
    // ended in the usage error 2.
    EXPECT_EQ(run.exit, 3) << run.err;
    EXPECT_NE(run.err.find("cannot open file '" + file + "'"), std::string::npos) << run.err;
  }
}

TEST_F(Cli, StatusExitsThreeWhenAFileCannotBeReadAndStillReportsTheOthers) {
  const Bytes bytes = WithStretch(64, 0, kE2);
  const std::string good = Make("good.exe", bytes);
  const std::string missing = Path("missing.exe");
  // The good file stands between a missing one and a directory, so neither a failure before it nor
  // one after it may suppress its report. The failures go to stderr, and stdout holds nothing but
  // the good file's two lines.
  const ToolRun run = RunTool({"status", missing, good, dir_.Path().string()});
  EXPECT_EQ(run.exit, 3);
  EXPECT_EQ(run.out, good + ": Velkaro 2 at offset 0 (0x0): unpatched (640 x 480)\n" + good + ": SHA-256 " +
                         Sha(bytes) + "\n");
  EXPECT_NE(run.err.find("'" + missing + "': " + kMissingText), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << run.err;
}

TEST_F(Cli, StatusJsonParsesWithEveryState) {
  // The stretch at 150 is put in first and the one at 40 second; the output is expected by offset,
  // with 40 first.
  Bytes both(200, kFill);
  Put(both, 150, kE1);
  Put(both, 40, BuildStretch(GameEdition::Edition2, {1440, 900}));
  const std::string bothFile = Make("both.exe", both);
  const std::string absent = Make("none.exe", Bytes(10, kFill));
  const std::string missing = Path("missing.exe");
  const ToolRun run = RunTool({"status", "--json", bothFile, absent, missing});
  // One file that cannot be read sets the status of the whole run, although the other two are
  // reported in full. Its message is in the array, so stderr stays empty.
  EXPECT_EQ(run.exit, 3);
  EXPECT_EQ(run.err, "");
  const json all = ParseJson(run.out);
  ASSERT_TRUE(all.is_array());
  // Three files give four entries, because each stretch found in a file gets its own.
  ASSERT_EQ(all.size(), 4u);
  // "B" and "A" are placeholders that the loop replaces with the real paths, which are known only
  // at run time. It adds the hashes and a null file_bytes as well.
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
    // Whole objects are compared, so a key added to or dropped from the output fails here and has
    // to be entered in the expected list.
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
  // The bytes 0xff and 0xfe do not occur in UTF-8, so this name cannot be put into JSON as it is.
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
  // Each such byte is shown as a backslash and three octal digits: 0xff is 377 and 0xfe is 376.
  // The doubled backslash in the source stands for a single one in the output.
  EXPECT_EQ(all[0]["file"], Path("bad\\377\\376.exe"));
}

// Reads two digits at a time without separators, so "61ff" gives the bytes 0x61 and 0xff. It does
// not suit fields such as old_bytes, whose pairs are separated by spaces.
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
  // These three bytes are U+FFFD in valid UTF-8, so this name is text: it is printed unchanged and
  // needs no file_bytes.
  const std::string replacement = Path("a\xEF\xBF\xBD.exe");
  // The code is at 8 in one file and at 24 in the other, so each report line shows which of them
  // was really read.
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
  // The backup's name inherits the byte that is not text, so it needs its raw bytes in the output
  // just as the file does.
  EXPECT_EQ(FromHex(patched["backup_bytes"].get<std::string>()), raw + ".bak");
  Bytes expected = rawBytes;
  Put(expected, 8, BuildStretch(GameEdition::Edition1, {1920, 1080}));
  EXPECT_EQ(Read(raw), expected);
  // Had the tool gone by the name as displayed text, this neighbour could have been the one
  // patched.
  EXPECT_EQ(Read(replacement), replacementBytes);

  // The text pasted into $'...' names the same file.
  const std::string script = Path("restore.sh");
  // The stream is a temporary, so the script is written out and closed before bash reads it.
  // Inside $'...' bash turns \377 back into the byte 0xff. The tool's path arrives as $1, and exec
  // makes the tool's exit status that of the script.
  std::ofstream(U8Path(script)) << "exec \"$1\" restore $'" << rawShown << "' >/dev/null 2>&1\n";
  // The result is 0 only if restore itself succeeded, as its output is discarded. The bytes
  // checked next show that it reached the file patched above.
  EXPECT_EQ(std::system(("bash '" + script + "' '" + ToolUnderTest() + "'").c_str()), 0);
  EXPECT_EQ(Read(raw), rawBytes);
  EXPECT_EQ(Read(replacement), replacementBytes);
}
#endif

}  // namespace
}  // namespace velkaro::clitest
