// The language of a run: the user's, but English for a JSON report.
#include "cli/language.h"

#include <gtest/gtest.h>

namespace velkaro::cli {
namespace {

TEST(RunLanguage, IsEnglishOnlyWhenTheOptionsAskForJson) {
  const struct {
    std::vector<std::string> args;
    Language expected;
  } cases[] = {
      {{"velkaro-patch", "status", "a.exe"}, Language::kGerman},
      {{"velkaro-patch", "status", "--json", "a.exe"}, Language::kEnglish},
      {{"velkaro-patch", "patch", "a.exe", "--json"}, Language::kEnglish},
      {{"velkaro-patch", "status", "--json=true", "a.exe"}, Language::kEnglish},
      // After "--" every argument is a name, a file called --json too.
      {{"velkaro-patch", "status", "--", "--json"}, Language::kGerman},
      {{"velkaro-patch", "status", "--jsonx", "-json", "json"}, Language::kGerman},
      // The program's own name is no option.
      {{"--json", "status", "a.exe"}, Language::kGerman},
      {{}, Language::kGerman},
  };
  for (const auto& c : cases) {
    std::string said;
    for (const std::string& arg : c.args) said += arg + " ";
    EXPECT_EQ(RunLanguage(c.args, Language::kGerman), c.expected) << said;
  }
  EXPECT_EQ(RunLanguage({"velkaro-patch", "find"}, Language::kJapanese), Language::kJapanese);
}

}  // namespace
}  // namespace velkaro::cli
