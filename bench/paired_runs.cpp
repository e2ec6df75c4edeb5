// Times pairs of commands (a program and the reference it is measured
// against) as whole processes, interleaved: every round runs every pair, the
// two of a pair right after each other and in turns first, so that a slow
// moment of a shared machine falls on both. Prints the medians and, per pair,
// the ratio of each round's two times.
//
// Usage: paired_runs ROUNDS WARMUP -- NAME PROGRAM ARGS... -- NAME PROGRAM ARGS... ...
// Commands are paired in the order given: the first of each pair is the one
// measured, the second its reference. Standard output goes to /dev/null.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Command {
    std::string Name;
    std::vector<std::string> Argv;
    std::vector<double> Wall, User, System; // seconds
    long PeakKib = 0;
};

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs the command once; false when it could not run or did not succeed.
bool RunOnce(Command& command, bool record) {
    std::vector<char*> argv;
    for (std::string& arg : command.Argv) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        return false;
    }
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
        }
        ::execv(argv[0], argv.data());
        std::perror(argv[0]);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("wait4");
            return false;
        }
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "paired_runs: %s failed\n", command.Name.c_str());
        return false;
    }
    if (record) {
        command.Wall.push_back(wall.count());
        command.User.push_back(Seconds(usage.ru_utime));
        command.System.push_back(Seconds(usage.ru_stime));
        command.PeakKib = std::max(command.PeakKib, usage.ru_maxrss);
    }
    return true;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || std::strcmp(argv[3], "--") != 0) {
        std::fprintf(stderr, "usage: paired_runs ROUNDS WARMUP -- NAME PROGRAM ARGS... -- ...\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const int warmup = std::atoi(argv[2]);
    std::vector<Command> commands;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            commands.emplace_back();
        } else if (commands.back().Name.empty()) {
            commands.back().Name = argv[i];
        } else {
            commands.back().Argv.emplace_back(argv[i]);
        }
    }
    const bool complete = std::all_of(commands.begin(), commands.end(),
                                      [](const Command& c) { return !c.Argv.empty(); });
    if (rounds < 1 || warmup < 0 || commands.size() % 2 != 0 || !complete) {
        std::fprintf(stderr, "paired_runs: give ROUNDS >= 1 and commands in pairs\n");
        return 2;
    }

    for (int round = -warmup; round < rounds; ++round) {
        for (std::size_t pair = 0; pair < commands.size(); pair += 2) {
            // Alternate which of the two runs first.
            const std::size_t first = pair + static_cast<std::size_t>((round + warmup) % 2);
            const std::size_t second = pair + pair + 1 - first;
            if (!RunOnce(commands[first], round >= 0) || !RunOnce(commands[second], round >= 0)) {
                return 1;
            }
        }
    }

    std::printf("command\tmedian_ms\tuser_ms\tsystem_ms\tpeak_kib\n");
    for (const Command& c : commands) {
        std::printf("%s\t%.1f\t%.1f\t%.1f\t%ld\n", c.Name.c_str(), Median(c.Wall) * 1e3,
                    Median(c.User) * 1e3, Median(c.System) * 1e3, c.PeakKib);
    }
    std::printf("pair\tratio_of_medians\tmedian_ratio\tlowest_ratio\thighest_ratio\n");
    for (std::size_t pair = 0; pair < commands.size(); pair += 2) {
        const Command& a = commands[pair];
        const Command& b = commands[pair + 1];
        std::vector<double> ratios;
        for (std::size_t r = 0; r < a.Wall.size(); ++r) {
            ratios.push_back(a.Wall[r] / b.Wall[r]);
        }
        std::printf("%s/%s\t%.3f\t%.3f\t%.3f\t%.3f\n", a.Name.c_str(), b.Name.c_str(),
                    Median(a.Wall) / Median(b.Wall), Median(ratios),
                    *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()));
    }
    return 0;
}
