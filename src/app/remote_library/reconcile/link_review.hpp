#pragma once
// The user's review of links one pair at a time: the list with both sides' user
// data, confirming a candidate by reading the local file, rejecting a pair,
// removing a link (so that the same proof is not offered again) and choosing
// which copy plays. Blocking: run on the blocking pool.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/db/pool.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::remote_library::links {

struct ReconciliationLink {
    std::int64_t local_track_id = 0;
    std::string remote_track_id;
    std::string local_title;
    std::optional<std::string> remote_title;  // none once the server track left the mirror
    std::string method;
    std::optional<std::string> verified_full_hash;
    std::string status;
    std::string playback_preference;
    std::int64_t confirmed_at = 0;
    std::int64_t verified_at = 0;
    bool local_favorite = false;
    bool remote_favorite = false;
    std::optional<std::int64_t> local_rating;
    std::optional<std::int64_t> remote_rating;
    std::int64_t local_plays = 0;
    std::int64_t remote_plays = 0;
    std::int64_t combined_plays = 0;  // not a column: the sum of the two counts
};

constexpr auto describe(wire::Tag<ReconciliationLink>) {
    using T = ReconciliationLink;
    return wire::record<T>(
        "ReconciliationLink", wire::field("local_track_id", &T::local_track_id),
        wire::field("remote_track_id", &T::remote_track_id), wire::field("local_title", &T::local_title),
        wire::field("remote_title", &T::remote_title), wire::field("method", &T::method),
        wire::field("verified_full_hash", &T::verified_full_hash), wire::field("status", &T::status),
        wire::field("playback_preference", &T::playback_preference), wire::field("confirmed_at", &T::confirmed_at),
        wire::field("verified_at", &T::verified_at), wire::field("local_favorite", &T::local_favorite),
        wire::field("remote_favorite", &T::remote_favorite), wire::field("local_rating", &T::local_rating),
        wire::field("remote_rating", &T::remote_rating), wire::field("local_plays", &T::local_plays),
        wire::field("remote_plays", &T::remote_plays),
        wire::field("combined_plays", &T::combined_plays).default_init());
}

// Every link whatever its status, by local title without regard to ASCII case,
// then local id; links whose local track row is gone are left out.
tl::expected<std::vector<ReconciliationLink>, AppError> list_links(db::Pool& pool);

// Reads the local file in full (after the cheap size and digest-shape test),
// caches its digest whatever it shows, and links the pair when it equals the
// server's.
tl::expected<void, AppError> confirm_pair(db::Pool& pool, std::int64_t local_track_id,
                                          const std::string& remote_track_id);

// Records that the pair is not the same recording under the server's current
// digest; a repeat keeps the first record.
tl::expected<void, AppError> reject_pair(db::Pool& pool, std::int64_t local_track_id,
                                         const std::string& remote_track_id);

// Deletes the track's link, leaving a rejection of its digest proof so that the
// scan does not offer the pair again; no link is no change.
tl::expected<void, AppError> remove_link(db::Pool& pool, std::int64_t local_track_id);

// "local_first" or "server_first", on a link of any status.
tl::expected<void, AppError> set_preference(db::Pool& pool, std::int64_t local_track_id,
                                            const std::string& preference);

}  // namespace larkspin::remote_library::links
