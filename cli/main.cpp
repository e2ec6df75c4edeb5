#include "Cli.h"

#include <iostream>
#include <memory>

int main(int argc, char** argv) {
    using namespace harlequay;
    cli::StreamMessages messages(std::cerr);
    cli::CancellingBrowser browser;
    const std::unique_ptr<FileSystem> files = CreateNativeFileSystem();
    const std::unique_ptr<Registry> registry = CreateNativeRegistry(*files);
    const Services services{messages, browser, *registry, *files};

    const int status = cli::Run({argv + 1, argv + argc}, services, std::cout, std::cerr);
    // Results lost on the way out (a full disk, a closed pipe) are a failure too.
    if (!std::cout.flush()) {
        std::cerr << "harlequay-cli: cannot write to standard output\n";
        return status == cli::Success ? cli::Failure : status;
    }
    return status;
}
