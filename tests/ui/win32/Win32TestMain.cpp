// The window's tests run on the test's own thread as the program's UI
// thread: with COM for the shell's dialogs and the standard controls
// registered, as the program starts them.
#include "ui/win32/Win32Services.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    const harlequay::UiThread uiThread;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
