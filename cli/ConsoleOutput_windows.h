// Standard output and error on Windows. The program's text is UTF-8: to a
// console it goes as UTF-16 through WriteConsoleW, so that every name reads
// right whatever code page the console uses; to a file or a pipe it goes as
// the UTF-8 bytes themselves.
#pragma once

#include <windows.h>

#include <array>
#include <streambuf>

namespace harlequay::cli {

class ConsoleOutput : public std::streambuf {
public:
    explicit ConsoleOutput(HANDLE handle);
    ~ConsoleOutput() override;
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;

    // True when the handle is a console rather than a file or a pipe.
    bool IsConsole() const { return console_; }

protected:
    int_type overflow(int_type ch) override;
    int sync() override;

private:
    // Writes what is buffered. A character whose UTF-8 bytes are not all
    // there yet waits for the rest, unless `all` is set.
    bool Drain(bool all);
    bool WriteConsoleText(const char* bytes, std::size_t count);
    bool WriteBytes(const char* bytes, std::size_t count);

    HANDLE handle_;
    bool console_;
    std::array<char, 4096> buffer_{};
};

} // namespace harlequay::cli
