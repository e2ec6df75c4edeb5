// harlequay.exe as a player starts it: with the game registered in the Wine
// prefix as its installer registers it, watched and driven from this
// process as the player would, through its windows and the keyboard. And
// what Windows reads from the file itself: its name, manifest and icon.
#include "ChildProcess.h"
#include "DialogAnswerer.h"
#include "Input.h"
#include "Measure.h"
#include "UiFixtures.h"
#include "platform/Wide_windows.h"
#include "ui/FormDescription.h"
#include "ui/win32/Form.h"
#include "ui/win32/Resources.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace harlequay::test {
namespace {

using form::ComponentId;
using namespace std::chrono_literals;

constexpr wchar_t GameRegistryKey[] = L"Software\\ANNO1602";

// harlequay.exe from the build, or from the release archive where the
// archive's tests name it.
std::string Window() {
    return ProgramUnderTest("HARLEQUAY_WINDOW_UNDER_TEST", HARLEQUAY_WINDOW);
}

// The visible top-level windows of a process.
std::vector<HWND> WindowsOf(unsigned long process) {
    std::vector<HWND> found;
    for (const HWND window : TopLevelWindows()) {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner == process && IsWindowVisible(window)) {
            found.push_back(window);
        }
    }
    return found;
}

// Asks `find` until it gives a window, for at most `limit`.
HWND WaitFor(const std::function<HWND()>& find, std::chrono::milliseconds limit = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
        if (const HWND found = find()) {
            return found;
        }
        Sleep(50);
    } while (std::chrono::steady_clock::now() < deadline);
    return nullptr;
}

// Waits for the child to end, for at most `limit`, and kills it after.
ChildResult Finish(Child& child, std::chrono::milliseconds limit = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!child.Ended() && std::chrono::steady_clock::now() < deadline) {
        Sleep(50);
    }
    const bool ended = child.Ended();
    child.Kill(0);
    ChildResult result = child.Wait();
    EXPECT_TRUE(ended) << "harlequay.exe did not end";
    return result;
}

struct ProgramTest : ::testing::Test {
    TempDir dir;
    const std::string install = dir.MakeDir("Games/ANNO1602");
    FreshGameKey gameKey;

    void RegisterInstallDir(DWORD type, const void* data, std::size_t size) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, GameRegistryKey, L"INSTALL_DIR", type, data,
                                  static_cast<DWORD>(size)),
                  ERROR_SUCCESS);
    }
    // The game as its installer leaves it: the folder, with its savegame
    // folder, and the registry entry naming it.
    void InstallGame() {
        dir.MakeDir("Games/ANNO1602/savegame");
        const std::wstring folder = Wide(install);
        RegisterInstallDir(REG_SZ, folder.c_str(), (folder.size() + 1) * sizeof(wchar_t));
    }

    // The main window of `child` once it shows, or null; the windows shown
    // before it, each as "class text", in `others`.
    static HWND MainWindowOf(const Child& child, std::vector<std::wstring>& others) {
        return WaitFor([&] {
            HWND main = nullptr;
            for (const HWND shown : WindowsOf(child.Id())) {
                if (ClassOf(shown) == MainFormClass) {
                    main = shown;
                } else {
                    others.push_back(ClassOf(shown) + L" " + TextOf(shown));
                }
            }
            return main;
        });
    }

    // The main window of `child` once it shows, or null; until it shows,
    // nothing else may: no folder browser and no message.
    static HWND MainWindowAlone(const Child& child) {
        std::vector<std::wstring> others;
        const HWND window = MainWindowOf(child, others);
        EXPECT_EQ(others, std::vector<std::wstring>{});
        return window;
    }

    // Closes `window` as its close box does; the program then ends with 0.
    static void CloseNormally(Child& child, HWND window) {
        PostMessageW(window, WM_CLOSE, 0, 0);
        const ChildResult result = Finish(child);
        EXPECT_TRUE(result.Exited);
        EXPECT_EQ(result.ExitCode, 0);
    }

    // The player's pick in `window`: the list's first entry, with the arrow
    // key, until the count shows `count`.
    static void PickTheFirstEntry(HWND window, const std::wstring& count) {
        SetForegroundWindow(window);
        ASSERT_NE(WaitFor([window] { return GetForegroundWindow() == window ? window : nullptr; }),
                  nullptr);
        PressKey(VK_DOWN);
        const HWND shown = ControlOf(window, ComponentId::BadTilesCount);
        ASSERT_NE(WaitFor([&] { return TextOf(shown) == count ? shown : nullptr; }, 10s), nullptr)
            << Narrow(TextOf(shown));
    }
};

