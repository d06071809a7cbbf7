#pragma once
// Listing many folders of one source with a few listings in flight at once, as
// the walk of a share does level by level. Each listing is the time-limited
// folder listing of timed_calls (offline refusal, the list limit, the outcome
// recorded in the source's health); the caller's thread does the waiting, so no
// call thread waits on another.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/netlib/backend.hpp"

namespace larkspin::netlib {

class LiveNetworkSource;

// Handed one finished listing at a time, on the caller's thread, in the order the
// listings finish; answers false to stop: the listings still running are
// abandoned (their outcomes are dropped) and no further one starts.
using ListingSink = std::function<bool(const std::string& folder, NetResult<std::vector<RemoteEntry>> entries)>;

// Lists `folders`, at most `in_flight` (at least 1) at a time, each under the
// list limit. Blocks until every listing was handed on or the sink stopped.
void list_folders_concurrently(const std::shared_ptr<LiveNetworkSource>& source,
                               const std::vector<std::string>& folders, std::size_t in_flight,
                               const ListingSink& sink);

}  // namespace larkspin::netlib
