// The words for sizes: the lists and limits --help gives, from the limits
// the parser checks.
#include "words/size_words.h"

#include <gtest/gtest.h>

#include <string>

#include "model/sizes.h"

namespace velkaro::words {
namespace {

// --help states the limits the parser checks: the numbers come from them.
TEST(SizeWords, TheLimitsTextNamesTheCheckedLimits) {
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

}  // namespace
}  // namespace velkaro::words
