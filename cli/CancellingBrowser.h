// The folder browser of a program that has none to show.
#pragma once

#include "platform/Dialogs.h"

#include <string>

namespace harlequay::cli {

// Answers every request as if the user had cancelled it, and counts them.
class CancellingBrowser : public FolderBrowser {
public:
    bool SelectDirectory(const std::string&, std::string&) override {
        ++Calls;
        return false;
    }
    int Calls = 0;
};

} // namespace harlequay::cli
