// The Windows file system layer against Wine's real one: paths, existence,
// what opens and how it is shared, transfers past 4 GiB, the code page, and
// memory running out.
#include "SavegameBuilder.h"
#include "TestSupport.h"
#include "engine/Analyser.h"
#include "platform/CodePage.h"
#include "platform/Cp1252.h"
#include "platform/ImageMemory.h"
#include "platform/Wide_windows.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>

namespace harlequay::test {
namespace {

TEST(WindowsPathTest, JoinAndFolderPartFollowWindowsPaths) {
    const std::unique_ptr<FileSystem> files = CreateNativeFileSystem();
    const struct {
        const char* Folder;
        const char* Joined;
    } joins[] = {
        {"C:\\Games\\ANNO1602", "C:\\Games\\ANNO1602\\x.gam"},
        {"C:\\", "C:\\x.gam"}, // a root keeps its one backslash
        {"", "\\x.gam"},       // the root of the current drive
        {"C:", "C:\\x.gam"},
        {"\\\\server\\share", "\\\\server\\share\\x.gam"},
    };
    for (const auto& c : joins) {
        EXPECT_EQ(files->Join(c.Folder, "x.gam"), c.Joined) << c.Folder;
    }
    const struct {
        const char* Path;
        bool HasFolder;
    } paths[] = {
        {"game00.gam", false}, {"saves\\a.gam", true}, {"C:a.gam", true},
        {"\\a.gam", true},     {"saves/a.gam", false}, // only "\" and ":" make a folder part
    };
    for (const auto& c : paths) {
        EXPECT_EQ(files->HasFolderPart(c.Path), c.HasFolder) << c.Path;
    }
}

TEST(WindowsPathTest, ExistenceIgnoresCaseAsTheFileSystemDoes) {
    TempDir dir;
    const std::string folder = dir.MakeDir("Savegame");
    const std::string file = dir.WriteFile("Savegame/Game00.gam", "x");
    const std::unique_ptr<FileSystem> files = CreateNativeFileSystem();

    EXPECT_TRUE(files->DirectoryExists(folder));
    EXPECT_FALSE(files->FileExists(folder));
    EXPECT_TRUE(files->FileExists(file));
    EXPECT_FALSE(files->DirectoryExists(file));
    EXPECT_TRUE(files->DirectoryExists(dir / "SAVEGAME"));
    EXPECT_TRUE(files->FileExists(files->Join(dir / "savegame", "GAME00.GAM")));
    EXPECT_FALSE(files->FileExists(dir / "savegame/game01.gam"));
    EXPECT_FALSE(files->DirectoryExists(""));
    EXPECT_FALSE(files->FileExists(""));
}

class WindowsFileTest : public ::testing::Test {
protected:
    static std::string Savegame() {
        return SavegameBuilder().Island(1).House({{421, TileFlags(7, 0)}}).Build();
    }

