/*
 * Lists plug-ins one folder at a time and merges the bundled and the user folder into one list, in
 * which the bundled copy of an id wins. The folder's name is the identity, both in a listing and
 * in the look-up of a single id. A listing skips a bad entry but fails when an existing folder
 * cannot be opened; the single look-up answers none for either kind of trouble.
 */
#include "app/plugins/discovery.hpp"

#include <set>
#include <system_error>

#include "core/base/utf8_valid.hpp"
#include "core/logging/log.hpp"

namespace larkspin::plugins::manage {

namespace fs = std::filesystem;

tl::expected<std::vector<FoundPlugin>, AppError> scan_plugin_folder(const fs::path& folder) {
    std::vector<FoundPlugin> found;
    std::error_code ec;
    // With the error_code overloads, opening the folder and stepping through it report through ec
    // instead of throwing.
    fs::directory_iterator it(folder, ec);
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory) return found;
        return tl::unexpected(AppError(IoError::from(ec)));
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // An entry that cannot be read is passed over; a failed read of the
        // directory stream itself cannot be read past, so the listing ends there
        // with the plug-ins already found.
        if (ec) break;
        const std::string name = it->path().filename().string();
        // Passed over without a warning, before the log lines below that carry the name as a
        // field.
        if (!base::is_valid_utf8(name)) continue;
        auto manifest = Manifest::load(it->path() / kManifestFileName);
        if (!manifest) {
            // The log keeps the error's diagnostic form, with its cause, for
            // whoever reads the log; a user sees its display text elsewhere.
            log::warn(kManageLogTarget, "skipping unreadable plugin manifest",
                      {{"plugin_id", name}, {"err", manifest.error().debug()}});
            continue;
        }
        if (manifest->plugin.id != name) {
            log::warn(kManageLogTarget, "skipping plugin with id mismatch between dir and manifest",
                      {{"plugin_id", name}, {"manifest_id", manifest->plugin.id}});
            continue;
        }
        found.push_back({name, std::move(*manifest)});
    }
    return found;
}

tl::expected<std::vector<FoundPlugin>, AppError> discover_installed(const PluginFolders& folders, bool warn_shadowed) {
    std::vector<FoundPlugin> found;
    std::set<std::string, std::less<>> builtin_ids;
    if (folders.bundled_dir) {
        auto builtin = scan_plugin_folder(*folders.bundled_dir);
        if (!builtin) return tl::unexpected(builtin.error());
        for (FoundPlugin& plugin : *builtin) {
            // The id is copied before the move on the next line leaves the plug-in's own string
            // unspecified.
            builtin_ids.insert(plugin.id);
            found.push_back(std::move(plugin));
        }
    }
    auto user = scan_plugin_folder(folders.plugins_dir);
    if (!user) return tl::unexpected(user.error());
    for (FoundPlugin& plugin : *user) {
        // With a and b bundled and b and c in the user folder, the result is a, b, c, with b from
        // the bundled folder.
        if (builtin_ids.contains(plugin.id)) {
            if (warn_shadowed) {
                log::warn(kManageLogTarget, "sideloaded plugin shadows a bundled id; skipping the sideloaded copy",
                          {{"plugin_id", plugin.id}});
            }
            continue;
        }
        found.push_back(std::move(plugin));
    }
    return found;
}

std::optional<Manifest> installed_manifest(const PluginFolders& folders, std::string_view id) {
    const auto path = plugin_paths::manifest_path(folders, id);
    if (!path) return std::nullopt;
    auto manifest = Manifest::load(*path);
    // The id is compared even though the path was built from it: on a file system that ignores
    // case, asking for "Foo" can open the folder "foo".
    if (!manifest || manifest->plugin.id != id) return std::nullopt;
    return std::move(*manifest);
}

}  // namespace larkspin::plugins::manage
