#include "core/io/plugin_paths.hpp"

#include <utility>

namespace larkspin::plugin_paths {
namespace {

bool is_drive_prefix(std::string_view id) {
    const bool letter = id.size() >= 2 && ((id[0] >= 'A' && id[0] <= 'Z') || (id[0] >= 'a' && id[0] <= 'z'));
    return letter && id[1] == ':';
}

// One normal path component by the rules of both systems the ids come from:
// Windows separators and drive prefixes count, and a NUL byte (which would cut the
// path short at the system call) is refused too.
bool is_single_component(std::string_view id) {
    return !id.empty() && id != "." && id != ".." && id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
           !is_drive_prefix(id);
}

}  // namespace

tl::expected<std::string_view, std::string> validate_id(std::string_view id) {
    if (!is_single_component(id)) return tl::unexpected(std::string(id));
    return id;
}

tl::expected<std::filesystem::path, std::string> plugin_dir(const std::filesystem::path& plugins_dir,
                                                            const std::optional<std::filesystem::path>& install_plugins_dir,
                                                            std::string_view id) {
    if (auto valid = validate_id(id); !valid) return tl::unexpected(std::move(valid.error()));
    if (install_plugins_dir && id == kBuiltInPluginId) return *install_plugins_dir / id;
    return plugins_dir / id;
}

}  // namespace larkspin::plugin_paths
