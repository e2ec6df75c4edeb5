// The Documents known folder: wherever the user or a sync client such as
// OneDrive moved it, the shell knows.
#include "Documents.h"
#include "Wide_windows.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace harlequay {
namespace {

class KnownDocumentsFolder : public DocumentsFolders {
public:
    explicit KnownDocumentsFolder(FileSystem& files) : files_(files) {}
    std::vector<DocumentsFolder> Find() override {
        PWSTR path = nullptr;
        const HRESULT result = SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path);
        std::string folder = SUCCEEDED(result) && path != nullptr ? Narrow(path) : std::string();
        // Freed even when the call failed, as the shell asks.
        CoTaskMemFree(path);
        if (folder.empty() || !files_.DirectoryExists(folder)) {
            return {};
        }
        return {{std::move(folder), "Documents"}};
    }

private:
    FileSystem& files_;
};

} // namespace

std::unique_ptr<DocumentsFolders> CreateNativeDocumentsFolders(FileSystem& files) {
    return std::make_unique<KnownDocumentsFolder>(files);
}

} // namespace harlequay
