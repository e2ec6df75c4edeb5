// hold_file.exe exclusive|lock PATH: holds the file PATH as a Windows program
// does until its standard input ends. "exclusive" opens it sharing nothing;
// "lock" opens it shared with readers and writers and locks all of it with
// LockFile. Prints "held" once it holds the file; exits 1 when it cannot.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: hold_file exclusive|lock PATH\n", stderr);
        return 2;
    }
    const bool lock = std::wcscmp(argv[1], L"lock") == 0;
    const DWORD sharing = lock ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0;
    const HANDLE file = CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE, sharing, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open: error %lu\n", GetLastError());
        return 1;
    }
    if (lock && !LockFile(file, 0, 0, MAXDWORD, MAXDWORD)) {
        std::fprintf(stderr, "cannot lock: error %lu\n", GetLastError());
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    char line[16];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
    }
    CloseHandle(file);
    return 0;
}
