// Any bytes as Valve's KeyValues text, as Steam's libraryfolders.vdf: the
// reader either refuses the text or gives a tree that, written out again
// with every name quoted, reads back as the same tree.
#include "FuzzSupport.h"
#include "platform/KeyValues.h"

#include <cstring>
#include <string>

namespace {

using namespace harlequay;
using harlequay::fuzz::Check;

void Quote(const std::string& text, std::string& out) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
}

void Write(const std::vector<KeyValue>& keys, std::string& out) {
    for (const KeyValue& key : keys) {
        Quote(key.Key, out);
        out += '\t';
        if (key.IsSection) {
            out += "{\n";
            Write(key.Children, out);
            out += "}\n";
        } else {
            Quote(key.Text, out);
            out += '\n';
        }
        Check(key.IsSection || key.Children.empty(), "a text with keys below it");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::vector<KeyValue>> keys = ParseKeyValues(text);
    if (!keys) {
        Check(SteamLibraries(text).empty(), "libraries from a malformed text");
        return 0;
    }
    std::string written;
    Write(*keys, written);
    const std::optional<std::vector<KeyValue>> again = ParseKeyValues(written);
    Check(again.has_value(), "the written tree does not read back");
    Check(*again == *keys, "the written tree reads back as another");
    Check(SteamLibraries(written) == SteamLibraries(text), "the libraries changed on writing");
    return 0;
}
