// Linux has no machine registry of its own. A Wine prefix keeps one in its
// system.reg, which is not read: the prefix is chosen by the game's entry in
// user.reg, and choosing one by the launchers' records as well would be a
// search of its own.
#include "MachineRegistry.h"

namespace harlequay {
namespace {

class NoMachineRegistry : public MachineRegistry {
public:
    RegistryLookup ReadValue(const std::string&, const std::string&) override { return {}; }
    std::vector<std::string> Subkeys(const std::string&) override { return {}; }
};

} // namespace

std::unique_ptr<MachineRegistry> CreateNativeMachineRegistry() {
    return std::make_unique<NoMachineRegistry>();
}

} // namespace harlequay
