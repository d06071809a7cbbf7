/*
 * Serves the commands on links between local and server tracks: listing them, confirming or
 * rejecting a candidate pair, removing a link and setting its playback preference. Confirming
 * demands equal sizes and then a fresh hash of the local file before the link is recorded.
 * Rejecting stores the pair together with the digest that made it a candidate, and removing a link
 * proven by exact content stores the same kind of rejection in the transaction that deletes it.
 * Database errors are passed on as they are, while refusals carry their own message.
 */
#include "app/remote_library/reconcile/link_review.hpp"

#include <exception>
#include <string_view>

#include "app/remote/full_digest.hpp"
#include "app/remote_library/reconcile/full_hash_cache.hpp"
#include "app/remote_library/reconcile/track_links.hpp"
#include "app/state/profile_slot.hpp"
#include "core/base/blocking_task.hpp"
#include "core/base/clock.hpp"
#include "core/base/strings.hpp"
#include "core/db/row.hpp"
#include "core/scanner/extract/file_hash.hpp"

namespace larkspin::remote_library::links {

namespace {

// Likes, ratings and plays come from subqueries rather than joins, so a track with many plays
// still gives one row per link. The inner join drops a link whose local track is gone; the left
// join keeps one whose server track is not mirrored, with a null remote title. The track id breaks
// ties between equal titles, which keeps the order stable.
constexpr std::string_view kListLinksQuery =
    "SELECT l.local_track_id, l.remote_track_id, t.title AS local_title, rt.title AS remote_title, l.method, "
    "l.verified_full_hash, l.status, l.playback_preference, l.confirmed_at, l.verified_at, "
    "EXISTS(SELECT 1 FROM liked_track f WHERE f.track_id = l.local_track_id) AS local_favorite, "
    "EXISTS(SELECT 1 FROM remote_favorite f "
    "WHERE f.entity_type = 'track' AND f.entity_id = l.remote_track_id) AS remote_favorite, "
    "t.rating AS local_rating, "
    "(SELECT rating FROM remote_rating r "
    "WHERE r.entity_type = 'track' AND r.entity_id = l.remote_track_id) AS remote_rating, "
    "(SELECT COUNT(*) FROM play_event p WHERE p.track_id = l.local_track_id) AS local_plays, "
    "(SELECT COUNT(*) FROM remote_history h WHERE h.track_remote_id = l.remote_track_id) AS remote_plays "
    "FROM remote_track_link l "
    "JOIN track t ON t.id = l.local_track_id "
    "LEFT JOIN remote_track rt ON rt.remote_id = l.remote_track_id "
    "ORDER BY lower(t.title), l.local_track_id";

// The two tables share no key here: the join pairs exactly the two ids given. The server id is
// bound first, then the local one.
constexpr std::string_view kCandidatePairQuery =
    "SELECT t.file_path, t.file_size, t.file_modified, rt.size AS remote_size, rt.full_hash "
    "FROM track t JOIN remote_track rt ON rt.remote_id = ? "
    "WHERE t.id = ? AND t.is_available = 1";

// A missing server track gives no row at all, while a missing local track gives a row with
// local_exists 0, so the two cases can be told apart. A link on either side counts as linked, even
// one to a different partner.
constexpr std::string_view kRejectCheckQuery =
    "SELECT rt.full_hash, "
    "EXISTS(SELECT 1 FROM track t WHERE t.id = ?) AS local_exists, "
    "EXISTS(SELECT 1 FROM remote_track_link l WHERE l.local_track_id = ? OR l.remote_track_id = ?) AS linked "
    "FROM remote_track rt WHERE rt.remote_id = ?";

// Rejecting the same pair again is not an error: where the table's uniqueness rule finds a
// duplicate, the insert is skipped and the earlier row keeps its rejected_at.
constexpr std::string_view kInsertRejection =
    "INSERT OR IGNORE INTO remote_track_match_rejection "
    "(local_track_id, remote_track_id, proof_kind, proof, rejected_at) "
    "VALUES (?, ?, 'exact_full_hash', ?, ?)";

constexpr std::string_view kLinkProofQuery =
    "SELECT remote_track_id, method, verified_full_hash FROM remote_track_link WHERE local_track_id = ?";

// The rows of these commands, read by column name: a value of another type
// fails the command with the database error instead of hashing an empty path,
// comparing a size of 0 or taking stored bytes for a digest.
struct CandidatePair {
    std::string file_path;
    std::int64_t file_size = 0;
    std::int64_t file_modified = 0;
    std::optional<std::int64_t> remote_size;
    std::optional<std::string> full_hash;
};
constexpr auto describe(wire::Tag<CandidatePair>) {
    using R = CandidatePair;
    return wire::record<R>("CandidatePair", wire::field("file_path", &R::file_path),
                           wire::field("file_size", &R::file_size), wire::field("file_modified", &R::file_modified),
                           wire::field("remote_size", &R::remote_size), wire::field("full_hash", &R::full_hash));
}

struct RejectCheckRow {
    std::optional<std::string> full_hash;
    bool local_exists = false;
    bool linked = false;
};
constexpr auto describe(wire::Tag<RejectCheckRow>) {
    using R = RejectCheckRow;
    return wire::record<R>("RejectCheckRow", wire::field("full_hash", &R::full_hash),
                           wire::field("local_exists", &R::local_exists), wire::field("linked", &R::linked));
}

struct LinkProofRow {
    std::string remote_track_id;
    std::string method;
    std::optional<std::string> verified_full_hash;
};
constexpr auto describe(wire::Tag<LinkProofRow>) {
    using R = LinkProofRow;
    return wire::record<R>("LinkProofRow", wire::field("remote_track_id", &R::remote_track_id),
                           wire::field("method", &R::method),
                           wire::field("verified_full_hash", &R::verified_full_hash));
}

// The first row of the statement, or none.
template <class Row>
tl::expected<std::optional<Row>, DatabaseError> first_of(db::SqliteStatement& stmt) {
    // Every row is decoded before the first is taken, so an unreadable later row fails the call
    // too.
    auto rows = db::read_rows<Row>(stmt);
    if (!rows) return tl::unexpected(std::move(rows.error()));
    if (rows->empty()) return std::optional<Row>();
    return std::optional<Row>(std::move(rows->front()));
}

tl::expected<std::optional<CandidatePair>, DatabaseError> load_candidate_pair(db::Pool& pool, std::int64_t local_id,
                                                                              const std::string& remote_id) {
    return pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<CandidatePair>, DatabaseError> {
            auto stmt = conn.bound(kCandidatePairQuery, remote_id, local_id);
            if (!stmt) return tl::unexpected(stmt.error());
            return first_of<CandidatePair>(**stmt);
        });
}

}  // namespace

