#include "ChildProcess.h"

#include "platform/Wide_windows.h"

#include <windows.h>

#include <cwctype>
#include <map>
#include <stdexcept>
#include <thread>

namespace harlequay::test {
namespace {

// One argument as the C runtime's parser reads it back (CommandLineToArgvW's
// rules): quoted when it holds blanks or quotes, with the backslashes before
// a quote doubled.
std::wstring Quote(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        return arg;
    }
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

// This process's environment with `overrides` set on top, as the block that
// CreateProcessW takes. Names compare ignoring case, as Windows compares them.
std::wstring EnvironmentBlock(const std::vector<std::string>& overrides) {
    std::map<std::wstring, std::wstring> variables;
    auto add = [&variables](const std::wstring& entry) {
        // Entries such as "=C:=C:\" name a drive's folder; their name starts
        // after the first character.
        const std::size_t equals = entry.find(L'=', 1);
        if (equals == std::wstring::npos) {
            return;
        }
        std::wstring key = entry.substr(0, equals);
        for (wchar_t& c : key) {
            c = static_cast<wchar_t>(std::towupper(c));
        }
        variables[key] = entry;
    };
    if (wchar_t* current = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = current; *entry != L'\0'; entry += wcslen(entry) + 1) {
            add(entry);
        }
        FreeEnvironmentStringsW(current);
    }
    for (const std::string& entry : overrides) {
        add(Wide(entry));
    }
    std::wstring block;
    for (const auto& [key, entry] : variables) {
        block += entry;
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

void Close(HANDLE& handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    handle = nullptr;
}

// A pipe whose write end the child inherits.
void MakePipe(HANDLE& read, HANDLE& write) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!CreatePipe(&read, &write, &inherit, 0) ||
        !SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0)) {
        throw std::runtime_error("CreatePipe failed");
    }
}

void ReadAll(HANDLE pipe, std::string& sink) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        sink.append(buffer, got);
    }
}

} // namespace

struct Child::Process {
    HANDLE Handle = nullptr;
    HANDLE Out = nullptr;
    HANDLE Err = nullptr;
};

Child::Child(const std::string& program, const std::vector<std::string>& args,
             const std::vector<std::string>& environment, const std::string& workingFolder)
    : process_(std::make_unique<Process>()) {
    HANDLE outWrite = nullptr;
    HANDLE errWrite = nullptr;
    MakePipe(process_->Out, outWrite);
    MakePipe(process_->Err, errWrite);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);

    std::wstring commandLine = Quote(Wide(program));
    for (const std::string& arg : args) {
        commandLine += L" " + Quote(Wide(arg));
    }
    std::wstring block = EnvironmentBlock(environment);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION info{};
    const std::wstring folder = Wide(workingFolder);
    const BOOL created = CreateProcessW(Wide(program).c_str(), commandLine.data(), nullptr, nullptr,
                                        TRUE, CREATE_UNICODE_ENVIRONMENT, block.data(),
                                        folder.empty() ? nullptr : folder.c_str(), &startup, &info);
    const DWORD error = GetLastError();
    // The child holds its own copies; ours would keep the pipes from ending.
    Close(outWrite);
    Close(errWrite);
    Close(input);
    if (!created) {
        Close(process_->Out);
        Close(process_->Err);
        throw std::runtime_error("cannot start " + program + ": error " + std::to_string(error));
    }
    CloseHandle(info.hThread);
    process_->Handle = info.hProcess;
}

Child::~Child() {
    if (process_->Handle != nullptr) {
        Kill(0);
        Wait();
    }
}

void Child::Kill(int) {
    if (process_->Handle != nullptr) {
        TerminateProcess(process_->Handle, 1);
    }
}

unsigned long Child::Id() const {
    return GetProcessId(process_->Handle);
}

bool Child::Ended() const {
    return process_->Handle == nullptr || WaitForSingleObject(process_->Handle, 0) == WAIT_OBJECT_0;
}

ChildResult Child::Wait() {
    ChildResult result;
    // Each pipe has a reader of its own, so that a child that fills one
    // while we wait on the other never stalls.
    std::thread errReader(ReadAll, process_->Err, std::ref(result.Err));
    ReadAll(process_->Out, result.Out);
    errReader.join();
    Close(process_->Out);
    Close(process_->Err);

    WaitForSingleObject(process_->Handle, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process_->Handle, &code)) {
        result.Exited = true;
        result.ExitCode = static_cast<int>(code);
    }
    Close(process_->Handle);
    return result;
}

} // namespace harlequay::test
