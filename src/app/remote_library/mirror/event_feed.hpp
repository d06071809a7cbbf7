#pragma once
// One library's catalogue change feed: the events after the stored position,
// applied to the mirror one after another, the position raised, and the
// server told how far this device has read. Blocking (server and database).
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/remote/remote_error.hpp"

namespace larkspin::db {
class Pool;
}
namespace larkspin::remote {
class RemoteClient;
}

namespace larkspin::remote_library::mirror {

// Counted across the feeds of one walk; the feed never resets them.
struct FeedTally {
    std::int64_t applied = 0;
    std::int64_t own = 0;        // events this device caused, passed over
    std::int64_t unlinked = 0;   // track upserts that turned a confirmed link stale
    std::int64_t skipped = 0;    // events that can never be applied, passed over
    std::int64_t restarted = 0;  // feeds given up after the server refused the position
};

// A feed read that failed: the server's refusal (its code decides whether the
// walk restarts the feed) or the database's failure.
struct FeedFailure {
    std::variant<remote::RemoteRequestError, AppError> cause;
    // The server's error code, when the server refused with one.
    const std::optional<std::string>* server_code() const;
    std::string text() const;
};

}  // namespace larkspin::remote_library::mirror

// The feed is a companion-server operation the mirror borrows, so it goes by the
// server client's name for it.
namespace larkspin::remote::events {

// Reads at most 20 pages of 500 events from after `cursor`. An event that fails
// for a passing reason ends the read at it, without error, so the next walk
// resumes there; one that can never apply is logged and passed over.
tl::expected<void, remote_library::mirror::FeedFailure> apply_feed(const RemoteClient& client, db::Pool& pool,
                                                                   std::string_view library_id,
                                                                   remote_library::mirror::FeedTally& tally,
                                                                   std::int64_t cursor);

}  // namespace larkspin::remote::events
