// The platform's services that the window or the command line hands the
// Analyser.
#pragma once

#include "platform/Dialogs.h"
#include "platform/Documents.h"
#include "platform/FileSystem.h"
#include "platform/MachineRegistry.h"
#include "platform/Registry.h"

namespace harlequay {

// Everything the savegame code asks of the outside world.
struct Services {
    Messages& messages;
    FolderBrowser& browser;
    Registry& registry;
    FileSystem& files;
    DocumentsFolders& documents;
    // Read only when the game's own entry leads to no installation.
    MachineRegistry& machine;
};

} // namespace harlequay
