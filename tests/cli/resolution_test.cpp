// What --resolution accepts, and the native size taken from the displays the
// system lists (a fake sysfs tree here).
#include "cli/resolution.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#endif

#include "cli/display.h"
#include "model/sizes.h"
#include "patch/recognition.h"
#include "support/temp_dir.h"

namespace velkaro::cli {
namespace {

TEST(Resolution, AcceptsSizesWithinTheLimitsAndNative) {
  struct Case {
    const char* text;
    DisplaySize size;
  };
  const Case cases[] = {
      {"2560x1600", {2560, 1600}},   {"2560X1600", {2560, 1600}}, {"640x480", {640, 480}},
      {"16384x4096", {16384, 4096}}, {"1280x1066", {1280, 1066}},  // 1.2007, just inside
      {"5120x1440", {5120, 1440}},   {"1920x480", {1920, 480}},   {"01920x01080", {1920, 1080}},
      // Desktops of three screens side by side.
      {"5760x1080", {5760, 1080}},  // 16:9, 5.33
      {"7680x1440", {7680, 1440}},  // 16:9, 5.33
      {"5760x1200", {5760, 1200}},  // 16:10, 4.8
      {"5400x1000", {5400, 1000}},  // 5.4, just inside
      // As the sizes are listed, pasted or typed with a multiplication sign.
      {"1920 x 1080", {1920, 1080}},
      {" 1920x1080 ", {1920, 1080}},
      {"1920  X  1080", {1920, 1080}},
      {"1920\xC3\x97"
       "1080",
       {1920, 1080}},  // 1920×1080
      {"1920 \xC3\x97 1080", {1920, 1080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Resolution r = ParseResolution(c.text);
    EXPECT_EQ(r.error, "");
    EXPECT_FALSE(r.native);
    EXPECT_EQ(r.size, c.size);
  }
  const Resolution native = ParseResolution("native");
  EXPECT_TRUE(native.native);
  EXPECT_EQ(native.error, "");
}

TEST(Resolution, RefusesWhatIsNotASizeOrOutsideTheLimits) {
  struct Case {
    const char* text;
    const char* says;
  };
  const char* notASize = "is not a size: write it as WxH in digits 0-9";
  const char* outside = "is outside the sizes the game can take";
  const char* ratio = "has an aspect ratio that no display has";
  const Case cases[] = {
      {"", notASize},
      {"x", notASize},
      {"1920x", notASize},
      {"x1080", notASize},
      {"1920*1080", notASize},
      {"1920\xC3\x97\xC3\x97"
       "1080",
       notASize},                                                           // 1920××1080
      {"1920\xC3"
       "1080",
       notASize},                                                           // half a multiplication sign
      {"1920\xC2\xA0x\xC2\xA0"
       "1080",
       notASize},                                                           // no-break spaces
      {"\xEF\xBC\x91\xEF\xBC\x99\xEF\xBC\x92\xEF\xBC\x90x1080", notASize},  // full-width digits
      {"-1x-1", notASize},
      {"+1920x1080", notASize},
      {"19 20x1080", notASize},
      {"1920 1080", notASize},
      {"   ", notASize},
      {"1920x1080\n", notASize},
      {"\t1920x1080", notASize},
      {"0x1080", outside},
      {"0x0", outside},
      {"639x480", outside},
      {"640x479", outside},
      {"16385x9000", outside},
      {"16384x16385", outside},
      {"99999x1", outside},
      {"99999999999999999999x1080", outside},
      {"1000x1000", ratio},
      {"1279x1066", ratio},  // 1.1998
      {"5401x1000", ratio},  // 5.401
      {"7680x1080", ratio},  // four 16:9 screens
      {"16384x480", ratio},
      {"NATIVE", notASize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Resolution r = ParseResolution(c.text);
    EXPECT_NE(r.error.find(std::string("'") + c.text + "' " + c.says), std::string::npos) << r.error;
    EXPECT_FALSE(r.native);
  }
  // The limits are stated as they are checked.
  EXPECT_EQ(ParseResolution("1000x1000").error,
            "'1000x1000' has an aspect ratio that no display has: width / height must be 1.2 to 5.4");
}

// --help states the limits the parser checks: the numbers come from them.
TEST(Resolution, TheLimitsTextNamesTheCheckedLimits) {
  const std::string limits = LimitsText();
  const std::string largest = std::to_string(kLargestSide);
  for (const std::string& part :
       {"a width of " + std::to_string(kSmallestSize.width) + " to " + largest,
        "a height of " + std::to_string(kSmallestSize.height) + " to " + largest,
        "of " + std::to_string(kNarrowestAspectTenths / 10) + "." + std::to_string(kNarrowestAspectTenths % 10) +
            " to " + std::to_string(kWidestAspectTenths / 10) + "." + std::to_string(kWidestAspectTenths % 10),
        "smaller than " + std::to_string(kSmallestSize.width) + " x " + std::to_string(kSmallestSize.height),
        "beyond " + largest + " pixels", std::string("up to 65535")}) {
    EXPECT_NE(limits.find(part), std::string::npos) << part << "\n" << limits;
  }
  std::string known;
  for (const DisplaySize size : KnownSizes()) known += (known.empty() ? "" : ", ") + SizeName(size);
  EXPECT_EQ(KnownSizeList(), known);
}

// Offsets are the decimal numbers status prints: a leading zero makes no
// octal number, and nothing but digits (or 0x and hexadecimal) is taken.
TEST(Numbers, OffsetsAreDecimalOrHexadecimalAndNothingElse) {
  struct Case {
    std::string text;
    std::optional<std::uint64_t> offset;
  };
  const Case cases[] = {
      {"244", 244},
      {"0244", 244},
      {"0", 0},
      {"000", 0},
      {"0xf4", 244},
      {"0XF4", 244},
      {"0x0f4", 244},
      {"18446744073709551615", UINT64_MAX},
      {"0xffffffffffffffff", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"0x10000000000000000", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+5", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"5x", std::nullopt},
      {"0x", std::nullopt},
      {"0xg", std::nullopt},
      {"f4", std::nullopt},
      {"1e3", std::nullopt},
      {"0b11", std::nullopt},
      {"\xD9\xA4", std::nullopt},  // an Arabic-Indic digit four
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    EXPECT_EQ(ParseOffset(c.text), c.offset);
  }
}

TEST(Numbers, AnEditionIsOneOrTwoSpelledSo) {
  EXPECT_EQ(ParseEdition("1"), 1);
  EXPECT_EQ(ParseEdition("2"), 2);
  for (const char* text : {"", "0", "3", "01", "0x1", "1.0", "+1", " 1", "1 ", "one", "12"}) {
    SCOPED_TRACE(std::string("'") + text + "'");
    EXPECT_EQ(ParseEdition(text), std::nullopt);
  }
}

TEST(Resolution, TheNativeSizeIsTheOneDisplaysTurnedLandscape) {
  struct Case {
    const char* name;
    std::vector<Display> displays;
    DisplaySize size;     // when taken
    const char* refusal;  // otherwise, in the error
  };
  const Case cases[] = {
      {"one display", {{"DP-1", 3440, 1440}}, {3440, 1440}, nullptr},
      {"a portrait panel", {{"DSI-1", 800, 1280}}, {1280, 800}, nullptr},
      {"none", {}, {}, "no connected display found"},
      {"several",
       {{"HDMI-A-1", 3840, 2160}, {"eDP-1", 1920, 1080}},
       {},
       "several displays are connected: HDMI-A-1 (3840 x 2160), eDP-1 (1920 x 1080); give the size with "
       "--resolution WxH"},
      {"one display whose mode could not be read",
       {{"HDMI-A-1", 0, 0}},
       {},
       "the display HDMI-A-1 is connected, but its mode could not be read"},
      {"beside a second display, one whose mode could not be read",
       {{"DP-1", 2560, 1440}, {"HDMI-A-1", 0, 0}},
       {},
       "several displays are connected: DP-1 (2560 x 1440), HDMI-A-1 (its mode could not be read)"},
      {"too small", {{"VGA-1", 320, 240}}, {}, "the display's size, 320 x 240, is outside the sizes"},
      {"three 16:9 screens as one desktop", {{"primary display", 5760, 1080}}, {5760, 1080}, nullptr},
      {"three 1440p screens as one desktop", {{"primary display", 7680, 1440}}, {7680, 1440}, nullptr},
      {"three portrait panels side by side", {{"primary display", 3240, 1920}}, {3240, 1920}, nullptr},
      {"too wide", {{"DP-2", 7680, 1080}}, {}, "the display's size, 7680 x 1080, has an aspect ratio"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Resolution r = ChooseNative(c.displays);
    if (c.refusal == nullptr) {
      EXPECT_EQ(r.error, "");
      EXPECT_EQ(r.size, c.size);
    } else {
      EXPECT_NE(r.error.find(c.refusal), std::string::npos) << r.error;
      EXPECT_NE(r.error.find("--resolution WxH"), std::string::npos) << r.error;
    }
  }
}

#ifndef _WIN32
// The display reader of Linux, over sysfs trees made up by the tests.

// A connector directory as the kernel shows it under class/drm.
void Connector(const std::filesystem::path& sysfs, const std::string& name, const char* status,
               const std::optional<std::string>& modes) {
  const auto dir = sysfs / "class" / "drm" / name;
  std::filesystem::create_directories(dir);
  if (status != nullptr) std::ofstream(dir / "status") << status;
  if (modes) std::ofstream(dir / "modes") << *modes;
}

TEST(Displays, ConnectedDisplaysComeFromTheSysfsTree) {
  struct Port {
    const char* name;
    const char* status;                // no file when null
    std::optional<std::string> modes;  // no file when absent
  };
  struct Case {
    const char* name;
    std::vector<Port> ports;
    std::vector<std::string> expected;  // "name WxH", sorted by name
  };
  const Case cases[] = {
      {"a laptop panel, the first mode preferred",
       {{"card0", nullptr, std::nullopt},
        {"card0-eDP-1", "connected\n", "2560x1600\n1920x1200\n1280x800\n"},
        {"card0-HDMI-A-1", "disconnected\n", ""},
        {"renderD128", nullptr, std::nullopt}},
       {"eDP-1 2560x1600"}},
      {"a handheld's portrait panel, listed as the kernel lists it",
       {{"card1-DSI-1", "connected\n", "800x1280\n"}},
       {"DSI-1 800x1280"}},
      {"two monitors",
       {{"card0-DP-1", "connected\n", "3440x1440\n2560x1440\n"}, {"card0-DP-2", "connected\n", "1920x1080i\n"}},
       {"DP-1 3440x1440", "DP-2 1920x1080"}},
      {"connected without a readable mode: listed without a size",
       {{"card0-Virtual-1", "connected\n", ""},
        {"card0-DP-4", "connected\n", "garbage\n"},
        {"card0-DP-5", "connected\n", std::nullopt},
        {"card0-DP-6", "connected\n", "1920x1080"},  // no line end: still the first line
        {"card0-DP-3", "unknown\n", "1024x768\n"},
        {"card0-DP-7", "disconnected\n", "1024x768\n"},
        {"card0-DP-8", nullptr, "1024x768\n"}},
       {"DP-4 0x0", "DP-5 0x0", "DP-6 1920x1080", "Virtual-1 0x0"}},
      {"the same connector on two cards keeps each card's name; a connector of its own name does not",
       {{"card0-HDMI-A-1", "connected\n", "1920x1080\n"},
        {"card1-HDMI-A-1", "connected\n", "2560x1440\n"},
        {"card1-DP-1", "connected\n", "3840x2160\n"},
        {"card1-HDMI-A-2", "disconnected\n", ""}},
       {"DP-1 3840x2160", "card0-HDMI-A-1 1920x1080", "card1-HDMI-A-1 2560x1440"}},
      {"a first line longer than any mode is not read as one",
       {{"card0-DP-1", "connected\n", "1920x1080" + std::string(8192, ' ') + "\n"}},
       {"DP-1 0x0"}},
      {"no drm at all (a container)", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir sysfs;
    for (const Port& p : c.ports) Connector(sysfs.Path(), p.name, p.status, p.modes);

    std::vector<std::string> seen;
    for (const Display& d : ConnectedDisplays(sysfs.Path())) {
      seen.push_back(d.name + " " + std::to_string(d.width) + "x" + std::to_string(d.height));
    }
    EXPECT_EQ(seen, c.expected);
  }
}

// A connector whose files are not regular files: a FIFO with no writer (a
// blocking open would wait for good) or a character device that never ends.
// Each is refused at once, as unreadable.
TEST(Displays, SysfsFilesThatAreNotRegularFilesAreNeverWaitedFor) {
  struct Case {
    const char* name;
    const char* fifo;    // made a FIFO: "status" or "modes"
    const char* device;  // made a link to /dev/zero: "status" or "modes"
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"status is a FIFO", "status", nullptr, {}},
      {"modes is a FIFO", "modes", nullptr, {"DP-1 0x0"}},
      {"status is an endless device", nullptr, "status", {}},
      {"modes is an endless device", nullptr, "modes", {"DP-1 0x0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir sysfs;
    const auto dir = sysfs.Path() / "class" / "drm" / "card0-DP-1";
    Connector(sysfs.Path(), "card0-DP-1", "connected\n", "1920x1080\n");
    if (c.fifo != nullptr) {
      std::filesystem::remove(dir / c.fifo);
      ASSERT_EQ(::mkfifo((dir / c.fifo).c_str(), 0600), 0);
    }
    if (c.device != nullptr) {
      std::filesystem::remove(dir / c.device);
      std::filesystem::create_symlink("/dev/zero", dir / c.device);
    }
    auto reading = std::async(std::launch::async, [&] { return ConnectedDisplays(sysfs.Path()); });
    if (reading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "blocked on a FIFO";
      while (reading.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        const int fd = ::open((dir / c.fifo).c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
      }
    }
    std::vector<std::string> seen;
    for (const Display& d : reading.get()) {
      seen.push_back(d.name + " " + std::to_string(d.width) + "x" + std::to_string(d.height));
    }
    EXPECT_EQ(seen, c.expected);
  }
}
#endif

}  // namespace
}  // namespace velkaro::cli
