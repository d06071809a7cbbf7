/*
 * Reads version texts into three numbers that compare part by part, and looks up the version in an
 * installed plug-in's manifest. Since unreadable parts become 0, a required version that is wholly
 * unreadable is met by every running version.
 */
#include "app/plugins/plugin_store/plugin_version.hpp"

#include <limits>

#include "app/plugins/discovery.hpp"

namespace larkspin::plugin_store {

namespace {

std::uint32_t version_part(std::string_view part) {
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    if (part.empty()) return 0;
    std::uint64_t value = 0;
    for (const char c : part) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit, so the 64-bit value can't overflow; 4294967296 gives 0 and
        // doesn't wrap.
        if (value > std::numeric_limits<std::uint32_t>::max()) return 0;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

VersionTriple parse_version(std::string_view text) {
    // With no "-", find gives npos and the whole text stays.
    text = text.substr(0, text.find('-'));
    VersionTriple triple{0, 0, 0};
    for (std::size_t i = 0; i < triple.size(); ++i) {
        const auto dot = text.find('.');
        triple[i] = version_part(text.substr(0, dot));
        // "1.2" stops here with the last part still 0.
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    return triple;
}

bool version_at_least(std::string_view running, const std::optional<std::string>& required) {
    // Arrays compare from the left as numbers, so 1.10.0 is at least 1.9.5.
    return !required || parse_version(running) >= parse_version(*required);
}

std::optional<std::string> installed_version(const plugins::PluginFolders& folders, std::string_view id) {
    auto manifest = plugins::manage::installed_manifest(folders, id);
    if (!manifest) return std::nullopt;
    return std::move(manifest->plugin.version);
}

}  // namespace larkspin::plugin_store
