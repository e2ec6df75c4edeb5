#include "CodePage.h"
#include "Cp1252.h"

namespace harlequay {

std::string AnsiToUtf8(std::string_view bytes) {
    return Cp1252ToUtf8(bytes);
}

} // namespace harlequay
