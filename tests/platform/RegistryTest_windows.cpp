// The Windows registry layer against Wine's real registry: each kind of
// INSTALL_DIR value, written by the test through RegSetValueExA as the
// game's installer writes it, the cascade of access rights, a value that
// changes between its size and its data, and the launchers' records in
// HKEY_LOCAL_MACHINE's 32-bit view.
#include "TestSupport.h"
#include "engine/Analyser.h"
#include "install/GameRegistry.h"
#include "platform/MachineRegistry.h"
#include "platform/Registry_windows.h"
#include "platform/Unicode.h"
#include "platform/Wide_windows.h"

#include <gtest/gtest.h>

#include <sddl.h>
#include <windows.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace harlequay::test {
namespace {

constexpr const char* NotFound = "Cannot find your 1602 installation directory";
constexpr const char* Title = "Please select your 1602 installation directory:";

// The game's key, removed before and after each test.
class WindowsRegistryTest : public ::testing::Test {
protected:
    FreshGameKey gameKey_;

    static void CreateKey() {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, GameKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    static void SetInstallDir(DWORD type, const std::string& data) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, GameKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const LSTATUS set =
            RegSetValueExA(key, "INSTALL_DIR", 0, type, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(data.size()));
        RegCloseKey(key);
        ASSERT_EQ(set, ERROR_SUCCESS);
    }

    // A text value with the closing NUL that the installer stores.
    static void SetInstallDirText(DWORD type, const std::string& text) {
        SetInstallDir(type, text + std::string(1, '\0'));
    }

    std::string InstallDir() {
        Analyser analyser(Services{messages_, browser_, *registry_, files_, documents_, *machine_});
        return analyser.InstallDir();
    }