TEST_F(ProgramTest, OpensOnTheCatalogueAndAKeyPickCountsTheSavegame) {
    InstallGame();
    dir.WriteFile("Games/ANNO1602/GAME.DAT", CatalogueText({"Die Insel", "K\xF6nigsweg"}));
    const std::string lastgame =
        dir.WriteFile("Games/ANNO1602/savegame/lastgame.gam", SavegameWithBadTiles(3));

    Child child(Window(), {}, {});
    const HWND window = MainWindowAlone(child);
    ASSERT_NE(window, nullptr) << "no main window";
    EXPECT_EQ(Narrow(TextOf(window)), "Pellowin's 1602 Harlequay");

    const auto control = [window](ComponentId id) { return ControlOf(window, id); };
    EXPECT_EQ(SavegameListEntries(window),
              (std::vector<std::string>{"Last game", "Die Insel", "K\xC3\xB6nigsweg"}));
    EXPECT_EQ(SendMessageW(control(ComponentId::SavegameList), CB_GETCURSEL, 0, 0), CB_ERR);

    ASSERT_NO_FATAL_FAILURE(PickTheFirstEntry(window, L"3"));
    EXPECT_EQ(Narrow(TextOf(control(ComponentId::SelFile))), lastgame);
    EXPECT_TRUE(IsWindowEnabled(control(ComponentId::FixButton)));
    EXPECT_EQ(WindowsOf(child.Id()), std::vector<HWND>{window});

    ASSERT_NO_FATAL_FAILURE(CloseNormally(child, window));
}

// With only the History Edition in the Documents known folder, and no entry
// of the game's, the window opens on its savegames: no folder browser and no
// message comes first.
TEST_F(ProgramTest, OnlyTheHistoryEditionOpensOnItsSavegamesWithoutAFolderBrowser) {
    const HistoryEditionInDocuments historyEdition;
    const std::string lastgame = historyEdition.Save("lastgame.gam", SavegameWithBadTiles(4));
    historyEdition.Save("Meine Insel.gam", SavegameWithBadTiles(1));

    Child child(Window(), {}, {});
    const HWND window = MainWindowAlone(child);
    ASSERT_NE(window, nullptr) << "no main window";
    EXPECT_EQ(SavegameListEntries(window), (std::vector<std::string>{"Last game", "Meine Insel"}));

    ASSERT_NO_FATAL_FAILURE(PickTheFirstEntry(window, L"4"));
    EXPECT_EQ(Narrow(TextOf(ControlOf(window, ComponentId::SelFile))), lastgame);
    EXPECT_EQ(WindowsOf(child.Id()), std::vector<HWND>{window});

    ASSERT_NO_FATAL_FAILURE(CloseNormally(child, window));
}

