#include "Cp1252.h"

namespace harlequay {

// Placeholder until the decoder lands.
std::string Cp1252ToUtf8(const std::string& text) { return text; }

} // namespace harlequay
