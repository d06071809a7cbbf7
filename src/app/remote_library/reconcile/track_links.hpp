#pragma once
// Single links between a local track and a server track: creating or
// re-confirming one by its digest proof, and copying a rating or a favourite
// across a confirmed link that still holds on disk. Each change is one
// transaction. Blocking: run on the blocking pool.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/db/pool.hpp"

namespace larkspin::remote_library::links {

// Afterwards the pair is linked "confirmed" with the lower-cased proof and no
// rejection of the pair under that proof remains; or an error and nothing
// changed: "link proof is not a full digest", "one of these tracks is already
// linked elsewhere" (whatever that other link's status), or the database error.
// Re-confirming keeps the link's `confirmed_at` and playback preference.
tl::expected<void, AppError> record_exact_link(db::Pool& pool, std::int64_t local_track_id,
                                               std::string_view remote_track_id, std::string_view proof);

// Both sides' favourite and rating across one confirmed link.
struct VerifiedLinkUserData {
    std::string remote_track_id;
    bool local_favorite = false;
    bool remote_favorite = false;
    std::optional<std::int64_t> local_rating;   // 0..255
    std::optional<std::int64_t> remote_rating;  // stars
};

// On the caller's connection or transaction, after the file check. Fails with
// "confirmed visible reconciliation link not found" (no link, a stale one, an
// unavailable local track, a server track missing from the mirror) or
// "reconciliation link is stale" (the bytes no longer prove it).
tl::expected<VerifiedLinkUserData, AppError> verified_user_data(db::SqliteConnection& conn,
                                                             std::int64_t local_track_id);

// Server stars for a local rating: none 0 (clears), below 26 one star, else
// the nearest of 51 local units per star.
std::uint8_t stars_for_local_rating(std::optional<std::int64_t> rating) noexcept;
// Local rating for server stars: none stays none; stars held to 1..5, 51 each.
std::optional<std::int64_t> local_rating_for_stars(std::optional<std::int64_t> stars) noexcept;

inline constexpr std::string_view kLocalToServer = "local_to_server";
inline constexpr std::string_view kServerToLocal = "server_to_local";

// Copies across the link in `direction`; the direction is tested only after
// the link was found and checked ("invalid user-data copy direction"). A copy to
// the server changes the mirror and queues its change; the caller starts the
// push pass after it returns.
tl::expected<void, AppError> copy_rating(db::Pool& pool, std::int64_t local_track_id, std::string_view direction);

// As copy_rating; answers the local liked state when a copy to the local side
// changed it, else none.
tl::expected<std::optional<bool>, AppError> copy_favorite(db::Pool& pool, std::int64_t local_track_id,
                                                          std::string_view direction);

}  // namespace larkspin::remote_library::links
