#pragma once
// The functions a plug-in imports from the host, over plain values: each checks
// the permission it needs, does its work and answers the refusal text the
// plug-in reads. None of them ends the plug-in's call; "emit" and "get-option"
// cannot fail. Called on the thread that runs the call; "send" blocks for up to
// the client's time-out and "write-state" while another writer of the same
// plug-in holds its lock.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/plugins/host/host_state.hpp"
#include "app/plugins/host/http_send.hpp"
#include "core/repository/plugin_artists.hpp"

namespace larkspin::plugins::host {

// The plug-in's levels, cases 0 to 4.
enum class PluginLogLevel : std::uint8_t { Trace = 0, Debug, Info, Warn, Error };

// The stored value of the option, opened; none when none is stored (a declared
// default is only shown to the user).
std::optional<std::string> get_option(const HostState& state, std::string_view key);

tl::expected<std::vector<std::uint8_t>, std::string> read_asset(const HostState& state, std::string_view name);

tl::expected<std::optional<std::vector<std::uint8_t>>, std::string> read_state(const HostState& state,
                                                                              std::string_view key);

tl::expected<void, std::string> write_state(const HostState& state, std::string_view key,
                                            std::span<const std::uint8_t> value);

tl::expected<HttpResponse, std::string> send(const HostState& state, const HttpRequest& request);

// One log record with the plug-in's id, through the program's log filter.
void emit(const HostState& state, PluginLogLevel level, std::string_view message);

// The first min(limit, 500) artists handed to the call, in order.
tl::expected<std::vector<HostArtist>, std::string> list_artists(const HostState& state, std::uint32_t limit);

}  // namespace larkspin::plugins::host
