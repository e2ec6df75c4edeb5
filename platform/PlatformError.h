// The one exception of the platform layer.
#pragma once

#include <stdexcept>
#include <string>

namespace harlequay {

// Every error the operating system reports to us travels as this exception,
// carrying the text that is shown to the user unchanged.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace harlequay
