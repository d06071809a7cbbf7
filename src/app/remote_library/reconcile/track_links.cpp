/*
 * Links one local track to one server track on the strength of a digest, and carries a rating or
 * favourite across such a link. record_exact_link checks the proof, looks for a conflicting link
 * and writes the pair inside one transaction. Both copies run through in_copy_transaction, which
 * begins, has verified_user_data load both sides and recheck the file, hands the result to a
 * lambda that writes one side, then commits. The two star conversions are pure functions used only
 * by copy_rating. Errors travel back as values, and a return before the commit leaves nothing
 * changed.
 */
#include "app/remote_library/reconcile/track_links.hpp"

#include <algorithm>
#include <vector>

#include "app/remote/changes/account_writes.hpp"
#include "app/remote/full_digest.hpp"
#include "app/remote_library/reconcile/link_revalidation.hpp"
#include "core/base/clock.hpp"
#include "core/base/strings.hpp"
#include "core/db/row.hpp"
#include "core/db/transaction.hpp"

namespace larkspin::remote_library::links {

namespace {

// Finds a link that shares exactly one side with the wanted pair; the pair itself matches neither
// branch, so re-confirming it is no conflict. With 7 linked to "a", asking for 7 and "b" hits the
// first branch, 8 and "a" the second, 7 and "a" none. Status is not filtered, so an unconfirmed
// link blocks too.
constexpr std::string_view kLinkConflictQuery =
    "SELECT local_track_id, remote_track_id FROM remote_track_link "
    "WHERE (local_track_id = ? AND remote_track_id != ?) "
    "OR (remote_track_id = ? AND local_track_id != ?)";

// The update list leaves out confirmed_at and playback_preference, which is how a re-confirmed
// link keeps them. The conflict clause covers the local id only; a server track held by another
// local track has to be caught by linked_elsewhere first.
constexpr std::string_view kUpsertExactLink =
    "INSERT INTO remote_track_link "
    "(local_track_id, remote_track_id, method, verified_full_hash, status, playback_preference, confirmed_at, "
    "verified_at) "
    "VALUES (?, ?, 'exact_full_hash', ?, 'confirmed', 'local_first', ?, ?) "
    "ON CONFLICT(local_track_id) DO UPDATE SET "
    "remote_track_id = excluded.remote_track_id, method = excluded.method, "
    "verified_full_hash = excluded.verified_full_hash, status = excluded.status, "
    "verified_at = excluded.verified_at";

// The proof is compared as text, so it must be bound in the same lower-cased form as the link's
// hash. A rejection of the pair under a different digest stays.
constexpr std::string_view kDropRejection =
    "DELETE FROM remote_track_match_rejection "
    "WHERE local_track_id = ? AND remote_track_id = ? "
    "AND proof_kind = 'exact_full_hash' AND proof = ?";

// Gives no row unless the link is confirmed, the local track is available and the server track is
// in the mirror. The favourites come from EXISTS and so are never NULL, while a rating is NULL
// when its side has none.
constexpr std::string_view kLinkedUserDataQuery =
    "SELECT l.remote_track_id, t.file_path, l.verified_full_hash, "
    "rt.full_hash AS remote_full_hash, "
    "EXISTS(SELECT 1 FROM liked_track f WHERE f.track_id = t.id) AS local_favorite, "
    "EXISTS(SELECT 1 FROM remote_favorite f "
    "WHERE f.entity_type = 'track' AND f.entity_id = l.remote_track_id) AS remote_favorite, "
    "t.rating AS local_rating, "
    "(SELECT rating FROM remote_rating r "
    "WHERE r.entity_type = 'track' AND r.entity_id = l.remote_track_id) AS remote_rating "
    "FROM remote_track_link l "
    "JOIN track t ON t.id = l.local_track_id AND t.is_available = 1 "
    "JOIN remote_track rt ON rt.remote_id = l.remote_track_id "
    "WHERE l.local_track_id = ? AND l.status = 'confirmed'";

// The link's row, read by column name: a stored value of another type fails the
// read instead of copying a 0 rating or checking an empty path.
struct LinkedUserDataRow {
    std::string remote_track_id;
    std::string file_path;
    // The digest recorded with the link and the mirror's current one are separate values; either
    // may be NULL, and both go to the revalidation.
    std::optional<std::string> verified_full_hash;
    std::optional<std::string> remote_full_hash;
    bool local_favorite = false;
    bool remote_favorite = false;
    std::optional<std::int64_t> local_rating;
    std::optional<std::int64_t> remote_rating;
};
constexpr auto describe(wire::Tag<LinkedUserDataRow>) {
    using R = LinkedUserDataRow;
    // These names must equal the column names and aliases of kLinkedUserDataQuery, since the row
    // is read by name and not by position.
    return wire::record<R>("LinkedUserDataRow", wire::field("remote_track_id", &R::remote_track_id),
                           wire::field("file_path", &R::file_path),
                           wire::field("verified_full_hash", &R::verified_full_hash),
                           wire::field("remote_full_hash", &R::remote_full_hash),
                           wire::field("local_favorite", &R::local_favorite),
                           wire::field("remote_favorite", &R::remote_favorite),
                           wire::field("local_rating", &R::local_rating),
                           wire::field("remote_rating", &R::remote_rating));
}

tl::expected<bool, DatabaseError> linked_elsewhere(db::SqliteConnection& tx, std::int64_t local_id,
                                                   std::string_view remote_id) {
    // The four placeholders take local, remote, remote, local: each branch matches one side and
    // excludes the other.
    auto stmt = tx.bound(kLinkConflictQuery, local_id, remote_id, remote_id, local_id);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(row.error());
    // step answers whether there is a row, and one row is enough to prove a conflict.
    return *row;
}

tl::expected<void, AppError> invalid_direction() {
    return tl::unexpected(AppError::other("invalid user-data copy direction"));
}

// The begin, the verified read and the commit shared by both copies.
template <class Copy>
auto in_copy_transaction(db::Pool& pool, std::int64_t local_id, Copy&& copy)
    -> decltype(copy(std::declval<db::SqliteConnection&>(), std::declval<const VerifiedLinkUserData&>())) {
    // A plain begin: the file check below reads a whole file, and other writers
    // keep the write lock until the copy's first write takes it.
    auto tx = db::Transaction::begin(pool);
    if (!tx) return tl::unexpected(AppError(std::move(tx.error())));
    // The check runs in the same transaction as the write, so the copy acts on the values that
    // were read beside the verified link.
    auto data = verified_user_data(**tx, local_id);
    if (!data) return tl::unexpected(std::move(data.error()));
    auto copied = copy(**tx, *data);
    // Leaving without a commit drops whatever the copy had written, so a failed copy changes
    // neither side.
    if (!copied) return copied;
    if (auto done = tx->commit(); !done) return tl::unexpected(AppError(std::move(done.error())));
    return copied;
}

}  // namespace

tl::expected<void, AppError> record_exact_link(db::Pool& pool, std::int64_t local_track_id,
                                               std::string_view remote_track_id, std::string_view proof) {
    // Tested before the transaction begins, so a malformed proof costs no database work.
    if (!remote::catalogue::is_full_digest(proof)) return tl::unexpected(AppError::other("link proof is not a full digest"));
    // One spelling for both statements below: a proof given in capitals still finds and removes a
    // rejection stored in lower case.
    const auto digest = base::to_lower_ascii(proof);
    const auto now = clock::now_ms();
    auto tx = db::Transaction::begin(pool);
    if (!tx) return tl::unexpected(AppError(std::move(tx.error())));
    // Looked up inside the transaction that writes the link, not before it, so that the check and
    // the write belong together.
    auto conflict = linked_elsewhere(**tx, local_track_id, remote_track_id);
    if (!conflict) return tl::unexpected(AppError(std::move(conflict.error())));
    if (*conflict) return tl::unexpected(AppError::other("one of these tracks is already linked elsewhere"));
    // The time is bound twice, for confirmed_at and verified_at. A new link takes both, an
    // existing one only verified_at.
    if (auto done = (*tx)->execute(kUpsertExactLink, local_track_id, remote_track_id, digest, now, now); !done)
        return tl::unexpected(AppError(std::move(done.error())));
    // Shares the link's transaction, so a pair cannot end up both linked and rejected under this
    // digest. Deleting no row is the normal case and no error.
    if (auto done = (*tx)->execute(kDropRejection, local_track_id, remote_track_id, digest); !done)
        return tl::unexpected(AppError(std::move(done.error())));
    if (auto done = tx->commit(); !done) return tl::unexpected(AppError(std::move(done.error())));
    return {};
}

tl::expected<VerifiedLinkUserData, AppError> verified_user_data(db::SqliteConnection& conn,
                                                             std::int64_t local_track_id) {
    auto stmt = conn.bound(kLinkedUserDataQuery, local_track_id);
    if (!stmt) return tl::unexpected(AppError(std::move(stmt.error())));
    auto rows = db::read_rows<LinkedUserDataRow>(**stmt);
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    // The query's joins and filters all end here as the same error; the caller cannot tell a
    // missing link from an unavailable track.
    if (rows->empty()) return tl::unexpected(AppError::other("confirmed visible reconciliation link not found"));
    auto& row = rows->front();
    VerifiedLinkUserData data{row.remote_track_id, row.local_favorite, row.remote_favorite, row.local_rating,
                              row.remote_rating};
    // The revalidation takes a batch, so the single link is wrapped as a list of one and its
    // verdict looked up by the local id below.
    const std::vector<reconciliation::LinkRevalidationItem> item{
        {std::move(row.file_path), std::move(row.verified_full_hash), std::move(row.remote_full_hash),
         local_track_id}};
    auto valid = reconciliation::revalidate_links(item);
    if (!valid) return tl::unexpected(std::move(valid.error()));
    // A completed check with a negative verdict is a different error from a check that could not
    // run, which was passed on above.
    if (!(*valid)[local_track_id]) return tl::unexpected(AppError::other("reconciliation link is stale"));
    return data;
}

std::uint8_t stars_for_local_rating(std::optional<std::int64_t> rating) noexcept {
    if (!rating) return 0;
    // The formula below would round 25 to (125 + 127) / 255 = 0, and 0 means no rating to the
    // server. This branch keeps any rating that exists, even 0 or a negative one, at one star or
    // more.
    if (*rating < 26) return 1;
    const auto r = std::clamp<std::int64_t>(*rating, 0, 255);
    // Adding 127 before the division rounds to the nearest star: 76 gives 507 / 255 = 1, 77 gives
    // 512 / 255 = 2, and 255 gives 1402 / 255 = 5.
    return static_cast<std::uint8_t>((5 * r + 127) / 255);
}

std::optional<std::int64_t> local_rating_for_stars(std::optional<std::int64_t> stars) noexcept {
    if (!stars) return std::nullopt;
    // The results convert back to the same stars: 3 becomes 153, and (765 + 127) / 255 is 3 again.
    // A stored 0 becomes 51, since only a missing value clears the local rating.
    return 51 * std::clamp<std::int64_t>(*stars, 1, 5);
}

tl::expected<void, AppError> copy_rating(db::Pool& pool, std::int64_t local_track_id, std::string_view direction) {
    return in_copy_transaction(pool, local_track_id,
                               [&](db::SqliteConnection& tx, const VerifiedLinkUserData& data)
                                   -> tl::expected<void, AppError> {
                                   // A missing local rating reaches the server as 0 stars, while
                                   // in the other direction a missing server rating is written as
                                   // NULL; either way the copy clears the target.
                                   if (direction == kLocalToServer)
                                       return remote::write::set_rating(tx, "track", data.remote_track_id,
                                                                        stars_for_local_rating(data.local_rating));
                                   if (direction != kServerToLocal) return invalid_direction();
                                   if (auto done = tx.execute("UPDATE track SET rating = ? WHERE id = ?",
                                                              local_rating_for_stars(data.remote_rating),
                                                              local_track_id);
                                       !done)
                                       return tl::unexpected(AppError(std::move(done.error())));
                                   return {};
                               });
}

tl::expected<std::optional<bool>, AppError> copy_favorite(db::Pool& pool, std::int64_t local_track_id,
                                                          std::string_view direction) {
    return in_copy_transaction(
        pool, local_track_id,
        [&](db::SqliteConnection& tx, const VerifiedLinkUserData& data) -> tl::expected<std::optional<bool>, AppError> {
            if (direction == kLocalToServer) {
                // Sends the local state even when both sides already agree. The answer is none
                // because the local side was not touched.
                auto done = remote::write::set_favorite(tx, "track", data.remote_track_id, data.local_favorite);
                if (!done) return tl::unexpected(std::move(done.error()));
                return std::nullopt;
            }
            if (direction != kServerToLocal) return tl::unexpected(AppError::other("invalid user-data copy direction"));
            // Writing an already liked track again replaces its row and moves liked_at to now;
            // deleting a row that does not exist is harmless.
            auto done = data.remote_favorite
                            ? tx.execute("INSERT OR REPLACE INTO liked_track (track_id, liked_at) VALUES (?, ?)",
                                         local_track_id, clock::now_ms())
                            : tx.execute("DELETE FROM liked_track WHERE track_id = ?", local_track_id);
            if (!done) return tl::unexpected(AppError(std::move(done.error())));
            // Compares the states read before the write. Local liked and server not liked deletes
            // the row and answers false; two equal states answer none.
            if (data.local_favorite == data.remote_favorite) return std::nullopt;
            return std::optional<bool>(data.remote_favorite);
        });
}

}  // namespace larkspin::remote_library::links
