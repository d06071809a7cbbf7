#pragma once
// Dropping the queue entries of network shares that are no longer registered, so
// that a removed share leaves nothing behind in the queue to skip over.
#include "platform/framework/app_handle.hpp"

namespace larkspin::output {

// Removes from the active profile's queue every network-library entry whose
// source the registry no longer holds, and tells the interface when anything
// went. Only a registry loaded from this profile's database decides: between a
// reset and the reload that follows it nothing is known to be gone, so nothing is
// dropped. Blocking: takes the engine's action lock and writes the database, so
// it runs on the blocking pool. Failures are logged, never answered.
void prune_network_queue(const framework::AppHandle& app);

}  // namespace larkspin::output
