// The real Win32 dialogs and message boxes, each shown once, read and
// answered by a helper thread as a user would answer them.
#include "ui/win32/Win32Services.h"
#include "DialogAnswerer.h"
#include "TestSupport.h"
#include "platform/Wide_windows.h"

#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace harlequay::test {
namespace {

// The middle of the monitor that shows a point.
POINT ScreenCentre(POINT at) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromPoint(at, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = monitor.rcWork;
    return {(area.left + area.right) / 2, (area.top + area.bottom) / 2};
}

MessageBoxSeen Answered(const std::function<void()>& show) {
    MessageBoxSeen box;
    {
        const DialogAnswerer answerer([&box](HWND dialog) {
            box = ReadMessageBox(dialog);
            PressButton(dialog, IDOK);
        });
        show();
        EXPECT_TRUE(answerer.Answered());
    }
    return box;
}

TEST(Win32MessagesTest, ShowsTheTextWithoutIconCaptionedHarlequayOnTheScreensCentre) {
    const std::string text = "Cannot open savegame: C:\\K\xC3\xB6nigs & <b>.gam";
    const MessageBoxSeen box = Answered([&text] { Win32Messages().ShowMessage(text); });
    EXPECT_EQ(Narrow(box.Caption), "Harlequay");
    EXPECT_EQ(Narrow(box.Text), text);
    EXPECT_FALSE(box.Icon);
    EXPECT_EQ(box.Buttons, std::vector<std::wstring>{L"OK"});
    const POINT centre = ScreenCentre(box.Centre);
    EXPECT_LE(std::abs(box.Centre.x - centre.x), 1);
    EXPECT_LE(std::abs(box.Centre.y - centre.y), 1);
}

TEST(Win32ErrorDisplayTest, ShowsTheMessageWithTheErrorIconAndTheFullStopRule) {
    const struct {
        std::string Message;
        std::string Shown;
    } cases[] = {
        {"Cannot open file C:\\a\\GAME.DAT", "Cannot open file C:\\a\\GAME.DAT."},
        {"Out of memory.", "Out of memory."},
        // "!" has a code below that of ".".
        {"Failed!", "Failed!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        const MessageBoxSeen box =
            Answered([&c] { Win32ErrorDisplay().ShowException(PlatformError(c.Message)); });
        EXPECT_EQ(Narrow(box.Caption), "Harlequay");
        EXPECT_EQ(Narrow(box.Text), c.Shown);
        EXPECT_TRUE(box.Icon);
        EXPECT_EQ(box.Buttons, std::vector<std::wstring>{L"OK"});
    }
}

// The text of the folder that the browser's tree has selected.
std::wstring SelectedFolder(HWND browser) {
    const HWND tree = FindWindowExW(browser, nullptr, WC_TREEVIEWW, nullptr);
    wchar_t name[MAX_PATH] = {};
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    item.hItem = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
    item.pszText = name;
    item.cchTextMax = MAX_PATH;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    return name;
}

// Waits until the browser's tree, which it fills and expands one level at a
// time, has selected `name`, and gives the selection last seen; a cold Wine
// takes seconds for it.
std::wstring WaitForSelection(HWND browser, const std::wstring& name) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    std::wstring selected = SelectedFolder(browser);
    while (selected != name && std::chrono::steady_clock::now() < deadline) {
        Sleep(50);
        selected = SelectedFolder(browser);
    }
    return selected;
}

// Wine's tree now and then stops short of a preselected folder and stays
// there (at "root", the profile folder, about one opening in ten, whatever
// the order of the tests), so a test opens the browser up to this often
// before it holds a preselection that never came against the program.
constexpr int BrowserOpenings = 3;

struct Win32FolderBrowserTest : ::testing::Test {
    TempDir dir;
    const std::string folder = dir.MakeDir("Games/anno1602");
    const std::string title = "Please select your 1602 installation directory:";

