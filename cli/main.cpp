#include "Cli.h"

#include <unistd.h>

#include <iostream>

int main(int argc, char** argv) {
    using namespace harlequay::cli;
    const Output out{std::cout, ::isatty(STDOUT_FILENO) == 1};
    const Output err{std::cerr, ::isatty(STDERR_FILENO) == 1};
    try {
        return RunNative({argv + 1, argv + argc}, out, err);
    } catch (...) {
        return ReportUncaught(err);
    }
}
