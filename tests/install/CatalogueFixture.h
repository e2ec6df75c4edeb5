// The catalogue tests' installation, shared by the tests of each system.
#pragma once

#include "TestSupport.h"
#include "engine/Analyser.h"
#include "install/GameRegistry.h"
#include "platform/PlatformError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace harlequay::test {

using Names = std::vector<std::string>;

// An installation in a temporary folder that the registry points to.
class CatalogueTest : public ::testing::Test {
protected:
    CatalogueTest() {
        install.MakeDir("savegame");
        fakes.registry.SetString(GameKey, InstallDirValue, install.Str());
    }

    Names Savegames() {
        Analyser analyser(fakes.Get());
        return analyser.Savegames();
    }

    TempDir install;
    FakeServices fakes;
};

class CatalogueOpenErrorTest : public CatalogueTest {
protected:
    // The text of the platform error that Savegames raises, or a note that
    // it raised none.
    std::string ErrorText() {
        try {
            Savegames();
        } catch (const PlatformError& error) {
            return error.what();
        }
        return "(no error)";
    }
};

} // namespace harlequay::test
