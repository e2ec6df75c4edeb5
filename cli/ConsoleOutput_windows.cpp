#include "ConsoleOutput_windows.h"

#include "platform/Wide_windows.h"

#include <cstring>
#include <string_view>

namespace harlequay::cli {
namespace {

// The number of bytes at the end of `bytes` that begin a UTF-8 character
// whose remaining bytes have not arrived yet.
std::size_t IncompleteTail(const char* bytes, std::size_t count) {
    for (std::size_t back = 1; back <= 3 && back <= count; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[count - back]);
        if ((byte & 0xC0) == 0x80) {
            continue; // a continuation byte: look further back for its lead
        }
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

} // namespace

ConsoleOutput::ConsoleOutput(HANDLE handle) : handle_(handle) {
    DWORD mode = 0;
    console_ = GetConsoleMode(handle, &mode) != 0;
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

ConsoleOutput::~ConsoleOutput() {
    Drain(true);
}

ConsoleOutput::int_type ConsoleOutput::overflow(int_type ch) {
    if (!Drain(false)) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
    }
    return traits_type::not_eof(ch);
}

int ConsoleOutput::sync() {
    return Drain(false) ? 0 : -1;
}

bool ConsoleOutput::Drain(bool all) {
    const auto count = static_cast<std::size_t>(pptr() - pbase());
    const std::size_t kept = (console_ && !all) ? IncompleteTail(pbase(), count) : 0;
    const std::size_t ready = count - kept;
    const bool written = console_ ? WriteConsoleText(pbase(), ready) : WriteBytes(pbase(), ready);
    // The bytes of a character cut short move to the front for the next time.
    std::memmove(buffer_.data(), pbase() + ready, kept);
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    pbump(static_cast<int>(kept));
    return written;
}

bool ConsoleOutput::WriteConsoleText(const char* bytes, std::size_t count) {
    // A buffer's worth of UTF-8 is never more UTF-16 units than bytes, well
    // within what one call takes.
    const std::wstring text = Wide(std::string_view(bytes, count));
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        if (!WriteConsoleW(handle_, text.data() + done, static_cast<DWORD>(text.size() - done),
                           &written, nullptr) ||
            written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

bool ConsoleOutput::WriteBytes(const char* bytes, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        DWORD written = 0;
        if (!WriteFile(handle_, bytes + done, static_cast<DWORD>(count - done), &written,
                       nullptr) ||
            written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

} // namespace harlequay::cli
