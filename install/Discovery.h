// What discovery finds of the game: the classic installations and the
// History Edition's user folders, each with where it came from.
#pragma once

#include "platform/FileSystem.h"

#include <string>
#include <vector>

namespace harlequay {

enum class GameKind {
    // An installation: its savegame folder, or its anno1602's, and GAME.DAT.
    Classic,
    // A History Edition user folder, the one that holds Savegame.
    HistoryEdition,
};

struct GameCandidate {
    GameKind Kind = GameKind::Classic;
    std::string Folder;
    // Where it was found, for display: a registry value, a documents folder.
    std::string Origin;
    // Named by the game's own registry entry, whose lookup its catalogue's
    // picks go through; any other is read where it was found.
    bool GameEntry = false;
};

// One History Edition savegame: the name to show (UTF-8) and its file.
struct HistorySavegame {
    std::string Name;
    std::string Path;
};

// What a window or the command line adds to a History Edition entry shown
// beside the classic catalogue, to tell the two apart.
inline constexpr char HistoryEditionSuffix[] = " (History Edition)";

// The History Edition folders directly inside `documents` that hold
// Savegame: "Anno 1602 History Edition" or "Anno1602 History Edition", in
// any letter case, by name in byte order.
std::vector<std::string> HistoryEditionFolders(FileSystem& files, const std::string& documents);

// True when `folder` is itself named as a History Edition folder is and
// holds Savegame. A classic installation's "savegame" differs only in case,
// which Linux's lookup ignores, so the name tells the two apart.
bool IsHistoryEditionFolder(FileSystem& files, const std::string& folder);

// The folder that holds the savegames of what discovery found, as the file
// system names it: an installation's "savegame", a History Edition's
// "Savegame". Empty when it is gone.
std::string SavegameFolderOf(FileSystem& files, const GameCandidate& found);

// The savegames in `folder`'s Savegame: every regular file ending in ".gam"
// (any case), named by its file name without the extension, lastgame.gam as
// "Last game". That one comes first, as it heads the classic catalogue; the
// others follow newest first, since a player mostly wants to look at the save
// just made, and the names, which the player typed, hold no order of their
// own. Files of equal or unknown time go by name, those of unknown time last.
std::vector<HistorySavegame> HistoryEditionSavegames(FileSystem& files, const std::string& folder);

} // namespace harlequay
