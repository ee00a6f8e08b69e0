/*
 * Offers environment variables as the system's locale source and builds the user's list from them
 * through LanguagesFromEnvironment.
 */
#include "system/environment.h"
#include "system/user_language.h"

namespace velkaro {
namespace {

class EnvironmentSource final : public LocaleSource {
 public:
  std::optional<std::string> Variable(const char* name) const override { return EnvironmentVariable(name); }
  std::vector<std::string> UiLanguages() const override { return {}; }
};

}  // namespace

const LocaleSource& SystemLocaleSource() noexcept {
  // Built on the first call and shared by later ones.
  static const EnvironmentSource source;
  return source;
}

std::vector<std::string> UserLanguages(const LocaleSource& source) { return LanguagesFromEnvironment(source); }

}  // namespace velkaro
