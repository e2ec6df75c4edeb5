// Times pairs of commands (a program and the reference it is measured
// against) as whole processes, interleaved: every round runs every pair, the
// two of a pair right after each other and in turns first, so that a slow
// moment of a shared machine falls on both. Prints the medians and, per pair,
// the ratio of each round's two times.
//
// Usage: paired_runs [--until-mapped] [--restore FROM TO]... ROUNDS WARMUP
//                    -- NAME PROGRAM ARGS... -- ...
// Commands are paired in the order given: the first of each pair is the one
// measured, the second its reference. Standard output goes to /dev/null.
// Each --restore copies the file FROM over the file TO before every run of a
// command that names TO, untimed, so that a command that changes its file
// (fix) finds it as it was.
// With --until-mapped (built with X11 only) each run ends when the program
// maps its first top-level window on $DISPLAY, and the program is then
// stopped: its start-up time (user and system time then run until it was
// stopped). That needs an X server without a window
// manager, such as a bare Xvfb, so that the window is a child of the root.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifdef HARLEQUAY_BENCH_X11
#include <X11/Xlib.h>
#include <poll.h>
#else
struct Display;
#endif

namespace {

using Clock = std::chrono::steady_clock;

struct Command {
    std::string Name;
    std::vector<std::string> Argv;
    std::vector<double> Wall, User, System; // seconds
    long PeakKib = 0;
};

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

#ifdef HARLEQUAY_BENCH_X11
// Waits until a top-level window is mapped. False when the child ends first
// (it stays to be reaped) or after a minute.
bool WaitForMap(Display* display, pid_t child) {
    const Clock::time_point deadline = Clock::now() + std::chrono::minutes(1);
    while (Clock::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.override_redirect == False) {
                return true;
            }
        }
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == child) {
            return false;
        }
        pollfd ready{ConnectionNumber(display), POLLIN, 0};
        ::poll(&ready, 1, 10);
    }
    return false;
}
#endif

// Copies the file `from` over the file `to`.
bool Restore(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        std::fprintf(stderr, "paired_runs: cannot copy %s to %s\n", from.c_str(), to.c_str());
    }
    return !error;
}

// Runs the command once, until it exits or, with a display, until its window
// is mapped; false when it could not run or did not succeed.
bool RunOnce(Command& command, bool record, Display* display) {
    std::vector<char*> argv;
    for (std::string& arg : command.Argv) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
#ifdef HARLEQUAY_BENCH_X11
    if (display != nullptr) {
        XSync(display, True); // drop the events of earlier runs
    }
#endif
    const Clock::time_point start = Clock::now();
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
    bool mapped = false;
    std::chrono::duration<double> wall{};
#ifdef HARLEQUAY_BENCH_X11
    if (display != nullptr) {
        mapped = WaitForMap(display, child);
        wall = Clock::now() - start;
        ::kill(child, SIGTERM);
    }
#endif
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("wait4");
            return false;
        }
    }
    if (display == nullptr) {
        wall = Clock::now() - start;
    }
    const bool exitedWell = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (display != nullptr ? !mapped : !exitedWell) {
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
    const bool untilMapped = argc > 1 && std::strcmp(argv[1], "--until-mapped") == 0;
    int first = untilMapped ? 2 : 1;
    std::vector<std::pair<std::string, std::string>> restores;
    while (argc >= first + 3 && std::strcmp(argv[first], "--restore") == 0) {
        restores.emplace_back(argv[first + 1], argv[first + 2]);
        first += 3;
    }
    if (argc < first + 3 || std::strcmp(argv[first + 2], "--") != 0) {
        std::fprintf(stderr, "usage: paired_runs [--until-mapped] [--restore FROM TO]... ROUNDS "
                             "WARMUP -- NAME PROGRAM ARGS... -- ...\n");
        return 2;
    }
    const auto restoreFor = [&restores](const Command& command) {
        for (const auto& [from, to] : restores) {
            const bool named =
                std::find(command.Argv.begin(), command.Argv.end(), to) != command.Argv.end();
            if (named && !Restore(from, to)) {
                return false;
            }
        }
        return true;
    };
    const int rounds = std::atoi(argv[first]);
    const int warmup = std::atoi(argv[first + 1]);
    Display* display = nullptr;
    if (untilMapped) {
#ifdef HARLEQUAY_BENCH_X11
        display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            std::fprintf(stderr, "paired_runs: cannot open the display\n");
            return 1;
        }
        XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
#else
        std::fprintf(stderr, "paired_runs: built without X11, so no --until-mapped\n");
        return 2;
#endif
    }
    std::vector<Command> commands;
    for (int i = first + 2; i < argc; ++i) {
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
            const std::size_t one = pair + static_cast<std::size_t>((round + warmup) % 2);
            const std::size_t other = pair + pair + 1 - one;
            if (!restoreFor(commands[one]) || !RunOnce(commands[one], round >= 0, display) ||
                !restoreFor(commands[other]) || !RunOnce(commands[other], round >= 0, display)) {
                return 1;
            }
        }
    }

#ifdef HARLEQUAY_BENCH_X11
    if (display != nullptr) {
        XCloseDisplay(display);
    }
#endif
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
