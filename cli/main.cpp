#include "Cli.h"

#include <iostream>

int main(int argc, char** argv) {
    return harlequay::cli::RunNative({argv + 1, argv + argc}, std::cout, std::cerr);
}
