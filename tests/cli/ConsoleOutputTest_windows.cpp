// Standard output on Windows, written to a real console: a pseudo console
// whose screen comes back to the test as UTF-8 text.
#define NTDDI_VERSION 0x0A000006 // CreatePseudoConsole, Windows 10 1809

#include "TestSupport.h"
#include "cli/ConsoleOutput_windows.h"
#include "platform/Wide_windows.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <ostream>
#include <thread>

namespace harlequay::test {
namespace {

// UTF-8 with letters of three code pages and of none.
constexpr const char* Names =
    "Im Auftrag des K\xC3\xB6nigs \xE2\x82\xAC \xC5\x81\xC3\xB3\x64\xC5\xBA "
    "\xE6\x97\xA5\xE6\x9C\xAC";

// The text of a console's output stream without its control sequences. The
// console moves the cursor over a blank rather than writing it: a move
// forward stands for as many blanks.
std::string PlainText(const std::string& stream) {
    std::string text;
    for (std::size_t k = 0; k < stream.size(); ++k) {
        if (stream[k] != '\x1B') {
            text.push_back(stream[k]);
        } else if (k + 1 < stream.size() && stream[k + 1] == '[') {
            // ESC [ parameters final byte
            std::size_t count = 0;
            for (k += 2; k < stream.size() && (stream[k] < '@' || stream[k] > '~'); ++k) {
                if (stream[k] >= '0' && stream[k] <= '9') {
                    count = count * 10 + static_cast<std::size_t>(stream[k] - '0');
                }
            }
            if (k < stream.size() && stream[k] == 'C') {
                text.append(std::max<std::size_t>(count, 1), ' ');
            }
        } else if (k + 1 < stream.size() && stream[k + 1] == ']') {
            // ESC ] text BEL
            while (k < stream.size() && stream[k] != '\a') {
                ++k;
            }
        } else {
            ++k; // ESC and one character
        }
    }
    return text;
}

// A pseudo console that this process joins. A console needs a process that
// belongs to it before another can attach, so cmd.exe waits in it on
// "pause". Under Wine a child keeps standard handles of its own beside its
// console: cmd.exe reads the key from a pipe that nobody writes to, and
// writes its prompt to NUL.
class PseudoConsole {
public:
    PseudoConsole() {
        HANDLE inputRead = nullptr;
        HANDLE outputWrite = nullptr;
        if (!CreatePipe(&inputRead, &input_, nullptr, 0) ||
            !CreatePipe(&output_, &outputWrite, nullptr, 0) ||
            FAILED(CreatePseudoConsole(COORD{200, 25}, inputRead, outputWrite, 0, &console_))) {
            Problem = "no pseudo console";
            return;
        }
        CloseHandle(inputRead);
        CloseHandle(outputWrite);
        reader_ = std::thread([this] {
            char buffer[4096];
            DWORD got = 0;
            while (ReadFile(output_, buffer, sizeof buffer, &got, nullptr) && got > 0) {
                screen_.append(buffer, got);
            }
        });
        StartHolder();
        FreeConsole();
        for (int attempt = 0; Problem.empty() && !AttachConsole(holder_.dwProcessId); ++attempt) {
            if (attempt == 100) {
                Problem = "cannot attach to the pseudo console";
            }
            Sleep(50);
        }
    }

    ~PseudoConsole() {
        Finish();
        CloseHandle(input_);
        CloseHandle(output_);
    }
    PseudoConsole(const PseudoConsole&) = delete;
    PseudoConsole& operator=(const PseudoConsole&) = delete;

    // Leaves the console and closes it: then all it showed has arrived.
    std::string Close() {
        Finish();
        return PlainText(screen_);
    }