    TempDir dir_;
    RecordingMessages messages_;
    ScriptedBrowser browser_;
    FixedDocuments documents_;
    RecordingFileSystem files_;
    std::unique_ptr<Registry> registry_ = CreateNativeRegistry(files_, InstallDirEntry());
    std::unique_ptr<MachineRegistry> machine_ = CreateNativeMachineRegistry();
};

TEST_F(WindowsRegistryTest, TextValuesAreTakenAsStored) {
    const std::string game = dir_.MakeDir("Games/ANNO1602");
    dir_.MakeDir("Games/ANNO1602/savegame");
    // A folder whose name holds the reference itself, as an unexpanded value
    // names it.
    const std::string unexpanded = dir_.MakeDir("%WINDIR%/ANNO1602");
    dir_.MakeDir("%WINDIR%/ANNO1602/savegame");
    const struct {
        const char* What;
        DWORD Type;
        std::string Data;
        std::string Result;
    } cases[] = {
        {"trailing backslash removed", REG_SZ, game + "\\", game},
        {"text after a NUL ignored", REG_SZ, game + std::string(1, '\0') + "\\other", game},
        {"expandable string not expanded", REG_EXPAND_SZ, unexpanded + "\\", unexpanded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        SetInstallDirText(c.Type, c.Data);
        files_.Tested.clear();
        EXPECT_EQ(InstallDir(), c.Result);
        EXPECT_EQ(files_.Tested, std::vector<std::string>{c.Result + "\\savegame"});
    }
    EXPECT_TRUE(messages_.Shown.empty());
    EXPECT_TRUE(browser_.Calls.empty());
}

TEST_F(WindowsRegistryTest, AnotherTypeWithDataRaisesAnError) {
    const std::string dword("\x01\x00\x00\x00", 4);
    for (const DWORD type : {DWORD{REG_DWORD}, DWORD{REG_BINARY}, DWORD{REG_MULTI_SZ}}) {
        SetInstallDir(type, dword);
        try {
            InstallDir();
            ADD_FAILURE() << "no error for type " << type;
        } catch (const PlatformError& error) {
            EXPECT_STREQ(error.what(), "Invalid data type for 'INSTALL_DIR'");
        }
    }
    EXPECT_TRUE(browser_.Calls.empty());
}

// Without a value, or with one of 0 bytes of any type, only "\anno1602" in
// the root of the current drive is tried before the browser; without the
// key, the browser comes at once.
TEST_F(WindowsRegistryTest, EmptyMissingValueAndMissingKeyGoToTheBrowser) {
    const std::vector<std::string> rootFallback = {"\\anno1602\\savegame", "\\anno1602"};
    if (CreateNativeFileSystem()->DirectoryExists("\\anno1602")) {
        GTEST_SKIP() << "the current drive has an anno1602 folder in its root";
    }
    const struct {
        const char* What;
        std::function<void()> Arrange;
        std::vector<std::string> Tested;
    } cases[] = {
        {"empty binary value", [] { SetInstallDir(REG_BINARY, ""); }, rootFallback},
        {"empty string value", [] { SetInstallDir(REG_SZ, ""); }, rootFallback},
        {"key without the value", [] { CreateKey(); }, rootFallback},
        {"no key", [] { RegDeleteTreeA(HKEY_CURRENT_USER, GameKey); }, {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_NO_FATAL_FAILURE(c.Arrange());
        files_.Tested.clear();
        browser_.AnswerCancel();
        EXPECT_EQ(InstallDir(), "");
        EXPECT_EQ(files_.Tested, c.Tested);
        ASSERT_FALSE(browser_.Calls.empty());
        EXPECT_EQ(browser_.Calls.back().Title, Title);
        EXPECT_EQ(browser_.Calls.back().Preselected, "");
        EXPECT_EQ(messages_.Shown.back(), NotFound);
    }
}

// ReadRegistryValue through a stand-in for RegQueryValueExW, which the real
// registry cannot be made to race reliably.
TEST(RegistryValueTest, AValueThatChangesBetweenItsSizeAndItsDataIsHandled) {
    const std::string stored("C\0:\0\0\0", 6);
    int calls = 0;
    auto changing = [&](DWORD grownBy) {
        return [&calls, &stored, grownBy](DWORD* type, BYTE* data, DWORD* size) -> LSTATUS {
            ++calls;
            *type = REG_SZ;
            const auto now = static_cast<DWORD>(stored.size()) + (data == nullptr ? 0 : grownBy);
            if (data != nullptr && *size < now) {
                *size = now;
                return ERROR_MORE_DATA;
            }
            if (data != nullptr) {
                std::copy(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(now), data);
            }
            *size = now;
            return ERROR_SUCCESS;
        };
    };

    const std::optional<RegistryValue> steady = ReadRegistryValue("INSTALL_DIR", changing(0));
    ASSERT_TRUE(steady);
    EXPECT_EQ(steady->Type, static_cast<std::uint32_t>(REG_SZ));
    EXPECT_EQ(steady->Data, stored);
    EXPECT_EQ(calls, 2);

    try {
        ReadRegistryValue("INSTALL_DIR", changing(2));
        ADD_FAILURE() << "a value that grew was read";
    } catch (const PlatformError& error) {
        EXPECT_STREQ(error.what(), "Failed to get data for 'INSTALL_DIR'");
    }

    auto missing = [](DWORD*, BYTE*, DWORD*) -> LSTATUS { return ERROR_FILE_NOT_FOUND; };
    EXPECT_FALSE(ReadRegistryValue("INSTALL_DIR", missing));
}

// Wine checks a key's access list when the list is set on the key after it
// was made (RegSetKeySecurity); each step of the cascade opens the key that
// grants no more than it asks for.
TEST(RegistryCascadeTest, EachStepOpensAKeyThatRefusesTheOnesBefore) {
    constexpr const wchar_t* Key = L"Software\\HarlequayCascadeTest";
    const struct {
        const wchar_t* Acl; // for everyone, always with DELETE to clean up
        REGSAM Opened;      // 0: the key does not open
    } cases[] = {
        {L"D:P(A;;KA;;;WD)", KEY_READ},
        {L"D:P(A;;0x30009;;;WD)", READ_CONTROL | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS},
        {L"D:P(A;;0x10001;;;WD)", KEY_QUERY_VALUE},
        {L"D:P(A;;0x10000;;;WD)", 0},
    };
    const std::unique_ptr<FileSystem> files = CreateNativeFileSystem();
    const std::unique_ptr<Registry> registry = CreateNativeRegistry(*files, InstallDirEntry());
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.Acl));
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        const char value[] = "C:\\Games";
        RegSetValueExA(key, "INSTALL_DIR", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       sizeof value);
        PSECURITY_DESCRIPTOR security = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(c.Acl, SDDL_REVISION_1,
                                                                         &security, nullptr));
        EXPECT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, security), ERROR_SUCCESS);
        LocalFree(security);
        RegCloseKey(key);

        HKEY plain = nullptr;
        const LSTATUS full = RegOpenKeyExW(HKEY_CURRENT_USER, Key, 0, KEY_READ, &plain);
        if (full == ERROR_SUCCESS) {
            RegCloseKey(plain);
        }
        EXPECT_EQ(full == ERROR_SUCCESS, c.Opened == KEY_READ) << "KEY_READ alone";

        const OpenedKey opened = OpenKeyForReading(HKEY_CURRENT_USER, Narrow(Key));
        EXPECT_EQ(static_cast<bool>(opened.Key), c.Opened != 0);
        EXPECT_EQ(opened.Access, c.Opened);
        const RegistryLookup lookup = registry->ReadValue(Narrow(Key), "INSTALL_DIR");
        EXPECT_EQ(lookup.KeyOpened, c.Opened != 0);
        EXPECT_EQ(lookup.Value.has_value(), c.Opened != 0);

        EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, Key), ERROR_SUCCESS);
    }
}