tl::expected<std::vector<ReconciliationLink>, AppError> list_links(db::Pool& pool) {
    auto listed = pool.with_connection(
        [](db::SqliteConnection& conn) -> tl::expected<std::vector<ReconciliationLink>, DatabaseError> {
            auto stmt = conn.cached(kListLinksQuery);
            if (!stmt) return tl::unexpected(stmt.error());
            // By column name: a value that does not read fails the whole list.
            return db::read_rows<ReconciliationLink>(**stmt);
        });
    if (!listed) return tl::unexpected(AppError(std::move(listed.error())));
    // The statement does not select this sum, so it is filled in afterwards: 3 local and 4 server
    // plays give 7.
    for (auto& link : *listed) link.combined_plays = link.local_plays + link.remote_plays;
    return std::move(*listed);
}

tl::expected<void, AppError> confirm_pair(db::Pool& pool, std::int64_t local_track_id,
                                          const std::string& remote_track_id) {
    auto pair = load_candidate_pair(pool, local_track_id, remote_track_id);
    if (!pair) return tl::unexpected(AppError(std::move(pair.error())));
    if (!*pair) return tl::unexpected(AppError::other("local or remote track is unavailable"));
    const auto& p = **pair;
    const std::string remote_full_hash = p.full_hash.value_or("");  // a null digest reads as the empty text
    // The cheap tests come before the file is read. A row of 500 bytes against a server size of
    // 501 is refused here without hashing, and so is a server track whose size is unknown.
    if (!p.remote_size || p.file_size != *p.remote_size || !remote::catalogue::is_full_digest(remote_full_hash))
        return tl::unexpected(AppError::other("tracks do not share a valid exact-content candidate"));

    auto joined = base::run_blocking_task([&] { return scanner::extract::full_file_hash(p.file_path); });
    if (!joined) return tl::unexpected(AppError::other("hash task failed: " + joined.error()));
    if (!*joined) return tl::unexpected(AppError::other("local file could not be read"));
    std::string digest = std::move(**joined);
    const hashing::FullHashEntry entry{local_track_id, digest, p.file_size, p.file_modified};
    // Stored before the comparison, because the digest describes the local file whether or not it
    // matches the server's. A failed store does not stop the confirmation.
    hashing::store_full_hashes(pool, {&entry, 1});
    if (!base::equals_ignore_ascii_case(digest, remote_full_hash))
        return tl::unexpected(AppError::other("track contents no longer match"));
    // Reached once the bytes just read agree with the server's digest; the server's spelling of it
    // is what gets recorded as proof.
    return record_exact_link(pool, local_track_id, remote_track_id, remote_full_hash);
}

