// velkaro-patch end to end, --resolution native: the real binary, run on scratch files.
#include "cli_test_support.h"

namespace velkaro::clitest {
namespace {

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

}  // namespace
}  // namespace velkaro::clitest
