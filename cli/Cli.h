// harlequay-cli: the window's savegame operations from a terminal.
#pragma once

#include "platform/Platform.h"

#include <ostream>
#include <string>
#include <vector>

namespace harlequay::cli {

enum ExitStatus : int {
    Success = 0,
    Failure = 1,
    UsageError = 2,
};

// Writes each message to `err` as one line "harlequay-cli: MESSAGE".
class StreamMessages : public Messages {
public:
    explicit StreamMessages(std::ostream& err) : err_(err) {}
    void ShowMessage(const std::string& text) override;

private:
    std::ostream& err_;
};

// A terminal has no folder browser: every request is answered as if the user
// had cancelled it.
class CancellingBrowser : public FolderBrowser {
public:
    bool SelectDirectory(const std::string& title, std::string& directory) override;
};

// Runs the command line `args` (without the program name) with `services`,
// printing results to `out` and errors to `err`. Returns the exit status.
int Run(const std::vector<std::string>& args, const Services& services, std::ostream& out,
        std::ostream& err);

// Runs the command line as the program does: with the system's own file
// system and registry, a browser that is always cancelled and messages to
// `err`. Results that cannot be written to `out` make it a failure.
int RunNative(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace harlequay::cli
