// Which velkaro-patch the end-to-end cases run.
#pragma once

#include <cstdlib>

namespace velkaro::clitest {

// This build's tool (VELKARO_PATCH_EXE), or the file named by VELKARO_PATCH_UNDER_TEST
// in the tests' environment: one built elsewhere from the same sources, such as the
// released static file, which CTest names there where the build was configured with it.
inline const char* ToolUnderTest() {
  const char* other = std::getenv("VELKARO_PATCH_UNDER_TEST");
  return other != nullptr && *other != '\0' ? other : VELKARO_PATCH_EXE;
}

}  // namespace velkaro::clitest
