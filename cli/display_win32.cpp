// The displays on Windows: the primary display's current mode.
#include <windows.h>

#include "cli/display.h"
#include "words/catalog.h"

namespace velkaro::cli {

std::vector<Display> SystemDisplays() {
  DEVMODEW mode{};
  mode.dmSize = sizeof mode;
  if (::EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) == 0 || mode.dmPelsWidth == 0 ||
      mode.dmPelsHeight == 0) {
    return {};
  }
  // TRANSLATORS: the name of the display whose size 'native' takes on Windows.
  return {Display{std::string(velkaro::words::Tr("primary display")), mode.dmPelsWidth, mode.dmPelsHeight}};
}

}  // namespace velkaro::cli
