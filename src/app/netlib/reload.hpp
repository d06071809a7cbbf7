#pragma once
// Filling the source registry from the active profile's database, and the
// cache-limit re-read.
#include <tl/expected.hpp>

#include "app/base/error.hpp"

namespace larkspin {
class AppState;
}

namespace larkspin::credential_store {
class ValueSeal;
}

namespace larkspin::netlib {

// Reads every "network_source" row of the active profile, builds one live
// source per row whose transport can be built (the others are logged "network
// source not usable" and left out), and installs them with the profile's
// database path, its "network-audio" cache folder and the cache limit, then
// checks every registered source in the background. A result read for a profile
// that is no longer active is dropped. Fails, changing nothing, without an
// active profile or when the rows cannot be read. Blocks on SQLite only: no
// server is contacted here.
tl::expected<void, AppError> reload_sources(const AppState& state, credential_store::ValueSeal& seal);

// Re-reads "network.cache_max_gb" into the registry's byte limit. Deletes
// nothing: each cache writer keeps the limit it started with. Fails without an
// active profile.
tl::expected<void, AppError> apply_cache_limit(const AppState& state);

}  // namespace larkspin::netlib