// A pick by an arrow key, by a typed letter and by the mouse each loads and
// counts the savegame picked.
TEST_F(ProgramTest, KeysTypedLettersAndTheMousePickSavegames) {
    InstallGame();
    dir.WriteFile("Games/ANNO1602/GAME.DAT", CatalogueText({"Die Insel", "Neue Welt"}));
    dir.WriteFile("Games/ANNO1602/savegame/lastgame.gam", SavegameWithBadTiles(3));
    const std::string game00 =
        dir.WriteFile("Games/ANNO1602/savegame/game00.gam", SavegameWithBadTiles(5));
    const std::string game01 =
        dir.WriteFile("Games/ANNO1602/savegame/game01.gam", SavegameWithBadTiles(7));

    Child child(Window(), {}, {});
    std::vector<std::wstring> others;
    const HWND window = MainWindowOf(child, others);
    ASSERT_NE(window, nullptr) << "no main window";
    const auto control = [window](ComponentId id) { return ControlOf(window, id); };
    const HWND count = control(ComponentId::BadTilesCount);
    const auto shows = [&](const wchar_t* expected) {
        return WaitFor([&] { return TextOf(count) == expected ? count : nullptr; }, 10s) != nullptr;
    };

    ASSERT_NO_FATAL_FAILURE(PickTheFirstEntry(window, L"3"));

    TypeKeys("d");
    EXPECT_TRUE(shows(L"5")) << Narrow(TextOf(count));
    EXPECT_EQ(Narrow(TextOf(control(ComponentId::SelFile))), game00);

    // A click opens the list; a click on its last entry, found by the
    // entries' height below the list's top, picks it.
    const HWND list = control(ComponentId::SavegameList);
    ClickAt(CentreOf(list));
    const HWND dropped = WaitFor([&] {
        for (const HWND shown : WindowsOf(child.Id())) {
            if (ClassOf(shown) == L"ComboLBox") {
                return shown;
            }
        }
        return HWND{};
    });
    ASSERT_NE(dropped, nullptr) << "the list did not open";
    RECT box{};
    GetWindowRect(dropped, &box);
    const auto height = static_cast<LONG>(SendMessageW(list, CB_GETITEMHEIGHT, 0, 0));
    ClickAt({(box.left + box.right) / 2,
             box.top + GetSystemMetrics(SM_CYBORDER) + 2 * height + height / 2});
    EXPECT_TRUE(shows(L"7")) << Narrow(TextOf(count));
    EXPECT_EQ(Narrow(TextOf(control(ComponentId::SelFile))), game01);

    ASSERT_NO_FATAL_FAILURE(CloseNormally(child, window));
}

TEST_F(ProgramTest, ShowsEveryTextWholeInItsFaceOrTheSystemsOwn) {
    InstallGame();
    dir.WriteFile("Games/ANNO1602/GAME.DAT", CatalogueText({"Die Insel"}));
    dir.WriteFile("Games/ANNO1602/savegame/lastgame.gam", SavegameWithBadTiles(12));

    Child child(Window(), {}, {});
    std::vector<std::wstring> others;
    const HWND window = MainWindowOf(child, others);
    ASSERT_NE(window, nullptr) << "no main window";
    ASSERT_NO_FATAL_FAILURE(PickTheFirstEntry(window, L"12"));

    // Its fonts are its own; these are made as it makes them, in the face
    // that it should take.
    const int height =
        ScaleToDpi(form::MainForm.FontHeight, static_cast<int>(GetDpiForWindow(window)));
    const std::wstring face = ExpectedFace(height);
    const HFONT bold = CreateFormFont(face, height, true);
    const HFONT plain = CreateFormFont(face, height, false);
    const auto fontOf = [&](HWND control) {
        for (const form::Component& component : form::Components) {
            if (ControlOf(window, component.Id) == control) {
                return component.Bold ? bold : plain;
            }
        }
        return HFONT{};
    };
    EXPECT_EQ(CutTexts(window, fontOf), std::vector<std::string>{});
    // Each label is as wide as its text.
    for (const form::Component& component : form::Components) {
        if (component.SizedToText) {
            RECT box{};
            GetClientRect(ControlOf(window, component.Id), &box);
            EXPECT_EQ(box.right,
                      TextExtent(fontOf(ControlOf(window, component.Id)), Wide(component.Text)).cx)
                << component.Name;
        }
    }
    DeleteObject(bold);
    DeleteObject(plain);

    PostMessageW(window, WM_CLOSE, 0, 0);
    const ChildResult result = Finish(child);
    EXPECT_TRUE(result.Exited);
}

