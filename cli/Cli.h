// harlequay-cli: the window's savegame operations from a terminal.
#pragma once

#include "platform/Documents.h"
#include "platform/FileSystem.h"
#include "platform/MachineRegistry.h"
#include "platform/Registry.h"

#include <ostream>
#include <string>
#include <vector>

namespace harlequay::cli {

enum ExitStatus : int {
    Success = 0,
    Failure = 1,
    UsageError = 2,
};

// A stream the program writes to. On a terminal, names and paths are shown
// through TerminalText; a file or a pipe gets their bytes unchanged.
struct Output {
    std::ostream& Stream;
    bool Terminal = false;
};

// Runs the command line `args` (without the program name) with the system's
// `registry`, `files`, `documents` and `machine` registry, printing results to `out` and
// errors to `err`, and returns the exit status. Anything thrown is reported and ends there.
int Run(const std::vector<std::string>& args, Registry& registry, FileSystem& files,
        DocumentsFolders& documents, MachineRegistry& machine, Output out, Output err);

// Runs the command line as the program does: with the system's own file
// system and registry. Results that cannot be written to `out` make it a
// failure.
int RunNative(const std::vector<std::string>& args, Output out, Output err);

// Reports the exception being handled on `err` as the program's last word,
// allocating nothing; for the entry points. Returns Failure.
int ReportUncaught(Output err) noexcept;

} // namespace harlequay::cli
