// What --resolution accepts, and the native size taken from the displays the
// system lists (a fake sysfs tree here).
#include "cli/resolution.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/display.h"
#include "tests/engine/temp_dir.h"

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
      {"1920\xC3\x97"
       "1080",
       notASize},                                                           // 1920×1080
      {"\xEF\xBC\x91\xEF\xBC\x99\xEF\xBC\x92\xEF\xBC\x90x1080", notASize},  // full-width digits
      {"-1x-1", notASize},
      {"+1920x1080", notASize},
      {"1920 x 1080", notASize},
      {"1920x1080 ", notASize},
      {"1920x1080\n", notASize},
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

// A connector directory as the kernel shows it under class/drm.
void Connector(const std::filesystem::path& sysfs, const std::string& name, const char* status, const char* modes) {
  const auto dir = sysfs / "class" / "drm" / name;
  std::filesystem::create_directories(dir);
  if (status != nullptr) std::ofstream(dir / "status") << status;
  if (modes != nullptr) std::ofstream(dir / "modes") << modes;
}

TEST(Displays, ConnectedDisplaysComeFromTheSysfsTree) {
  struct Port {
    const char* name;
    const char* status;
    const char* modes;
  };
  struct Case {
    const char* name;
    std::vector<Port> ports;
    std::vector<std::string> expected;  // "name WxH", sorted by name
  };
  const Case cases[] = {
      {"a laptop panel, the first mode preferred",
       {{"card0", nullptr, nullptr},
        {"card0-eDP-1", "connected\n", "2560x1600\n1920x1200\n1280x800\n"},
        {"card0-HDMI-A-1", "disconnected\n", ""},
        {"renderD128", nullptr, nullptr}},
       {"eDP-1 2560x1600"}},
      {"a handheld's portrait panel, listed as the kernel lists it",
       {{"card1-DSI-1", "connected\n", "800x1280\n"}},
       {"DSI-1 800x1280"}},
      {"two monitors",
       {{"card0-DP-1", "connected\n", "3440x1440\n2560x1440\n"}, {"card0-DP-2", "connected\n", "1920x1080i\n"}},
       {"DP-1 3440x1440", "DP-2 1920x1080"}},
      {"connected without modes, or a status that is not 'connected'",
       {{"card0-Virtual-1", "connected\n", ""},
        {"card0-DP-3", "unknown\n", "1024x768\n"},
        {"card0-DP-4", "connected\n", "garbage\n"}},
       {}},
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

}  // namespace
}  // namespace velkaro::cli
