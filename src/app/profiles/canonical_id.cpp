/*
 * Makes sure that a profile row carries a canonical id, in three steps: read, conditional update,
 * read again. The update is what settles a race, and the second read tells a filled row from one
 * that no longer exists.
 */
#include "app/profiles/canonical_id.hpp"

#include <string>

#include "app/db/profile_meta.hpp"
#include "core/db/pool.hpp"

namespace larkspin::profile_meta {

namespace {

// The NULL test makes the loser of a race change no rows, so the id stored first stays.
constexpr std::string_view kFill = "UPDATE profile SET canonical_id = ? WHERE id = ? AND canonical_id IS NULL";

}  // namespace

tl::expected<void, AppError> ensure_canonical_id(db::Pool& app_pool, std::int64_t profile_id) {
    auto current = canonical_id(app_pool, profile_id);
    if (!current) return tl::unexpected(current.error());
    if (*current) return {};
    const std::string fresh = new_uuid_v4();
    auto filled = app_pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        auto stmt = conn.bound(kFill, fresh, profile_id);
        if (!stmt) return tl::unexpected(stmt.error());
        return (*stmt)->run();
    });
    if (!filled) return tl::unexpected(AppError(filled.error()));
    // An update that matched nothing is not an error in SQL, so only this read shows whether the
    // row is still there. The id found may be another caller's, not `fresh`.
    auto stored = canonical_id(app_pool, profile_id);
    if (!stored) return tl::unexpected(stored.error());
    if (!*stored) {
        return tl::unexpected(AppError::other("profile " + std::to_string(profile_id) +
                                              " disappeared mid-ensure_canonical_id"));
    }
    return {};
}

}  // namespace larkspin::profile_meta
