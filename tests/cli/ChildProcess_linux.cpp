#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace harlequay::test {
namespace {

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

void Check(int result, const char* what) {
    if (result != 0) {
        throw std::runtime_error(std::string(what) + ": " + std::strerror(result));
    }
}

} // namespace

struct Child::Process {
    pid_t Pid = -1;
    int Out = -1;
    int Err = -1;
};

Child::Child(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& environment, const std::string& workingFolder)
    : process_(std::make_unique<Process>()) {
    int outPipe[2];
    int errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        throw std::runtime_error("pipe failed");
    }
    process_->Out = outPipe[0];
    process_->Err = errPipe[0];

    posix_spawn_file_actions_t actions;
    Check(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    if (!workingFolder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    }

    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp = environment;
    const int spawned = posix_spawn(&process_->Pid, program.c_str(), &actions, nullptr,
                                    Pointers(argv).data(), Pointers(envp).data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (spawned != 0) {
        process_->Pid = -1;
        ::close(process_->Out);
        ::close(process_->Err);
        Check(spawned, "posix_spawn");
    }
}

Child::~Child() {
    if (process_->Pid > 0) {
        ::kill(process_->Pid, SIGKILL);
        Wait();
    }
}

void Child::Kill(int signal) {
    if (process_->Pid > 0) {
        ::kill(process_->Pid, signal);
    }
}

unsigned long Child::Id() const {
    return static_cast<unsigned long>(process_->Pid);
}

bool Child::Ended() const {
    const pid_t pid = process_->Pid;
    siginfo_t info{};
    return pid <= 0 ||
           (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid);
}

ChildResult Child::Wait() {
    ChildResult result;
    pollfd fds[2] = {{process_->Out, POLLIN, 0}, {process_->Err, POLLIN, 0}};
    std::string* sinks[2] = {&result.Out, &result.Err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::read(fds[k].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[k]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[k].fd);
                fds[k].fd = -1;
                --open;
            }
        }
    }
    process_->Out = process_->Err = -1;

    int status = 0;
    while (::waitpid(process_->Pid, &status, 0) < 0 && errno == EINTR) {
    }
    process_->Pid = -1;
    if (WIFEXITED(status)) {
        result.Exited = true;
        result.ExitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.Signal = WTERMSIG(status);
    }
    return result;
}

} // namespace harlequay::test
