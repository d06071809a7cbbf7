#pragma once
// The Deezer client of the enrichment and artwork commands: the base address
// from the application setting (the public API when unset or blank) and the
// process-wide offline switch as its offline predicate.
#include <cstddef>

#include "core/metadata/deezer_client.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::metadata {

// The searches of the artwork commands show at most this many hits, in the
// service's order.
inline constexpr std::size_t kDeezerSearchShown = 20;

// A fresh client for one command. Reads one application setting (blocking); a
// failed read counts as unset.
DeezerConfig deezer_config_for(const AppState& state);

}  // namespace larkspin::metadata
