/*
 * Takes one text out of a launcher's YAML or JSON, and turns malformed input into an empty result
 * instead of an exception. LutrisPrefix and BottlesPath differ only in the keys they give
 * YamlText, which goes down one mapping per key. HeroicPrefix makes a like descent through JSON by
 * itself.
 */
#include "LauncherRecords.h"

#include <nlohmann/json.hpp>
#include <yaml-cpp/yaml.h>

#include <utility>

namespace harlequay {
namespace {

// The text at `path` (a list of mapping keys) of a YAML document.
std::optional<std::string> YamlText(std::string_view yaml,
                                    std::initializer_list<const char*> path) {
    try {
        YAML::Node node = YAML::Load(std::string(yaml));
        for (const char* key : path) {
            if (!node.IsMap()) {
                return std::nullopt;
            }
            // Node's assignment would write into the document, and a
            // non-const subscript would add the key.
            const YAML::Node child = std::as_const(node)[key];
            // A missing key gives an invalid node, on which reset throws; the catch below turns
            // that into nothing.
            node.reset(child);
        }
        // A key with no value is a null node, not a scalar, and so gives nothing too.
        if (!node.IsScalar() || node.Scalar().empty()) {
            return std::nullopt;
        }
        return node.Scalar();
    } catch (const YAML::Exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<std::string> LutrisPrefix(std::string_view yaml) {
    return YamlText(yaml, {"game", "prefix"});
}

std::optional<std::string> BottlesPath(std::string_view yaml) {
    return YamlText(yaml, {"Path"});
}

std::optional<std::string> HeroicPrefix(std::string_view json, const std::string& app) {
    // With exceptions off, malformed text gives a discarded value, which is not an object.
    const nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
    if (!document.is_object()) {
        return std::nullopt;
    }
    const auto game = document.find(app);
    if (game == document.end() || !game->is_object()) {
        return std::nullopt;
    }
    const auto prefix = game->find("winePrefix");
    // The type is tested first because get throws on a value that is not a string.
    if (prefix == game->end() || !prefix->is_string() || prefix->get<std::string>().empty()) {
        return std::nullopt;
    }
    return prefix->get<std::string>();
}

} // namespace harlequay
