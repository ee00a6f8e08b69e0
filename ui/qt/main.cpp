// Velkaro_Widescreen: patches a game's executable so that its 640 x 480 mode
// runs at a wide resolution.
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "qt/velkaro_widescreen_app.h"

namespace {

constexpr const char* kNeedsSession = "the program needs a graphical session.";

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// The display the toolkit was asked to open, as the user set it.
std::string DisplayName() {
  std::string name;
  for (const char* variable : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
    if (IsSet(variable)) {
      name += name.empty() ? "" : ", ";
      name += std::string(variable) + "=" + std::getenv(variable);
    }
  }
  return name;
}

// While the toolkit starts, holds back its messages: when it cannot open the
// display it ends the process with a core dump and the advice to reinstall;
// instead the program says that the display cannot be reached, with the
// toolkit's reason, and exits with status 1. Once the toolkit has started,
// the held messages go out as usual.
class ToolkitStartGuard {
 public:
  ToolkitStartGuard() { s_previous = qInstallMessageHandler(&Hold); }
  ~ToolkitStartGuard() {
    qInstallMessageHandler(s_previous);
    for (const HeldMessage& held : Held()) {
      s_previous(held.type, QMessageLogContext(nullptr, 0, nullptr, held.category), held.text);
    }
    Held().clear();
  }
  ToolkitStartGuard(const ToolkitStartGuard&) = delete;
  ToolkitStartGuard& operator=(const ToolkitStartGuard&) = delete;

 private:
  struct HeldMessage {
    QtMsgType type;
    const char* category;  // the toolkit's categories are static strings
    QString text;
  };

  static std::vector<HeldMessage>& Held() {
    static std::vector<HeldMessage> held;
    return held;
  }

  static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
      // The platform plugin's own words say why it failed ("could not connect to display").
      Held().push_back({type, context.category, message});
      return;
    }
    std::string reason;
    for (const HeldMessage& held : Held()) {
      if (held.type != QtDebugMsg && held.type != QtInfoMsg) {
        reason = held.text.toStdString();
        break;
      }
    }
    std::fprintf(stderr, "Velkaro_Widescreen: the display cannot be reached (%s)%s%s; %s\n", DisplayName().c_str(),
                 reason.empty() ? "" : ": ", reason.c_str(), kNeedsSession);
    std::_Exit(1);  // nothing to clean up: the toolkit has not started
  }

  static inline QtMessageHandler s_previous = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  // Without any display the toolkit would abort; say why instead.
  if (!IsSet("DISPLAY") && !IsSet("WAYLAND_DISPLAY") && !IsSet("QT_QPA_PLATFORM")) {
    std::fprintf(stderr, "Velkaro_Widescreen: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); %s\n",
                 kNeedsSession);
    return 1;
  }
  std::optional<ToolkitStartGuard> guard(std::in_place);
  CVelkaro_WidescreenApp theApp(argc, argv);
  guard.reset();
  return theApp.InitInstance();
}
