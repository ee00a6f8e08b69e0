// velkaro-patch's commands: each runs the engine over its files and hands one
// Report per file (or per executable found, or per note) to the Printer, which
// prints them; each returns the run's exit status. Main thread only; nothing
// throws but std::bad_alloc.
#pragma once

#include <vector>

#include "cli/console.h"
#include "cli/printer.h"
#include "cli/report.h"
#include "patch/resize.h"

namespace velkaro::cli {

// status: each file in the order given, its SHA-256 computed in the same read.
int RunStatus(Printer& printer, const std::vector<NamedFile>& files, Form form);

// find: each DIR given, then every game folder that the stores record; one
// report per executable found, as status reports it.
int RunFind(Printer& printer, const std::vector<NamedFile>& dirs, Form form, bool verbose);

// patch and restore: each file on its own, in the order given.
int RunResize(Printer& printer, const ResizeContext& context, const std::vector<NamedFile>& files,
              const ResizeRequest& request, Form form);

}  // namespace velkaro::cli
