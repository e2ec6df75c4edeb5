// Placeholder until the Wine registry reader lands: no key ever opens.
#include "Platform.h"

namespace harlequay {
namespace {
class NoRegistry : public Registry {
public:
    RegistryLookup ReadValue(const std::string&, const std::string&) override { return {}; }
    std::string NativePath(const std::string& path) override { return path; }
};
} // namespace

std::unique_ptr<Registry> CreateNativeRegistry() { return std::make_unique<NoRegistry>(); }

} // namespace harlequay
