#pragma once
// Adding channels: one feed by its address, or the feeds of an OPML file as one
// pass. Blocking: a worker thread of the runtime.
#include <cstdint>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/podcast/refresh_context.hpp"
#include "app/podcast/refresh_records.hpp"

namespace larkspin::podcast::refresh {

struct Subscribed {
    std::int64_t channel_id = 0;
    bool already = false;  // the address was followed already; nothing was written
};

tl::expected<Subscribed, PodcastError> subscribe(const RefreshContext& context, std::string_view address);

// Subscribes to each entry in order; private and unusable addresses are refused.
tl::expected<OpmlImportResult, PodcastError> import_feeds(const RefreshContext& context,
                                                       const std::vector<OutlineEntry>& entries);

}  // namespace larkspin::podcast::refresh
