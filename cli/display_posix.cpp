// The displays elsewhere than on Windows: the kernel's sysfs tree.
#include "cli/display.h"

namespace velkaro::cli {

std::vector<Display> SystemDisplays() { return ConnectedDisplays("/sys"); }

}  // namespace velkaro::cli
