// HKEY_LOCAL_MACHINE on Windows, where the game's launchers record it.
#include "MachineRegistry.h"
#include "Registry_windows.h"

#include "Wide_windows.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

namespace harlequay {
namespace {

// The 32-bit view whatever this program's own width, where the launchers of
// a 32-bit game write.
class WindowsMachineRegistry : public MachineRegistry {
public:
    RegistryLookup ReadValue(const std::string& keyPath, const std::string& valueName) override {
        try {
            return ReadValueBelow(HKEY_LOCAL_MACHINE, keyPath, valueName, KEY_WOW64_32KEY);
        } catch (const PlatformError&) {
            // Changed while it was read: another program's record, not ours
            // to report.
            return {true, std::nullopt};
        }
    }

    std::vector<std::string> Subkeys(const std::string& keyPath) override {
        std::vector<std::string> names;
        const OpenedKey opened = OpenKeyForReading(HKEY_LOCAL_MACHINE, keyPath, KEY_WOW64_32KEY);
        if (!opened.Key || (opened.Access & KEY_ENUMERATE_SUB_KEYS) == 0) {
            return names;
        }
        // A key's name holds at most 255 characters.
        wchar_t name[256];
        for (DWORD index = 0;; ++index) {
            DWORD length = static_cast<DWORD>(std::size(name));
            const LSTATUS status = RegEnumKeyExW(opened.Key.get(), index, name, &length, nullptr,
                                                 nullptr, nullptr, nullptr);
            // The end, or a key deleted meanwhile: what was listed is all.
            if (status != ERROR_SUCCESS) {
                break;
            }
            names.push_back(Narrow(std::wstring_view(name, length)));
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

} // namespace

std::unique_ptr<MachineRegistry> CreateNativeMachineRegistry() {
    return std::make_unique<WindowsMachineRegistry>();
}

} // namespace harlequay
