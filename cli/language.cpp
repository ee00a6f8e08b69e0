/*
 * Scans the raw arguments before they are parsed, so even usage errors come in the chosen
 * language.
 */
#include "cli/language.h"

#include <string_view>

namespace velkaro::cli {

Language RunLanguage(const std::vector<std::string>& args, Language user) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--") break;  // the rest are names
    // Any value counts, even --json=false.
    if (arg == "--json" || arg.starts_with("--json=")) return Language::kEnglish;
  }
  return user;
}

}  // namespace velkaro::cli
