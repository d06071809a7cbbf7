/*
 * Walks the given albums and forgets the enrichment decisions that no longer fit. Each album is
 * read and changed inside its own write transaction, which commits only when a decision was
 * forgotten. The answer tells the caller whether at least one was.
 */
#include "app/library/tag_workshop/album_reopen.hpp"

#include <string_view>

#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/db/write_lock.hpp"
#include "core/enrichment/match_store.hpp"

namespace larkspin::tag_workshop {

namespace {

constexpr std::string_view kAlbumDecision = "SELECT status, release_mbid FROM musicbrainz_album WHERE album_id = ?";
constexpr std::string_view kAppliedStatus = "applied";
// The table whose no-op update takes the write lock for the forget.
constexpr std::string_view kDecisionTable = "musicbrainz_album";

// The decision's state, by column name: a release id of another type fails the
// apply instead of being compared as its bytes and the decision kept.
struct AlbumDecisionRow {
    std::string status;
    std::optional<std::string> release_mbid;
};
constexpr auto describe(wire::Tag<AlbumDecisionRow>) {
    return wire::record<AlbumDecisionRow>("AlbumDecisionRow", wire::field("status", &AlbumDecisionRow::status),
                                          wire::field("release_mbid", &AlbumDecisionRow::release_mbid));
}

// Whether the album has a decision other than one applied with `release_mbid`.
tl::expected<bool, DatabaseError> decision_to_reopen(db::SqliteConnection& conn, std::int64_t album_id,
                                                     const std::optional<std::string>& release_mbid) {
    auto stmt = conn.bound(kAlbumDecision, album_id);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(row.error());
    // No row means that there is no decision to forget.
    if (!*row) return false;
    auto decision = db::read_row<AlbumDecisionRow>(**stmt);
    if (!decision) return tl::unexpected(std::move(decision.error()));
    // Both parts must hold for the decision to stay. Another status is reopened even with the same
    // release id; an applied decision with a null id stays only when `release_mbid` is empty too.
    return !(decision->status == kAppliedStatus && decision->release_mbid == release_mbid);
}

tl::expected<bool, DatabaseError> reopen_one(db::Pool& pool, std::int64_t album_id,
                                             const std::optional<std::string>& release_mbid) {
    // The write lock is taken before the decision is read, so no other writer can change it
    // between the check and the forget.
    auto tx = write_lock::begin_write(pool, kDecisionTable);
    if (!tx) return tl::unexpected(tx.error());
    auto reopen = decision_to_reopen(**tx, album_id, release_mbid);
    // Passes on either the read error or false; with nothing forgotten there is nothing to commit.
    if (!reopen || !*reopen) return reopen;
    if (auto forgotten = enrichment::enrichment_store::forget_album_match(**tx, album_id, clock::now_ms()); !forgotten)
        return tl::unexpected(forgotten.error());
    if (auto committed = tx->commit(); !committed) return tl::unexpected(committed.error());
    return true;
}

}  // namespace

tl::expected<bool, DatabaseError> reopen_album_matches(db::Pool& pool, std::span<const std::int64_t> album_ids,
                                                       const std::optional<std::string>& release_mbid) {
    bool any = false;
    for (const auto album_id : album_ids) {
        auto reopened = reopen_one(pool, album_id, release_mbid);
        if (!reopened) return reopened;
        // Accumulates over the albums, so a later album that is left alone does not undo an
        // earlier true.
        any = any || *reopened;
    }
    return any;
}

}  // namespace larkspin::tag_workshop
