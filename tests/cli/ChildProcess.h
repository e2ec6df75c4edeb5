// Runs a program as a child process with a given environment and captures
// what it writes and how it ends.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace harlequay::test {

struct ChildResult {
    bool Exited = false; // ended by exit (ExitCode) rather than a signal (Signal)
    int ExitCode = -1;
    int Signal = 0;
    std::string Out;
    std::string Err;
};

class Child {
public:
    // Starts `program` with `args` (without the program name) and exactly the
    // variables `environment` ("NAME=value"), stdin from /dev/null.
    Child(const std::string& program, const std::vector<std::string>& args,
          const std::vector<std::string>& environment);
    // Kills and reaps a child that was not waited for.
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void Kill(int signal);
    // True once the child has ended; it stays waitable.
    bool Ended() const;
    // Reads both outputs to their end and reaps the child.
    ChildResult Wait();

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment);

// "NAME=value" for each sanitizer option variable set in this process, so
// that an instrumented child runs under the same options.
std::vector<std::string> SanitizerEnvironment();

} // namespace harlequay::test
