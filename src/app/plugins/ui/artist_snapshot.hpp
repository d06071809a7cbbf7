#pragma once
// The library artists an interface extension reads during one render or event
// call: none unless its manifest grants `library_read_artists` (then no query
// runs at all), else the first rows of the active profile's artists credited on
// available tracks. Blocking (the manifest file, SQLite).
#include <cstdint>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/plugins/host/host_state.hpp"
#include "core/repository/queue_mix_rows.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::plugins::ui {

// A row as the plug-in reads it: a negative id as 0, the count clamped to 32 bits.
host::HostArtist host_artist(const PluginArtistRow& row);

// Empty for an id outside the id rule, a manifest that cannot be read or names
// another id, or one without the permission. Fails with "no profile is
// currently active" or "database error: ...".
tl::expected<std::vector<host::HostArtist>, AppError> artist_snapshot(const AppState& state, std::string_view plugin_id,
                                                                      std::uint32_t limit);

}  // namespace larkspin::plugins::ui
