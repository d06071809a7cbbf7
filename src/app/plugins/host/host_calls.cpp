/*
 * Checks a call's permission and passes its plain arguments on to the asset store, the state
 * store, the HTTP sender or the log. The storage and artist functions test their flag before any
 * other work. Sending has no flag here because the allowlist decides each request, and options and
 * logging need no permission. Structured errors of the two stores are flattened to their display
 * text on the way back.
 */
#include "app/plugins/host/host_calls.hpp"

#include <algorithm>

#include "core/logging/log.hpp"

namespace larkspin::plugins::host {
namespace {

constexpr std::string_view kEmitTarget = "larkspin_core::plugin::host_impl";

// Error, and a value outside the enum as well, leaves the switch and is logged as Error.
log::Level log_level(PluginLogLevel level) {
    switch (level) {
        case PluginLogLevel::Trace: return log::Level::Trace;
        case PluginLogLevel::Debug: return log::Level::Debug;
        case PluginLogLevel::Info: return log::Level::Info;
        case PluginLogLevel::Warn: return log::Level::Warn;
        case PluginLogLevel::Error: break;
    }
    return log::Level::Error;
}

}  // namespace

std::optional<std::string> get_option(const HostState& state, std::string_view key) {
    const auto found = state.options.find(std::string(key));
    if (found == state.options.end()) return std::nullopt;
    return found->second;
}

tl::expected<std::vector<std::uint8_t>, std::string> read_asset(const HostState& state, std::string_view name) {
    if (!state.storage_read) return tl::unexpected(std::string("permission denied: storage.read"));
    if (!state.assets) return tl::unexpected(std::string("plugin has no bundled assets"));
    // The type of the first argument picks the overload: an AssetStore goes to the asset store's
    // reader, not back into this function.
    auto bytes = read_asset(*state.assets, name);
    if (!bytes) return tl::unexpected(bytes.error().display());
    return std::move(*bytes);
}

tl::expected<std::optional<std::vector<std::uint8_t>>, std::string> read_state(const HostState& state,
                                                                              std::string_view key) {
    if (!state.storage_state) return tl::unexpected(std::string("permission denied: storage.state"));
    auto value = read_state(state.state, key);
    if (!value) return tl::unexpected(value.error().display());
    // An empty optional is passed on as a success, distinct from an error.
    return std::move(*value);
}

tl::expected<void, std::string> write_state(const HostState& state, std::string_view key,
                                            std::span<const std::uint8_t> value) {
    if (!state.storage_state) return tl::unexpected(std::string("permission denied: storage.state"));
    auto written = write_state(state.state, key, value);
    if (!written) return tl::unexpected(written.error().display());
    return {};
}

tl::expected<HttpResponse, std::string> send(const HostState& state, const HttpRequest& request) {
    // An unset switch counts as online; calling an empty std::function would throw
    // std::bad_function_call.
    const bool offline = state.offline && state.offline();
    return send(state.client, offline, state.allowlist, request);
}

void emit(const HostState& state, PluginLogLevel level, std::string_view message) {
    // The id comes from the state, never from the plug-in's arguments.
    log::write(log_level(level), kEmitTarget, message, {{"plugin", state.plugin_id}});
}

tl::expected<std::vector<HostArtist>, std::string> list_artists(const HostState& state, std::uint32_t limit) {
    if (!state.library_read_artists) return tl::unexpected(std::string("permission denied: library.read_artists"));
    // With a limit of 1000, 620 artists give 500 and 120 artists give 120; a limit of 0 gives an
    // empty list, not an error.
    const std::size_t count = std::min<std::size_t>({limit, kMaxPluginArtists, state.artists.size()});
    return std::vector<HostArtist>(state.artists.begin(), state.artists.begin() + static_cast<std::ptrdiff_t>(count));
}

}  // namespace larkspin::plugins::host
