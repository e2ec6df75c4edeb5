/*
 * Runs a child to its end in one call, and builds the environment entries that carry sanitizer
 * options to it.
 */
#include "ChildProcess.h"

#include <cstdlib>

namespace harlequay::test {

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment,
                     const std::string& workingFolder) {
    // The temporary lives until Wait returns, so no child outlasts this call.
    return Child(program, args, environment, workingFolder).Wait();
}

std::vector<std::string> SanitizerEnvironment() {
    std::vector<std::string> environment;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        // An unset variable is left out; one set but empty still gives "NAME=".
        if (const char* value = std::getenv(name)) {
            environment.push_back(std::string(name) + "=" + value);
        }
    }
    return environment;
}

} // namespace harlequay::test