std::string UbisoftInstall(const std::string& id) {
    return std::string(UbisoftInstallsKey) + "\\" + id;
}

// The same, with the keys below HKEY_LOCAL_MACHINE that a test makes.
class MachineRegistryTest : public WindowsRegistryTest {
protected:
    MadeMachineKeys keys_;
    Analyser analyser_{Services{messages_, browser_, *registry_, files_, documents_, *machine_}};
};

// GOG's and Ubisoft Connect's records as their installers write them, read
// back through the 32-bit view: without the game's own key they are the
// installations found, and the browser starts in the first.
TEST_F(MachineRegistryTest, TheLaunchersRecordsAreFoundWithoutTheGamesKey) {
    const std::string gog = dir_.MakeDir("GOG Games/Anno 1602");
    dir_.MakeDir("GOG Games/Anno 1602/savegame");
    // Ubisoft writes forward slashes and a trailing one.
    std::string ubisoft = dir_.MakeDir("Ubisoft/games/ANNO 1602 Koenigsedition");
    dir_.MakeDir("Ubisoft/games/ANNO 1602 Koenigsedition/savegame");
    std::replace(ubisoft.begin(), ubisoft.end(), '\\', '/');
    const std::string other = dir_.MakeDir("Ubisoft/games/Anno 1404");
    dir_.MakeDir("Ubisoft/games/Anno 1404/savegame");
    ASSERT_NO_FATAL_FAILURE(keys_.SetText(GogGameKey, GogPathValue, gog));
    ASSERT_NO_FATAL_FAILURE(
        keys_.SetText(UbisoftInstall("4711"), UbisoftInstallDirValue, ubisoft + "/"));
    ASSERT_NO_FATAL_FAILURE(keys_.SetText(UbisoftInstall("12"), UbisoftInstallDirValue, other));

    const RegistryLookup path = machine_->ReadValue("software\\gog.com\\games\\1438168222", "PATH");
    EXPECT_TRUE(path.KeyOpened);
    ASSERT_TRUE(path.Value);
    EXPECT_EQ(path.Value->Type, static_cast<std::uint32_t>(REG_SZ));
    EXPECT_EQ(RegistryTextToUtf8(path.Value->Data), gog);
    EXPECT_EQ(machine_->Subkeys(UbisoftInstallsKey), (std::vector<std::string>{"12", "4711"}));
    EXPECT_TRUE(machine_->Subkeys("SOFTWARE\\HarlequayNoSuchKey").empty());
    EXPECT_FALSE(machine_->ReadValue("SOFTWARE\\HarlequayNoSuchKey", "path").KeyOpened);
    EXPECT_FALSE(machine_->ReadValue(GogGameKey, "NoSuchValue").Value);

    std::vector<std::string> found;
    for (const GameCandidate& candidate : analyser_.Discover()) {
        found.push_back(candidate.Folder + " | " + candidate.Origin);
    }
    EXPECT_EQ(found, (std::vector<std::string>{gog + " | Registry: HKEY_LOCAL_MACHINE\\" +
                                                   GogGameKey + "\\path",
                                               ubisoft + " | Registry: HKEY_LOCAL_MACHINE\\" +
                                                   UbisoftInstall("4711") + "\\InstallDir"}));
    browser_.AnswerCancel();
    EXPECT_EQ(analyser_.InstallDir(), "");
    ASSERT_EQ(browser_.Calls.size(), 1U);
    EXPECT_EQ(browser_.Calls[0].Preselected, gog);
}

// Where the machine has two views (a 64-bit prefix), a record in the 64-bit
// view alone is not the 32-bit game's, and is not read.
TEST_F(MachineRegistryTest, OnlyThe32BitViewIsRead) {
    constexpr const char* Key = "SOFTWARE\\HarlequayViewTest";
    ASSERT_NO_FATAL_FAILURE(keys_.SetText(Key, "path", "C:\\Games", MadeMachineKeys::View::Bits64));
    HKEY seen = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(Key).c_str(), 0, KEY_READ | KEY_WOW64_32KEY,
                      &seen) == ERROR_SUCCESS) {
        RegCloseKey(seen);
        GTEST_SKIP() << "this prefix has one view of the registry";
    }
    EXPECT_FALSE(machine_->ReadValue(Key, "path").KeyOpened);
    EXPECT_TRUE(machine_->Subkeys("SOFTWARE\\HarlequayViewTest").empty());
    ASSERT_NO_FATAL_FAILURE(keys_.SetText(std::string(Key) + "\\Sub", "path", "C:\\Games"));
    EXPECT_EQ(machine_->Subkeys(Key), std::vector<std::string>{"Sub"});
}

} // namespace
} // namespace harlequay::test
