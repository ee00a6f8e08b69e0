#include <cstdlib>

#include "system/user_language.h"

namespace velkaro {
namespace {

class EnvironmentSource final : public LocaleSource {
 public:
  std::optional<std::string> Variable(const char* name) const override {
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read only; nothing here sets variables
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }
  std::vector<std::string> UiLanguages() const override { return {}; }
};

}  // namespace

const LocaleSource& SystemLocaleSource() noexcept {
  static const EnvironmentSource source;
  return source;
}

std::vector<std::string> UserLanguages(const LocaleSource& source) { return LanguagesFromEnvironment(source); }

}  // namespace velkaro
