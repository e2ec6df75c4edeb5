#include "TestSupport.h"
#include "install/GameRegistry.h"
#include "platform/Wide_windows.h"

#include <windows.h>

#include <stdexcept>

namespace harlequay::test {

FileHolder::FileHolder(const std::string& path) {
    const HANDLE handle =
        CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw std::runtime_error("cannot hold " + path);
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
}

FileHolder::~FileHolder() {
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

FreshGameKey::FreshGameKey() {
    RegDeleteTreeA(HKEY_CURRENT_USER, GameKey);
}

FreshGameKey::~FreshGameKey() {
    RegDeleteTreeA(HKEY_CURRENT_USER, GameKey);
}

} // namespace harlequay::test
