// Shows the Win32 main window with a small catalogue and a savegame picked
// by its first letter and counted, writes the window's place on the screen
// ("LEFT TOP WIDTH HEIGHT") to standard output, and keeps it up until the
// file named on the command line exists, for a minute at most. For
// scripts/screenshot-windows.sh, which takes the picture; not a test.
#include "Input.h"
#include "Pump.h"
#include "UiFixtures.h"
#include "platform/Wide_windows.h"
#include "ui/win32/Win32Services.h"

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    using namespace harlequay;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s STOP-FILE\n", argv[0]);
        return 2;
    }
    const UiThread uiThread;

    test::ScreenshotGame game;
    test::ScriptedOpenDialog openDialog;
    test::RecordingErrors errors;
    TMainForm form(game.fake.Get(), openDialog, errors);
    test::ShowInFront(form, std::chrono::seconds(5));

    // Typing the first letter picks the entry, as a player would.
    test::TypeKeys("i");
    if (!test::PumpUntil(
            form,
            [&form] {
                return GetWindowTextLengthW(
                           form.Component(harlequay::form::ComponentId::BadTilesCount)) > 0;
            },
            std::chrono::seconds(10))) {
        std::fprintf(stderr, "%s: the savegame was not counted\n", argv[0]);
        return 1;
    }
    // Painted before the picture is taken.
    test::PumpUntil(
        form, [] { return false; }, std::chrono::milliseconds(500));
    RECT box{};
    GetWindowRect(form.Handle(), &box);
    std::printf("%ld %ld %ld %ld\n", box.left, box.top, box.right - box.left, box.bottom - box.top);
    std::fflush(stdout);

    const std::wstring stop = Wide(argv[1]);
    test::PumpUntil(
        form, [&stop] { return GetFileAttributesW(stop.c_str()) != INVALID_FILE_ATTRIBUTES; },
        std::chrono::minutes(1));
    return 0;
}