TEST_F(ProgramTest, PlatformErrorAtStartUpIsShownCaptionedHarlequayAndNoWindowAppears) {
    InstallGame();
    const DWORD number = 1;
    RegisterInstallDir(REG_DWORD, &number, sizeof number);

    Child child(Window(), {}, {});
    bool mainWindowShown = false;
    const HWND box = WaitFor([&] {
        HWND found = nullptr;
        for (const HWND shown : WindowsOf(child.Id())) {
            mainWindowShown = mainWindowShown || ClassOf(shown) == MainFormClass;
            if (ClassOf(shown) == L"#32770") {
                found = shown;
            }
        }
        return found;
    });
    ASSERT_NE(box, nullptr) << "no exception display";
    const MessageBoxSeen seen = ReadMessageBox(box);
    EXPECT_EQ(Narrow(seen.Caption), "Harlequay");
    // A quote is below the full stop: no full stop is added.
    EXPECT_EQ(Narrow(seen.Text), "Invalid data type for 'INSTALL_DIR'");
    EXPECT_TRUE(seen.Icon);
    PressButton(box, IDOK);

    const ChildResult result = Finish(child);
    EXPECT_FALSE(mainWindowShown);
    EXPECT_TRUE(result.Exited);
    EXPECT_EQ(result.ExitCode, 0);
}

// The program file's resources, as Windows' Explorer reads them.
class ProgramFile {
public:
    ProgramFile()
        : module_(LoadLibraryExW(Wide(Window()).c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~ProgramFile() { FreeLibrary(module_); }
    ProgramFile(const ProgramFile&) = delete;
    ProgramFile& operator=(const ProgramFile&) = delete;

    std::string Resource(const wchar_t* type, const wchar_t* name) const {
        const HRSRC found = FindResourceW(module_, name, type);
        if (found == nullptr) {
            return {};
        }
        const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module_, found)));
        return bytes != nullptr ? std::string(bytes, SizeofResource(module_, found))
                                : std::string();
    }

private:
    HMODULE module_;
};

TEST(ProgramFileTest, NamesItselfHarlequay) {
    const std::wstring program = Wide(Window());
    DWORD ignored = 0;
    std::vector<char> info(GetFileVersionInfoSizeW(program.c_str(), &ignored));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(
        GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
    auto value = [&info](const wchar_t* name) {
        wchar_t* text = nullptr;
        UINT length = 0;
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        return VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&text),
                              &length) &&
                       text != nullptr
                   ? Narrow(text)
                   : std::string();
    };
    EXPECT_EQ(value(L"FileDescription"), "Harlequay");
    EXPECT_EQ(value(L"ProductName"), "Harlequay");
    EXPECT_EQ(value(L"OriginalFilename"), "harlequay.exe");
    EXPECT_EQ(value(L"ProductVersion"), HARLEQUAY_VERSION);
}

TEST(ProgramFileTest, ManifestAsksForTodaysControlsAndDpiAwarenessButNoExecutionLevel) {
    const std::string manifest =
        ProgramFile().Resource(RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID);
    ASSERT_FALSE(manifest.empty());
    // Aware of each monitor's DPI, in the second version where Windows has
    // it, in the first where it has only that, and of the system's DPI on
    // Windows before 8.1.
    for (const char* part :
         {"name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"", "<supportedOS",
          "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
          "PerMonitorV2, PerMonitor<",
          "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm<"}) {
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    }
    // An execution level, even asInvoker, would end file virtualisation.
    EXPECT_EQ(manifest.find("ExecutionLevel"), std::string::npos);
    EXPECT_EQ(manifest.find("trustInfo"), std::string::npos);
}

TEST(ProgramFileTest, IconHoldsEverySizeFrom16To256) {
    const std::string group =
        ProgramFile().Resource(RT_GROUP_ICON, MAKEINTRESOURCEW(HARLEQUAY_ICON));
    // GRPICONDIR: reserved, type and count (16 bits each), then 14 bytes per
    // image, starting with its width (0 for 256).
    ASSERT_GE(group.size(), 6u);
    const auto count = static_cast<std::size_t>(static_cast<unsigned char>(group[4]) |
                                                static_cast<unsigned char>(group[5]) << 8);
    ASSERT_EQ(group.size(), 6 + 14 * count);
    std::vector<int> widths;
    for (std::size_t k = 0; k < count; ++k) {
        const int width = static_cast<unsigned char>(group[6 + 14 * k]);
        widths.push_back(width == 0 ? 256 : width);
    }
    std::sort(widths.begin(), widths.end());
    EXPECT_EQ(widths, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
}

} // namespace
} // namespace harlequay::test
