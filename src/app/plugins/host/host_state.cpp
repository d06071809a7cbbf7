/*
 * Gathers what one call may reach into a single state object. The allowlist is compiled first, so
 * a bad pattern fails the call before the option file is read. The inputs arrive by value, and
 * their artists, offline switch and client are moved into the result.
 */
#include "app/plugins/host/host_state.hpp"

namespace larkspin::plugins::host {

tl::expected<HostState, HostError> build_host_state(const Manifest& manifest, HostStateInputs inputs,
                                                    credential_store::ValueSeal& seal) {
    auto allowlist = compile_allowlist(manifest.permissions.http);
    if (!allowlist) return tl::unexpected(std::move(allowlist.error()));
    auto options = plugin_config::read(inputs.data_dir, seal);
    // Only the message survives; whatever went wrong with the options is reported as Io.
    if (!options) return tl::unexpected(HostError::io(options.error().message));
    return HostState{
        .plugin_id = manifest.plugin.id,
        .storage_read = manifest.permissions.storage_read,
        .storage_state = manifest.permissions.storage_state,
        .library_read_artists = manifest.permissions.library_read_artists,
        .allowlist = std::move(*allowlist),
        .assets = asset_store(inputs.install_dir, manifest.assets),
        .state = StateStore{inputs.data_dir},
        .options = std::move(*options),
        .artists = std::move(inputs.artists),
        .offline = std::move(inputs.offline),
        .client = std::move(inputs.client),
    };
}

}  // namespace larkspin::plugins::host
