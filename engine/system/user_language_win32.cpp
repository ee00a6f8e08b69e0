/*
 * Gets the user's display languages from Windows as UTF-8 names, in the order Windows lists them;
 * UserLanguages takes that list as it is and reads no environment variables.
 */
#include <windows.h>

#include "system/environment.h"
#include "system/text.h"
#include "system/user_language.h"

namespace velkaro {
namespace {

class WindowsSource final : public LocaleSource {
 public:
  std::optional<std::string> Variable(const char* name) const override { return EnvironmentVariable(name); }

  // GetUserPreferredUILanguages' list of names; the default UI language's
  // name when the list cannot be had.
  std::vector<std::string> UiLanguages() const override {
    std::vector<std::string> languages;
    ULONG count = 0;
    ULONG size = 0;
    // Called without a buffer, it gives the size needed, terminators included; the second call
    // fills the buffer.
    if (::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) && size > 0) {
      std::wstring names(size, L'\0');
      if (::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size)) {
        std::wstring_view rest(names.data(), size);
        // Each name ends in a null and an empty name ends the list: de-DE, null, en-US, null, null
        // gives two entries.
        while (!rest.empty() && rest.front() != L'\0') {
          const std::size_t end = rest.find(L'\0');
          languages.push_back(Narrow(rest.substr(0, end)));
          rest = end == std::wstring_view::npos ? std::wstring_view() : rest.substr(end + 1);
        }
      }
    }
    if (languages.empty()) {
      wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
      if (::LCIDToLocaleName(MAKELCID(::GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH,
                             0) > 0) {
        languages.push_back(Narrow(name));
      }
    }
    // Still empty if the fallback fails as well, which ChooseLanguage answers with English.
    return languages;
  }
};

}  // namespace

const LocaleSource& SystemLocaleSource() noexcept {
  static const WindowsSource source;
  return source;
}

std::vector<std::string> UserLanguages(const LocaleSource& source) { return source.UiLanguages(); }

}  // namespace velkaro
