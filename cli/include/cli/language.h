// The language a run speaks: the user's, but English whenever the report is
// JSON, whose values are for programs. Pure; any thread.
#pragma once

#include <string>
#include <vector>

#include "system/user_language.h"

namespace velkaro::cli {

// English when `args` (the program's name first) ask for JSON, a --json
// before any "--" that ends the options; otherwise `user`, the user's own.
Language RunLanguage(const std::vector<std::string>& args, Language user);

}  // namespace velkaro::cli
