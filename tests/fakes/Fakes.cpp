#include "Fakes.h"

#include "platform/Unicode.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>

namespace harlequay::test {

std::string ReadFileBytes(const std::string& path) {
    const std::unique_ptr<FileSystem> files = CreateNativeFileSystem();
    const std::unique_ptr<File> file = files->OpenRead(path);
    std::optional<FileContents> contents =
        file ? ReadWhole(*file, std::numeric_limits<std::uint64_t>::max()) : std::nullopt;
    if (!contents || !contents->Complete) {
        throw std::runtime_error("cannot read " + path);
    }
    return std::move(contents->Bytes);
}

std::string RegistryText(std::u16string_view units) {
    return ToUtf16Le(units) + std::string(2, '\0');
}

void FakeRegistry::SetString(const std::string& key, const std::string& name,
                             const std::string& text, std::uint32_t type) {
    SetValue(key, name, RegistryValue{type, RegistryText(Utf8ToUtf16(text))});
}

RegistryLookup FakeRegistry::ReadValue(const std::string& keyPath, const std::string& valueName) {
    RegistryLookup lookup;
    const auto key = keys_.find(keyPath);
    if (key == keys_.end()) {
        return lookup;
    }
    lookup.KeyOpened = true;
    const auto value = key->second.find(valueName);
    if (value != key->second.end()) {
        lookup.Value = value->second;
    }
    return lookup;
}

std::vector<std::string> FakeRegistry::Keys() const {
    std::vector<std::string> keys;
    for (const auto& key : keys_) {
        keys.push_back(key.first);
    }
    return keys;
}

std::vector<std::string> FakeMachineRegistry::Subkeys(const std::string& keyPath) {
    ++Reads;
    const std::string prefix = keyPath + "\\";
    std::vector<std::string> names;
    for (const std::string& key : values_.Keys()) {
        if (key.size() > prefix.size() && key.compare(0, prefix.size(), prefix) == 0) {
            names.push_back(
                key.substr(prefix.size(), key.find('\\', prefix.size()) - prefix.size()));
        }
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

} // namespace harlequay::test
