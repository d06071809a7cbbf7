#pragma once
// The plug-in registry, fetched anew for every listing and installation from
// its sources in order; the first that answers with a readable document wins.
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/plugins/plugin_store/store_settings.hpp"
#include "core/http/client.hpp"
#include "core/plugins/registry.hpp"

namespace larkspin::plugin_store {

// The registry body's cap: the sources are outside servers, and a body without
// bound could exhaust memory; a larger one is that source's decode failure.
inline constexpr std::uint64_t kMaxRegistryBytes = 16ULL * 1024 * 1024;

// Offline: the coded OfflinePluginStore error, nothing sent. A source that
// cannot be reached, answers outside 200..299 or sends a body that does not
// read is passed over; a readable document of another schema_version stops the
// search. When every source failed, the last one's failure. Blocking.
tl::expected<std::vector<plugins::RegistryEntry>, AppError> fetch_registry(const StoreSettings& settings);

}  // namespace larkspin::plugin_store
