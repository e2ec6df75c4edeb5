// Runs a program as a child process with a given environment and captures
// what it writes and how it ends.
#pragma once

#include <memory>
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
    // Starts `program` with `args` (without the program name) and stdin
    // from the null device. On Linux the child gets exactly the variables
    // `environment` ("NAME=value"); on Windows it gets this process's
    // environment with `environment` set on top, because a Windows program
    // needs the system's variables to start. It runs in `workingFolder`, or
    // in this process's current folder when that is empty.
    Child(const std::string& program, const std::vector<std::string>& args,
          const std::vector<std::string>& environment, const std::string& workingFolder = {});
    // Kills and reaps a child that was not waited for.
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Sends `signal` on Linux; on Windows ends the process whatever it is.
    void Kill(int signal);
    // True once the child has ended; it stays waitable.
    bool Ended() const;
    // The system's number for the child's process.
    unsigned long Id() const;
    // Reads both outputs to their end and reaps the child.
    ChildResult Wait();

private:
    struct Process;
    std::unique_ptr<Process> process_;
};

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& environment,
                     const std::string& workingFolder = {});

// "NAME=value" for each sanitizer option variable set in this process, so
// that an instrumented child runs under the same options.
std::vector<std::string> SanitizerEnvironment();

} // namespace harlequay::test
