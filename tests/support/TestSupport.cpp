#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace harlequay::test {

std::string ProgramUnderTest(const char* variable, const char* built) {
    const char* named = std::getenv(variable);
    return named != nullptr && *named != '\0' ? named : built;
}

bool ScriptedBrowser::SelectDirectory(const std::string& title, std::string& directory) {
    Calls.push_back({title, directory, Offered});
    if (answers_.empty()) {
        ADD_FAILURE() << "unexpected folder browser: " << title;
        return false;
    }
    const Answer answer = answers_.front();
    answers_.pop_front();
    if (answer.Confirm) {
        directory = answer.Folder;
    }
    return answer.Confirm;
}

} // namespace harlequay::test