    std::string Problem; // empty once this process is attached

private:
    void StartHolder() {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE keyRead = nullptr;
        if (!CreatePipe(&keyRead, &keys_, &inherit, 0)) {
            Problem = "no pipe";
            return;
        }
        SetHandleInformation(keys_, HANDLE_FLAG_INHERIT, 0);
        const HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       &inherit, OPEN_EXISTING, 0, nullptr);
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        attributes_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes_.data());
        InitializeProcThreadAttributeList(list, 1, 0, &size);
        UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console_,
                                  sizeof console_, nullptr, nullptr);
        STARTUPINFOEXW startup{};
        startup.StartupInfo.cb = sizeof startup;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = keyRead;
        startup.StartupInfo.hStdOutput = nul;
        startup.StartupInfo.hStdError = nul;
        startup.lpAttributeList = list;
        wchar_t system[MAX_PATH];
        GetSystemDirectoryW(system, MAX_PATH);
        std::wstring command = L"\"" + std::wstring(system) + L"\\cmd.exe\" /c pause";
        if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                            EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                            &holder_)) {
            Problem = "cmd.exe does not start";
        }
        CloseHandle(keyRead);
        CloseHandle(nul);
    }

    void Finish() {
        if (finished_) {
            return;
        }
        finished_ = true;
        FreeConsole();
        if (holder_.hProcess != nullptr) {
            TerminateProcess(holder_.hProcess, 0);
            WaitForSingleObject(holder_.hProcess, INFINITE);
            CloseHandle(holder_.hProcess);
            CloseHandle(holder_.hThread);
        }
        if (keys_ != nullptr) {
            CloseHandle(keys_);
        }
        if (console_ != nullptr) {
            ClosePseudoConsole(console_);
        }
        if (reader_.joinable()) {
            reader_.join();
        }
    }

    HPCON console_ = nullptr;
    HANDLE input_ = nullptr;
    HANDLE output_ = nullptr;
    HANDLE keys_ = nullptr; // the write end of cmd.exe's input
    std::thread reader_;
    std::string screen_;
    std::vector<char> attributes_;
    PROCESS_INFORMATION holder_{};
    bool finished_ = false;
};

TEST(ConsoleOutputTest, AConsoleShowsEveryLetterWhateverItsCodePage) {
    PseudoConsole console;
    ASSERT_EQ(console.Problem, "");
    const HANDLE screen =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(screen, INVALID_HANDLE_VALUE);
    {
        cli::ConsoleOutput output(screen);
        EXPECT_TRUE(output.IsConsole());
        std::ostream out(&output);
        // Byte by byte, flushed each time: a letter's bytes arrive apart.
        for (const char* byte = Names; *byte != '\0'; ++byte) {
            out << *byte << std::flush;
        }
        out << "\r\n" << std::flush;
        EXPECT_TRUE(out.good());
    }
    CloseHandle(screen);
    const std::string text = console.Close();
    EXPECT_NE(text.find(Names), std::string::npos) << text;
}

TEST(ConsoleOutputTest, AFileOrPipeGetsTheBytesUnchanged) {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
    // Stray bytes too: they are the program's, not the console's business.
    const std::string bytes = std::string(Names) + " \xF6\xE2\x82\n";
    {
        cli::ConsoleOutput output(write);
        EXPECT_FALSE(output.IsConsole());
        std::ostream out(&output);
        out << bytes << std::flush;
        EXPECT_TRUE(out.good());
    }
    CloseHandle(write);
    std::string got;
    char buffer[256];
    DWORD count = 0;
    while (ReadFile(read, buffer, sizeof buffer, &count, nullptr) && count > 0) {
        got.append(buffer, count);
    }
    CloseHandle(read);
    EXPECT_EQ(got, bytes);
}

TEST(ConsoleOutputTest, AFailedWriteFailsTheStream) {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
    CloseHandle(read); // nobody reads: the pipe is broken
    cli::ConsoleOutput output(write);
    std::ostream out(&output);
    out << "lost" << std::flush;
    EXPECT_FALSE(out.good());
    CloseHandle(write);
}

} // namespace
} // namespace harlequay::test
