// The catalogue's open on Linux.
#include "CatalogueFixture.h"

#include <sys/stat.h>

namespace harlequay::test {
namespace {

TEST_F(CatalogueOpenErrorTest, FifoIsNotWaitedOn) {
    ASSERT_EQ(::mkfifo((install / "GAME.DAT").c_str(), 0600), 0);
    EXPECT_EQ(ErrorText(), "Cannot open file " + (install / "GAME.DAT"));
    EXPECT_TRUE(fakes.messages.Shown.empty());
}

} // namespace
} // namespace harlequay::test