    // What the helper saw while the browser was open.
    bool titleShown = false;
    std::wstring selected;
    bool otherWindowEnabled = true;
    UINT errorMode = 0;
};

TEST_F(Win32FolderBrowserTest, ShowsTheTitlePreselectsTheFolderAndCancels) {
    // Another window of the program, which the browser must disable.
    const HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPED | WS_VISIBLE, 0, 0,
                                       100, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    const UINT before = GetErrorMode();
    std::string directory = folder;
    bool chosen = true;
    for (int opening = 0; opening < BrowserOpenings && selected != L"anno1602"; ++opening) {
        const DialogAnswerer answerer([&](HWND browser) {
            selected = WaitForSelection(browser, L"anno1602");
            for (const HWND control : Descendants(browser)) {
                titleShown = titleShown || TextOf(control) == Wide(title);
            }
            otherWindowEnabled = IsWindowEnabled(other) != FALSE;
            errorMode = GetErrorMode();
            PressButton(browser, IDCANCEL);
        });
        chosen = Win32FolderBrowser().SelectDirectory(title, directory);
        EXPECT_TRUE(answerer.Answered());
    }
    EXPECT_FALSE(chosen);
    EXPECT_EQ(directory, folder);
    EXPECT_TRUE(titleShown);
    EXPECT_EQ(selected, L"anno1602");
    EXPECT_FALSE(otherWindowEnabled);
    EXPECT_NE(errorMode & SEM_FAILCRITICALERRORS, 0u);
    // All as it was once the browser is gone.
    EXPECT_TRUE(IsWindowEnabled(other));
    EXPECT_EQ(GetErrorMode(), before);
    DestroyWindow(other);
}

TEST_F(Win32FolderBrowserTest, GivesTheConfirmedFoldersPath) {
    std::string directory = folder;
    bool chosen = false;
    // Confirmed only once the preselection has come; cancelled otherwise.
    for (int opening = 0; opening < BrowserOpenings && selected != L"anno1602"; ++opening) {
        const DialogAnswerer answerer([this](HWND browser) {
            selected = WaitForSelection(browser, L"anno1602");
            PressButton(browser, selected == L"anno1602" ? IDOK : IDCANCEL);
        });
        chosen = Win32FolderBrowser().SelectDirectory(title, directory);
        EXPECT_TRUE(answerer.Answered());
    }
    ASSERT_EQ(selected, L"anno1602");
    EXPECT_TRUE(chosen);
    EXPECT_EQ(directory, folder);
}

// The file-open dialog's name box, file types and options, as read by the
// helper.
struct OpenDialogSeen {
    std::wstring Title;
    std::wstring Offered; // the path the name box stands for
    std::vector<std::wstring> Types;
    bool ReadOnlyBoxShown = true;
    bool Resizable = false;
};

OpenDialogSeen ReadOpenDialog(HWND dialog) {
    OpenDialogSeen seen;
    seen.Title = TextOf(dialog);
    wchar_t path[MAX_PATH * 4] = {};
    if (SendMessageW(dialog, CDM_GETFILEPATH, std::size(path), reinterpret_cast<LPARAM>(path)) >
        0) {
        seen.Offered = path;
    }
    const HWND types = GetDlgItem(dialog, cmb1);
    for (LRESULT k = 0; k < SendMessageW(types, CB_GETCOUNT, 0, 0); ++k) {
        wchar_t type[256] = {};
        SendMessageW(types, CB_GETLBTEXT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(type));
        seen.Types.emplace_back(type);
    }
    const HWND readOnly = GetDlgItem(dialog, chx1);
    seen.ReadOnlyBoxShown = readOnly != nullptr && IsWindowVisible(readOnly);
    seen.Resizable = (GetWindowLongPtrW(dialog, GWL_STYLE) & WS_THICKFRAME) != 0;
    return seen;
}

TEST(Win32FileOpenDialogTest, GivesATypedNameAsTypedAndOffersItNextTime) {
    TempDir dir;
    dir.MakeDir("savegame");
    // No such file, and no extension: none is added.
    const std::string typed = dir / "savegame/no such file";
    Win32FileOpenDialog openDialog;

    OpenDialogSeen first;
    std::optional<std::string> chosen;
    {
        const DialogAnswerer answerer([&](HWND dialog) {
            first = ReadOpenDialog(dialog);
            SendMessageW(dialog, CDM_SETCONTROLTEXT, cmb13,
                         reinterpret_cast<LPARAM>(Wide(typed).c_str()));
            PressButton(dialog, IDOK);
        });
        chosen = openDialog.Execute("1602 Savegames (*.gam)|*.gam");
        EXPECT_TRUE(answerer.Answered());
    }
    EXPECT_EQ(chosen, typed);
    EXPECT_EQ(first.Title, L"Open");
    EXPECT_EQ(first.Types, std::vector<std::wstring>{L"1602 Savegames (*.gam)"});
    EXPECT_FALSE(first.ReadOnlyBoxShown);
    EXPECT_TRUE(first.Resizable);

    OpenDialogSeen next;
    {
        const DialogAnswerer answerer([&](HWND dialog) {
            next = ReadOpenDialog(dialog);
            PressButton(dialog, IDCANCEL);
        });
        chosen = openDialog.Execute("1602 Savegames (*.gam)|*.gam");
        EXPECT_TRUE(answerer.Answered());
    }
    EXPECT_EQ(chosen, std::nullopt);
    EXPECT_EQ(Narrow(next.Offered), typed);
}

// A literal with the NULs inside it, without the one that ends it.
template <std::size_t N> std::wstring WithNuls(const wchar_t (&text)[N]) {
    return std::wstring(text, N - 1);
}

TEST(Win32FileDialogFilterTest, EndsEachPartWithANulAndTheWholeWithAnother) {
    EXPECT_EQ(FileDialogFilter("1602 Savegames (*.gam)|*.gam"),
              WithNuls(L"1602 Savegames (*.gam)\0*.gam\0\0"));
    EXPECT_EQ(FileDialogFilter("A|*.a|All|*.*"), WithNuls(L"A\0*.a\0All\0*.*\0\0"));
}

} // namespace
} // namespace harlequay::test
