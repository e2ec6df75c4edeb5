/*
 * Turns error messages and the exception being handled into text for the user.
 */
#include "ErrorText.h"

#include <exception>
#include <new>

namespace harlequay {

std::string ExceptionDisplayText(const std::string& message) {
    // Goes by character code: "y" (121) gets a stop, "!" (33) does not; the cast keeps bytes above
    // 127 positive.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        return message + ".";
    }
    return message;
}

const char* CaughtErrorMessage() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return OutOfMemoryMessage;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return UnknownErrorMessage;
    }
}

} // namespace harlequay
