// The exclusive open on Linux against real processes holding the file: a
// lock of every kind, a plain open, and Windows programs under Wine. Each is
// refused, as Windows refuses an exclusive open of a file someone holds.
#include "TestSupport.h"
#include "platform/Sharing_linux.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace harlequay::test {
namespace {

namespace fs = std::filesystem;

// How a program holds the file.
enum class Hold {
    Flock,       // flock, exclusive
    FlockShared, // flock, shared
    PosixWrite,  // a POSIX write lock on a few bytes in the middle
    PosixRead,   // a POSIX read lock on all of it, opened for reading only
    Ofd,         // an open file description lock on all of it
    Open,        // opened for reading, no lock
};

const char* Name(Hold how) {
    switch (how) {
    case Hold::Flock:
        return "flock";
    case Hold::FlockShared:
        return "shared flock";
    case Hold::PosixWrite:
        return "POSIX write lock on a range";
    case Hold::PosixRead:
        return "POSIX read lock";
    case Hold::Ofd:
        return "open file description lock";
    case Hold::Open:
        return "open without a lock";
    }
    return "";
}

bool Locks(Hold how) {
    return how == Hold::PosixWrite || how == Hold::PosixRead || how == Hold::Ofd;
}

// Opens `path` and takes hold of it as `how` says; the descriptor, or -1.
int TakeHold(const std::string& path, Hold how) {
    const bool readOnly = how == Hold::PosixRead || how == Hold::Open;
    const int fd = ::open(path.c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct flock lock {};
    lock.l_whence = SEEK_SET;
    lock.l_type = how == Hold::PosixRead ? F_RDLCK : F_WRLCK;
    if (how == Hold::PosixWrite) {
        lock.l_start = 10;
        lock.l_len = 5;
    }
    bool held = true;
    switch (how) {
    case Hold::Flock:
        held = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        break;
    case Hold::FlockShared:
        held = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
        break;
    case Hold::PosixWrite:
    case Hold::PosixRead:
        held = ::fcntl(fd, F_SETLK, &lock) == 0;
        break;
    case Hold::Ofd:
        held = ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
        break;
    case Hold::Open:
        break;
    }
    if (!held) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits up to `seconds` for `fd` to become readable.
bool Readable(int fd, int seconds) {
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, seconds * 1000) == 1;
}

// Reaps `child`, killing it when it has not ended within `seconds`.
void Reap(pid_t child, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (::waitpid(child, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            return;
        }
        ::usleep(10000);
    }
}

// A child process that holds a file until the pipe it reads from closes,
// when the object goes.
class Holder {
public:
    ~Holder() {
        ::close(release_);
        // Never -1, which would wait for and kill any process of ours.
        if (child_ > 0) {
            Reap(child_, 30);
        }
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    bool Held() const { return held_; }

protected:
    Holder() = default;

    pid_t child_ = -1;
    int release_ = -1;
    bool held_ = false;
};

// Another process that holds a file as `how` says.
class ChildHolder : public Holder {
public:
    ChildHolder(const std::string& path, Hold how) {
        int ready[2];
        int release[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) {
            throw std::runtime_error("no pipe");
        }
        child_ = ::fork();
        if (child_ < 0) {
            throw std::runtime_error("no fork");
        }
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const char held = TakeHold(path, how) >= 0 ? 'y' : 'n';
            if (::write(ready[1], &held, 1) == 1) {
                // Until the test lets go (its end of the pipe closes), or a
                // minute at most.
                Readable(release[0], 60);
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char held = 'n';
        held_ = Readable(ready[0], 10) && ::read(ready[0], &held, 1) == 1 && held == 'y';
        ::close(ready[0]);
    }
};

class ExclusiveOpenTest : public ::testing::Test {
protected:
    // True when the native file system opens the savegame exclusively; the
    // open is then checked to write.
    bool OpensExclusively() {
        const std::unique_ptr<File> file = files_->OpenExclusive(path_);
        return file != nullptr && file->WriteAt("y", 1, 0) == 1;
    }

    // What the two looks of the exclusive open see, through a descriptor
    // of our own.
    struct Seen {
        bool Locked;
        bool Open;
    };
    Seen Look() const {
        const int fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        const Seen seen{RecordLockedElsewhere(fd), OpenInAnotherProcess(fd)};
        ::close(fd);
        return seen;
    }

    // While `holder` holds the file, the exclusive open is refused, and the
    // looks see it open and, as `locked` says, locked.
    void ExpectKeptOutBy(const Holder& holder, bool locked) {
        ASSERT_TRUE(holder.Held());
        EXPECT_FALSE(OpensExclusively());
        const Seen seen = Look();
        EXPECT_EQ(seen.Locked, locked);
        EXPECT_TRUE(seen.Open);
    }

    TempDir dir_;
    std::string path_ = dir_.WriteFile("savegame/game00.gam", std::string(64, 'x'));
    std::unique_ptr<FileSystem> files_ = CreateNativeFileSystem();
};

const Hold Holds[] = {Hold::Flock,     Hold::FlockShared, Hold::PosixWrite,
                      Hold::PosixRead, Hold::Ofd,         Hold::Open};

TEST_F(ExclusiveOpenTest, AFileNoOneElseHoldsOpens) {
    const Seen seen = Look();
    EXPECT_FALSE(seen.Locked);
    EXPECT_FALSE(seen.Open);
    EXPECT_TRUE(OpensExclusively());
    // Our own hold goes with the file.
    EXPECT_TRUE(OpensExclusively());
}

// Another process holding the file in any of these ways keeps it from
// being opened exclusively, until it lets go.
TEST_F(ExclusiveOpenTest, AnotherProcessHoldingTheFileKeepsItOut) {
    for (const Hold how : Holds) {
        SCOPED_TRACE(Name(how));
        {
            const ChildHolder child(path_, how);
            ASSERT_NO_FATAL_FAILURE(ExpectKeptOutBy(child, Locks(how)));
            EXPECT_EQ(files_->WhyNotExclusive(path_),
                      how == Hold::Open ? Refusal::OpenElsewhere : Refusal::Locked);
        }
        EXPECT_TRUE(OpensExclusively());
    }
}

// What the system tells of a name that cannot be opened exclusively, held
// by no one.
TEST_F(ExclusiveOpenTest, TheReasonOfARefusalIsTold) {
    const std::string readOnly = dir_.WriteFile("savegame/read-only.gam", "x");
    fs::permissions(PathFromUtf8(readOnly), fs::perms::owner_read, fs::perm_options::replace);
    fs::create_symlink("nowhere.gam", PathFromUtf8(dir_ / "savegame/dangling.gam"));
    const struct {
        std::string Path;
        Refusal Told;
    } cases[] = {
        {dir_ / "savegame/missing.gam", Refusal::Missing},
        {dir_ / "savegame/dangling.gam", Refusal::Missing},
        {dir_ / "savegame", Refusal::NotAFile},
        {"/dev/null", Refusal::NotAFile},
        // Root may write any file.
        {readOnly, ::geteuid() == 0 ? Refusal::Unknown : Refusal::ReadOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(files_->WhyNotExclusive(c.Path), c.Told);
    }
}

// The file open under another name is the same file.
TEST_F(ExclusiveOpenTest, AnOpenThroughAnotherNameIsSeen) {
    const std::string link = dir_ / "elsewhere.gam";
    fs::create_hard_link(path_, link);
    const ChildHolder child(link, Hold::Open);
    ASSERT_TRUE(child.Held());
    EXPECT_TRUE(Look().Open);
    EXPECT_FALSE(OpensExclusively());
}

// This process's own descriptors are no other program, but its locks on them
// still keep the file out; that is what FileHolder relies on. (A process
// cannot keep a POSIX lock of its own beside them: closing any descriptor of
// the file drops it.)
TEST_F(ExclusiveOpenTest, OurOwnOpenDoesNotCountButOurLocksDo) {
    for (const Hold how : {Hold::Flock, Hold::FlockShared, Hold::Ofd, Hold::Open}) {
        SCOPED_TRACE(Name(how));
        const int fd = TakeHold(path_, how);
        ASSERT_GE(fd, 0);
        const Seen seen = Look();
        EXPECT_EQ(seen.Locked, Locks(how));
        EXPECT_FALSE(seen.Open);
        EXPECT_EQ(OpensExclusively(), how == Hold::Open);
        ::close(fd);
        EXPECT_TRUE(OpensExclusively());
    }
}

// A program run under Wine, holding the savegame as the game might.
class WineHolder : public Holder {
public:
    // `mode`: "exclusive" or "lock" (see HoldFile_windows.cpp).
    WineHolder(const std::string& wine, const std::string& program, const std::string& folder,
               const std::string& mode, const std::string& path) {
        std::string windowsPath = "Z:" + path;
        for (char& c : windowsPath) {
            c = c == '/' ? '\\' : c;
        }
        std::vector<std::string> environment = {
            "WINEPREFIX=" + folder + "/wine-prefix",
            "HOME=" + folder + "/wine-home",
            "XDG_CONFIG_HOME=" + folder + "/wine-home/.config",
            "XDG_DATA_HOME=" + folder + "/wine-home/.local/share",
            "XDG_CACHE_HOME=" + folder + "/wine-home/.cache",
            "WINEDEBUG=-all",
            "WINEDLLOVERRIDES=mscoree,mshtml=",
        };
        if (const char* search = std::getenv("PATH")) {
            environment.push_back(std::string("PATH=") + search);
        }
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
            throw std::runtime_error("no pipe");
        }
        std::vector<std::string> args = {wine, program, mode, windowsPath};
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& variable : environment) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        child_ = ::fork();
        if (child_ < 0) {
            throw std::runtime_error("no fork");
        }
        if (child_ == 0) {
            ::dup2(input[0], STDIN_FILENO);
            ::dup2(output[1], STDOUT_FILENO);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        release_ = input[1];
        // A first start in the prefix may take a while.
        std::string said;
        char buffer[64];
        while (said.find('\n') == std::string::npos && Readable(output[0], 120)) {
            const ssize_t got = ::read(output[0], buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            said.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(output[0]);
        held_ = said == "held\n" || said == "held\r\n";
    }
};

class WineExclusiveOpenTest : public ExclusiveOpenTest {
protected:
    void SetUp() override {
#if defined(HARLEQUAY_TEST_WINE) && defined(HARLEQUAY_HOLD_FILE_EXE)
        if (!fs::is_directory(std::string(HARLEQUAY_TEST_WINE_FOLDER) + "/wine-prefix")) {
            GTEST_SKIP() << "the Wine prefix in " << HARLEQUAY_TEST_WINE_FOLDER
                         << " is made by ctest's fixture linux-wine: run this test through ctest";
        }
#else
        GTEST_SKIP() << "Wine (wine64 or wine) or x86_64-w64-mingw32-g++ was not found when the "
                        "build was configured: install them (scripts/install-deps.sh) and "
                        "configure again";
#endif
    }

    void ExpectHeldByWine(const std::string& mode, bool locked) {
#if defined(HARLEQUAY_TEST_WINE) && defined(HARLEQUAY_HOLD_FILE_EXE)
        {
            const WineHolder holder(HARLEQUAY_TEST_WINE, HARLEQUAY_HOLD_FILE_EXE,
                                    HARLEQUAY_TEST_WINE_FOLDER, mode, path_);
            ASSERT_NO_FATAL_FAILURE(ExpectKeptOutBy(holder, locked));
        }
        EXPECT_TRUE(OpensExclusively());
#else
        (void)mode;
        (void)locked;
#endif
    }
};

// CreateFileW with no sharing: Wine keeps the rule among its own programs,
// and the file stays open in them.
TEST_F(WineExclusiveOpenTest, AWindowsProgramsExclusiveOpenKeepsItOut) {
    ExpectHeldByWine("exclusive", false);
}

// LockFile: Wine holds a POSIX lock for it, besides having the file open.
TEST_F(WineExclusiveOpenTest, AWindowsProgramsLockKeepsItOut) {
    ExpectHeldByWine("lock", true);
}

} // namespace
} // namespace harlequay::test
