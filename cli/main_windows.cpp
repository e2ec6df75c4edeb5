// The entry point on Windows: the command line comes as UTF-16 (wmain), so
// that a path with letters outside the ANSI code page arrives intact.
#include "Cli.h"
#include "ConsoleOutput_windows.h"
#include "platform/Wide_windows.h"

#include <ostream>
#include <string>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    using namespace harlequay;
    cli::ConsoleOutput outBuffer(GetStdHandle(STD_OUTPUT_HANDLE));
    cli::ConsoleOutput errBuffer(GetStdHandle(STD_ERROR_HANDLE));
    std::ostream out(&outBuffer);
    std::ostream err(&errBuffer);
    // Messages show at once; on a console, results too, so that both keep
    // their order on the screen.
    err.setf(std::ios::unitbuf);
    if (outBuffer.IsConsole()) {
        out.setf(std::ios::unitbuf);
    }
    const cli::Output console{out, outBuffer.IsConsole()};
    const cli::Output errors{err, errBuffer.IsConsole()};
    int status = cli::Failure;
    try {
        std::vector<std::string> args;
        for (int k = 1; k < argc; ++k) {
            args.push_back(Narrow(argv[k]));
        }
        status = cli::RunNative(args, console, errors);
    } catch (...) {
        status = cli::ReportUncaught(errors);
    }
    err.flush();
    return status;
}
