// The folders where the user's documents are kept, where programs of today
// put their savegames.
#pragma once

#include "FileSystem.h"

#include <memory>
#include <string>
#include <vector>

namespace harlequay {

// A documents folder, and where it came from, for display.
struct DocumentsFolder {
    std::string Path;
    std::string Origin;
};

class DocumentsFolders {
public:
    virtual ~DocumentsFolders() = default;
    // Every existing documents folder, in the order searched, each once.
    virtual std::vector<DocumentsFolder> Find() = 0;
};

// On Windows the Documents known folder, wherever the user moved it. On
// Linux the Documents folder of each user of each Wine prefix found, then the
// host's own; the environment is read on each call.
std::unique_ptr<DocumentsFolders> CreateNativeDocumentsFolders(FileSystem& files);

} // namespace harlequay
