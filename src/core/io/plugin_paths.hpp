#pragma once
// Where a plug-in's folder is: plug-ins live in folders named after their ids, so
// an id must be exactly one plain path component.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace larkspin::plugin_paths {

// The id of the plug-in that the installation itself ships.
inline constexpr std::string_view kBuiltInPluginId = "web-radio";

// The internet-radio source that ships with the program: its id byte for byte.
constexpr bool is_web_radio_source(std::string_view id) noexcept { return id == kBuiltInPluginId; }
// Whether `id` is the built-in plug-in's, whichever folder it was found in.
constexpr bool is_builtin(std::string_view id) noexcept { return is_web_radio_source(id); }

// The path rule every per-plug-in location applies first: `id` back when it is
// exactly one plain path component; else the id itself as the error value. An id
// that is empty, ".", "..", holds a "/", "\" or NUL byte, or starts with a drive
// ("C:") is refused.
tl::expected<std::string_view, std::string> validate_id(std::string_view id);

// `plugins_dir`/`id`, or `install_plugins_dir`/`id` for the built-in plug-in when
// the installation has a plug-ins folder. An id that is empty, ".", "..", holds a
// "/", "\" or NUL byte, or starts with a drive ("C:") is refused with the id
// itself as the error value.
tl::expected<std::filesystem::path, std::string> plugin_dir(const std::filesystem::path& plugins_dir,
                                                            const std::optional<std::filesystem::path>& install_plugins_dir,
                                                            std::string_view id);

}  // namespace larkspin::plugin_paths
