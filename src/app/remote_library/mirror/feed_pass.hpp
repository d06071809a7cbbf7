#pragma once
// The change feeds of every library already swept, read before the walk decides
// which albums to skip, so corrections that leave every count unchanged reach
// the mirror in the same walk. Blocking; never fails its caller.
#include <cstdint>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote_library/mirror/event_feed.hpp"

namespace larkspin::remote_library::mirror::events {

// Reads each swept library's feed whose position was not given up. A feed the
// server refuses with "conflict" or "cursor_expired" is restarted; any other
// failure is logged and the next library read. A failure of the pass itself
// zeroes the tally.
void apply_all_feeds(const remote::RemoteClient& client, db::Pool& pool, FeedTally& tally);

// Gives the library's feed up (position -1) and clears the stamp of its albums
// and of every album without a library, so the same walk fetches them all again.
tl::expected<void, AppError> restart_feed(db::Pool& pool, std::string_view library_id);

}  // namespace larkspin::remote_library::mirror::events