    TempDir dir_;
    FakeServices services_;
    Analyser analyser_{services_.Get()};
};

TEST_F(WindowsFileTest, OnlyFilesOnADiskOpen) {
    const std::wstring pipeName =
        L"\\\\.\\pipe\\harlequay-test-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE pipe =
        CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 4, 0, 0, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    const std::string paths[] = {dir_.MakeDir("folder.gam"), "\\\\.\\NUL", Narrow(pipeName)};
    for (const std::string& path : paths) {
        EXPECT_FALSE(analyser_.Load(path)) << path;
        EXPECT_EQ(services_.messages.Shown.back(), "Cannot open savegame: " + path);
        EXPECT_EQ(services_.files.OpenExclusive(path), nullptr) << path;
    }
    CloseHandle(pipe);
}

// Wide calls all the way: a folder with letters of no single ANSI code page.
TEST_F(WindowsFileTest, PathsOutsideTheAnsiCodePageOpen) {
    const std::string path =
        dir_.WriteFile("\xC5\x81\xC3\xB3\x64\xC5\xBA \xE6\x97\xA5\xE6\x9C\xAC/a.gam", Savegame());
    ASSERT_TRUE(analyser_.Load(path));
    EXPECT_EQ(analyser_.FileName, path);
    ASSERT_EQ(analyser_.SoftenTiles(true), 1);
    EXPECT_TRUE(analyser_.WriteBack());
    ASSERT_TRUE(analyser_.Load(path));
    EXPECT_EQ(analyser_.SoftenTiles(false), 0);
    EXPECT_TRUE(services_.messages.Shown.empty());
}

// Windows keeps everyone out of a file opened exclusively, readers too, and
// the other way round.
TEST_F(WindowsFileTest, WriteBackSharesTheFileWithNoOne) {
    const std::string path = dir_.WriteFile("a.gam", Savegame());
    ASSERT_TRUE(analyser_.Load(path));
    ASSERT_EQ(analyser_.SoftenTiles(true), 1);

    const HANDLE reader = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(analyser_.WriteBack());
    EXPECT_EQ(services_.messages.Shown.back(), "Cannot write back the savegame");
    EXPECT_EQ(analyser_.LastWriteBack().Refused, Refusal::OpenElsewhere);
    CloseHandle(reader);
    EXPECT_EQ(services_.files.WhyNotExclusive(dir_ / "missing.gam"), Refusal::Missing);
    EXPECT_EQ(services_.files.WhyNotExclusive(dir_.MakeDir("folder.gam")), Refusal::NotAFile);

    DWORD otherOpen = 0;
    services_.files.AfterExclusiveOpen = [&] {
        const HANDLE other =
            CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        otherOpen = other == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
        if (other != INVALID_HANDLE_VALUE) {
            CloseHandle(other);
        }
    };
    EXPECT_TRUE(analyser_.WriteBack());
    EXPECT_EQ(otherOpen, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

// One request may take several calls, and offsets beyond 32 bits reach their
// place in the file.
TEST_F(WindowsFileTest, TransfersReachBeyondFourGibibytes) {
    const std::string path = dir_.WriteFile("big.bin", "");
    const auto beyond = static_cast<std::int64_t>((std::uint64_t{5} << 30) + 3);
    std::filesystem::resize_file(PathFromUtf8(path), static_cast<std::uintmax_t>(beyond) + 16);
    const std::unique_ptr<FileSystem> files = CreateNativeFileSystem();
    {
        const std::unique_ptr<File> file = files->OpenExclusive(path);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->Length(), beyond + 16);
        EXPECT_EQ(file->WriteAt("harlequay", 9, beyond), 9u);
        EXPECT_TRUE(file->Flush());
    }
    const std::unique_ptr<File> file = files->OpenRead(path);
    ASSERT_NE(file, nullptr);
    char back[12] = {};
    EXPECT_EQ(file->ReadAt(back, sizeof back, beyond - 1), sizeof back);
    EXPECT_EQ(std::string(back, sizeof back), std::string("\0harlequay\0\0", 12));
    EXPECT_EQ(file->ReadAt(back, sizeof back, beyond + 10), 6u) << "a read stops at the end";
}

// On a system whose ANSI code page is Windows-1252, as the game's own texts
// are, the Windows decoder reads every byte as the Linux one does.
TEST(WindowsTextTest, TheAnsiCodePageDecodesTheGamesNames) {
    if (GetACP() != 1252) {
        GTEST_SKIP() << "this system's ANSI code page is " << GetACP() << ", not 1252";
    }
    std::string every;
    for (int byte = 1; byte < 256; ++byte) {
        every.push_back(static_cast<char>(byte));
    }
    EXPECT_EQ(AnsiToUtf8(every), Cp1252ToUtf8(every));
    EXPECT_EQ(AnsiToUtf8("Im Auftrag des K\xF6nigs \x80"),
              "Im Auftrag des K\xC3\xB6nigs \xE2\x82\xAC");
    EXPECT_EQ(AnsiToUtf8(""), "");
}

// A 32-bit process has at most 4 GiB of address space (with
// --large-address-aware, on 64-bit Windows); images that do not fit raise
// "Out of memory" instead of crashing, and a Load that meets it leaves the
// Analyser cleared.
TEST_F(WindowsFileTest, RunningOutOfAddressSpaceRaisesOutOfMemory) {
    if (sizeof(void*) != 4) {
        GTEST_SKIP() << "a 64-bit process does not run out of address space";
    }
    constexpr std::size_t Gibibyte = std::size_t{1} << 30;
    const std::string small = dir_.WriteFile("a.gam", Savegame());
    ASSERT_TRUE(analyser_.Load(small));
    const std::string huge = dir_.WriteFile("huge.gam", "");
    std::filesystem::resize_file(PathFromUtf8(huge), Gibibyte);

    std::vector<ImageBuffer> held;
    try {
        for (int k = 0; k < 5; ++k) {
            held.push_back(AllocateImage(Gibibyte));
        }
    } catch (const PlatformError& error) {
        EXPECT_STREQ(error.what(), "Out of memory");
    }
    ASSERT_LT(held.size(), 4u) << "4 GiB of images in a 32-bit process";

    try {
        analyser_.Load(huge);
        ADD_FAILURE() << "a 1 GiB image fitted after all";
    } catch (const PlatformError& error) {
        EXPECT_STREQ(error.what(), "Out of memory");
    }
    EXPECT_TRUE(analyser_.FileName.empty());
    EXPECT_EQ(analyser_.Data, nullptr);
    EXPECT_TRUE(analyser_.Islands.empty());
    held.clear();
    std::filesystem::remove(PathFromUtf8(huge));
}

} // namespace
} // namespace harlequay::test