tl::expected<void, AppError> reject_pair(db::Pool& pool, std::int64_t local_track_id,
                                         const std::string& remote_track_id) {
    auto done = pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, AppError> {
        // Bound in the order of the placeholders: the local id twice, then the server id twice.
        auto stmt = conn.bound(kRejectCheckQuery, local_track_id, local_track_id, remote_track_id, remote_track_id);
        if (!stmt) return tl::unexpected(AppError(std::move(stmt.error())));
        auto row = first_of<RejectCheckRow>(**stmt);
        if (!row) return tl::unexpected(AppError(std::move(row.error())));
        if (!*row) return tl::unexpected(AppError::other("remote track is unavailable"));
        const auto digest = (*row)->full_hash.value_or("");
        if (!(*row)->local_exists || !remote::catalogue::is_full_digest(digest))
            return tl::unexpected(AppError::other("candidate is unavailable"));
        // A linked track has to lose its link through remove_link first, so that a pair is not
        // recorded as both linked and rejected by this command.
        if ((*row)->linked) return tl::unexpected(AppError::other("linked tracks cannot be rejected"));
        // Lower case gives one digest one spelling, so a proof sent in capitals is stored as the
        // same text as its lower-case form.
        if (auto inserted = conn.execute(kInsertRejection, local_track_id, remote_track_id,
                                         base::to_lower_ascii(digest), clock::now_ms());
            !inserted)
            return tl::unexpected(AppError(std::move(inserted.error())));
        return {};
    });
    return done;
}

tl::expected<void, AppError> remove_link(db::Pool& pool, std::int64_t local_track_id) {
    // The write lock from the start: a plain transaction that reads the link and
    // then writes fails outright when another writer commits in between.
    auto tx = state::profile_setting_write_lock(pool);
    if (!tx) return tl::unexpected(std::move(tx.error()));
    // Reading the link, recording the rejection and deleting the link succeed or fail together.
    // Each early return skips the commit, so a link is not lost without its rejection, nor a
    // rejection kept beside a surviving link.
    auto written = [&]() -> tl::expected<void, DatabaseError> {
        auto stmt = (*tx)->bound(kLinkProofQuery, local_track_id);
        if (!stmt) return tl::unexpected(stmt.error());
        auto link = first_of<LinkProofRow>(**stmt);
        if (!link) return tl::unexpected(std::move(link.error()));
        const auto proof = *link ? remote::catalogue::full_hash_or_none((*link)->verified_full_hash) : std::nullopt;
        // A link made by another method, or one whose stored digest is not a full one, has no
        // exact proof to reject, so it is deleted without leaving a rejection.
        if (*link && (*link)->method == "exact_full_hash" && proof)
            if (auto kept = (*tx)->execute(kInsertRejection, local_track_id, (*link)->remote_track_id,
                                           base::to_lower_ascii(*proof), clock::now_ms());
                !kept)
                return kept;
        // With no link for the track this deletes nothing and the call still succeeds, which makes
        // a repeated removal harmless.
        if (auto deleted = (*tx)->execute("DELETE FROM remote_track_link WHERE local_track_id = ?", local_track_id);
            !deleted)
            return deleted;
        return tx->commit();
    }();
    if (!written) return tl::unexpected(AppError(std::move(written.error())));
    return {};
}

tl::expected<void, AppError> set_preference(db::Pool& pool, std::int64_t local_track_id,
                                            const std::string& preference) {
    // Checked before the database is touched, so an unknown word is reported as such even when the
    // track has no link.
    if (preference != "local_first" && preference != "server_first")
        return tl::unexpected(AppError::other("invalid playback preference"));
    auto changed = pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::int64_t, DatabaseError> {
        auto done = conn.execute("UPDATE remote_track_link SET playback_preference = ? WHERE local_track_id = ?",
                                 preference, local_track_id);
        if (!done) return tl::unexpected(done.error());
        // Read on the same connection straight after the update, since the count belongs to that
        // connection's latest change and another statement could replace it.
        return conn.changes();
    });
    if (!changed) return tl::unexpected(AppError(std::move(changed.error())));
    // SQLite counts the rows matched, not those whose value differs, so setting the preference a
    // link already has gives 1 and succeeds; 0 means the track has no link.
    if (*changed == 0) return tl::unexpected(AppError::other("reconciliation link not found"));
    return {};
}

}  // namespace larkspin::remote_library::links
