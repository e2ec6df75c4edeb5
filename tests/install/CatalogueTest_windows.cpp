// The catalogue's open on Windows: shared with readers, not with writers.
#include "CatalogueFixture.h"
#include "platform/Wide_windows.h"

#include <windows.h>

namespace harlequay::test {
namespace {

constexpr const char* Catalogue = "Objekt:   SPIELNAME\r\nName: \"A\",\r\nEndObj\r\n";

// Another handle on the file with the given access, shared with everyone.
HANDLE OpenOther(const std::string& path, DWORD access) {
    return CreateFileW(Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

TEST_F(CatalogueOpenErrorTest, CatalogueHeldOpenForWritingIsNotRead) {
    const std::string catalogue = install.WriteFile("GAME.DAT", Catalogue);
    {
        const FileHolder game(catalogue);
        EXPECT_EQ(ErrorText(), "Cannot open file " + catalogue);
    }
    EXPECT_TRUE(fakes.messages.Shown.empty());
    // Once the game has closed it, it reads again.
    EXPECT_EQ(Savegames(), (Names{"Last game", "A"}));
}

TEST_F(CatalogueTest, CatalogueHeldOpenForReadingIsRead) {
    const std::string catalogue = install.WriteFile("GAME.DAT", Catalogue);
    const HANDLE reader = OpenOther(catalogue, GENERIC_READ);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Savegames(), (Names{"Last game", "A"}));
    CloseHandle(reader);
}

} // namespace
} // namespace harlequay::test
