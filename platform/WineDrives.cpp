#include "WineDrives.h"

#include <string_view>
#include <vector>

namespace harlequay {
namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

} // namespace

WineDrives::WineDrives(std::string prefix, FileSystem& files)
    : prefix_(std::move(prefix)), files_(files) {}

// The link is followed so that paths read as the user knows them
// (".../drive_c/...", or "/home/..." for z:); when it cannot be followed the
// path through the link is kept and simply will not exist.
std::string WineDrives::DriveRoot(char letter) {
    const char lower =
        static_cast<char>(letter >= 'A' && letter <= 'Z' ? letter - 'A' + 'a' : letter);
    return files_.CanonicalPath(
        files_.Join(files_.Join(prefix_, "dosdevices"), std::string{lower, ':'}));
}

std::string WineDrives::NativePath(const std::string& windowsPath) {
    const std::string_view path(windowsPath);
    const bool hasDrive =
        path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (!hasDrive && (path.empty() || !IsSeparator(path[0]))) {
        // Relative, or holding an unexpanded reference such as
        // "%ProgramFiles%": nothing to map it through.
        std::string relative(path);
        for (char& c : relative) {
            if (c == '\\') {
                c = '/';
            }
        }
        return relative;
    }

    // Windows resolves "." and ".." by name, before the file system sees
    // the path, and never above the drive's root.
    const std::string_view rest = hasDrive ? path.substr(2) : path;
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < rest.size()) {
        std::size_t next = i;
        while (next < rest.size() && !IsSeparator(rest[next])) {
            ++next;
        }
        const std::string_view part = rest.substr(i, next - i);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = next + 1;
    }

    std::string folder = hasDrive ? DriveRoot(path[0]) : std::string("/");
    for (const std::string_view part : parts) {
        folder = files_.Join(folder, std::string(part));
    }
    if (!rest.empty() && IsSeparator(rest.back()) && (folder.empty() || folder.back() != '/')) {
        folder.push_back('/');
    }
    return folder;
}

} // namespace harlequay
