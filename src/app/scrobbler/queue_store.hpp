#pragma once
// The draining end of "scrobble_queue": the due rows of one provider made ready
// to send, their removal, the retry bookkeeping with its back-off, and the drop
// of a Last.fm session that the service called invalid. Blocking.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::scrobbler {

inline constexpr std::string_view kReauthRequiredEvent = "lastfm:reauth-required";
inline constexpr std::int64_t kDueBatch = 50;
inline constexpr std::int64_t kMaxAttempts = 10;

struct ScrobbleItem {
    std::int64_t id = 0;
    std::int64_t track_id = 0;
    std::string title;
    std::string artist;                     // the first of artist_names
    std::vector<std::string> artist_names;  // in artist-position order, at least one
    std::optional<std::string> album;       // none when absent or empty
    std::optional<std::int64_t> track_number;   // only when above 0
    std::optional<std::int64_t> duration_secs;  // whole seconds, only when the stored duration is above 0
    std::int64_t played_at_secs = 0;
    std::int64_t retry_count = 0;
};

struct DueRows {
    std::vector<ScrobbleItem> items;            // queue-id order, at most kDueBatch with the others
    std::vector<std::int64_t> without_artist;   // rows that can never be sent
};

// The provider's rows below kMaxAttempts whose wait is over (clock::now_ms()),
// lowest ids first.
tl::expected<DueRows, DatabaseError> load_due(db::Pool& pool, std::string_view provider);
tl::expected<void, DatabaseError> delete_queued(db::Pool& pool, std::int64_t id);
// Deletes the rows in one statement; a failure is logged, the rows come back next pass.
void delete_poisoned(db::Pool& pool, std::span<const std::int64_t> ids);
// Records the `attempts`-th failure: due again after 1 minute × 2^min(attempts − 1, 9).
tl::expected<void, DatabaseError> bump_retry(db::Pool& pool, std::int64_t id, std::int64_t attempts,
                                             std::string_view last_error);
std::int64_t retry_delay_ms(std::int64_t attempts);

// Deletes the Last.fm credential and every queued Last.fm row (each result
// ignored), logs it and calls `announce` with kReauthRequiredEvent. Never fails.
void drop_lastfm_session(db::Pool& pool, const std::function<void(std::string_view)>& announce);

}  // namespace larkspin::scrobbler
