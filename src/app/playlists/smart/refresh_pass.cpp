/*
 * Brings stored custom smart playlists up to date and rewrites only those whose track list
 * differs. refresh_all lists the smart playlists, passes over rules that are not custom and hands
 * the rest to refresh_one, which works out the new list without the write lock. Only a difference
 * leads on to write_members, which takes the lock on the same connection, checks that rules and
 * data still stand and replaces the rows. Unlike materialise, a track that stays keeps its
 * added_at. Ids of rewritten playlists go back through the caller's vector.
 */
#include "app/playlists/smart/refresh_pass.hpp"

#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include <algorithm>

#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/write_lock.hpp"
#include "core/logging/log.hpp"
#include "core/smart_playlists/custom/evaluate.hpp"
#include "core/smart_playlists/rules_json.hpp"

namespace larkspin::smart_playlists::custom {

namespace {

constexpr std::string_view kRefreshLogTarget = "larkspin::smart_playlists::custom";
constexpr std::string_view kListSmart =
    "SELECT id, smart_rules FROM playlist WHERE is_smart = 1 AND smart_rules IS NOT NULL ORDER BY id";
constexpr std::string_view kMembers =
    "SELECT track_id, added_at FROM playlist_track WHERE playlist_id = ? ORDER BY position, track_id";
constexpr std::string_view kRulesNow = "SELECT smart_rules FROM playlist WHERE id = ? AND is_smart = 1";
constexpr std::string_view kDropMembers = "DELETE FROM playlist_track WHERE playlist_id = ?";
constexpr std::string_view kAddMember =
    "INSERT INTO playlist_track (playlist_id, track_id, position, added_at) VALUES (?, ?, ?, ?)";
constexpr std::string_view kStampRefreshed = "UPDATE playlist SET updated_at = ? WHERE id = ?";

struct Candidate {
    std::int64_t id = 0;
    std::string smart_rules;
};

// Collects the whole list before any refresh starts, so no read statement stays open while
// playlists are written.
tl::expected<std::vector<Candidate>, DatabaseError> list_candidates(db::Pool& pool) {
    return pool.with_connection([](db::SqliteConnection& conn) -> tl::expected<std::vector<Candidate>, DatabaseError> {
        auto stmt = conn.bound(kListSmart);
        if (!stmt) return tl::unexpected(stmt.error());
        std::vector<Candidate> rows;
        for (;;) {
            auto more = (*stmt)->step();
            if (!more) return tl::unexpected(more.error());
            if (!*more) return rows;
            rows.push_back(Candidate{(*stmt)->column_int64(0), (*stmt)->column_text(1).value_or("")});
        }
    });
}

// Order counts: 1, 2 against 2, 1 is a change. Giving both end iterators makes lists of different
// length unequal instead of reading past the shorter one.
bool same_tracks(const std::vector<Member>& current, const std::vector<std::int64_t>& next) {
    return std::equal(current.begin(), current.end(), next.begin(), next.end(),
                      [](const Member& m, std::int64_t id) { return m.track_id == id; });
}

// Empty when the playlist is gone, is no longer smart or has NULL rules; write_members treats
// these alike.
tl::expected<std::optional<std::string>, DatabaseError> rules_in_transaction(db::SqliteConnection& tx,
                                                                             std::int64_t playlist_id) {
    auto stmt = tx.bound(kRulesNow, playlist_id);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row) return std::optional<std::string>{};
    return (*stmt)->column_text(0);
}

tl::expected<void, DatabaseError> rewrite_rows(db::SqliteConnection& tx, std::int64_t playlist_id,
                                               const std::vector<Member>& current,
                                               const std::vector<std::int64_t>& next, std::int64_t written_at) {
    // The added times must be known before the delete. With 10 added at 100 and 20 at 200, a new
    // list of 20, 30 written at 900 stores 20 at position 0 with 200 and 30 at position 1 with
    // 900; 10 is dropped.
    std::unordered_map<std::int64_t, std::int64_t> added_at;
    for (const Member& m : current) added_at.emplace(m.track_id, m.added_at);
    if (auto dropped = tx.execute(kDropMembers, playlist_id); !dropped) return dropped;
    std::int64_t position = 0;
    for (const std::int64_t id : next) {
        const auto kept = added_at.find(id);
        auto stmt = tx.bound(kAddMember, playlist_id, id, position,
                             kept == added_at.end() ? written_at : kept->second);
        if (!stmt) return tl::unexpected(stmt.error());
        if (auto done = (*stmt)->run(); !done) return done;
        ++position;
    }
    return tx.execute(kStampRefreshed, written_at, playlist_id);
}

}  // namespace

// Current tracks that still match come first, in their present order, then new matches in
// evaluated order up to `limit`. Current 5, 3, 9 with evaluated 9, 7, 5, 8 and limit 3 gives 5, 9,
// 7: 3 no longer matches and 8 finds no room. `taken` keeps a repeated id from being added twice.
std::vector<std::int64_t> merge_keeping_order(const std::vector<std::int64_t>& current,
                                              const std::vector<std::int64_t>& evaluated, std::size_t limit) {
    const std::unordered_set<std::int64_t> matching(evaluated.begin(), evaluated.end());
    std::unordered_set<std::int64_t> taken;
    std::vector<std::int64_t> merged;
    for (const std::int64_t id : current) {
        if (merged.size() >= limit) return merged;
        if (matching.contains(id) && taken.insert(id).second) merged.push_back(id);
    }
    for (const std::int64_t id : evaluated) {
        if (merged.size() >= limit) return merged;
        if (taken.insert(id).second) merged.push_back(id);
    }
    return merged;
}

tl::expected<std::vector<Member>, DatabaseError> load_members(db::SqliteConnection& conn, std::int64_t playlist_id) {
    auto stmt = conn.bound(kMembers, playlist_id);
    if (!stmt) return tl::unexpected(stmt.error());
    std::vector<Member> members;
    for (;;) {
        auto more = (*stmt)->step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) return members;
        members.push_back(Member{(*stmt)->column_int64(0), (*stmt)->column_int64(1)});
    }
}

tl::expected<std::vector<std::int64_t>, DatabaseError> compute_members(db::SqliteConnection& conn,
                                                                       const CustomRules& rules,
                                                                       const std::vector<Member>& current,
                                                                       std::int64_t now_ms) {
    const std::int64_t limit = rules.effective_limit();
    // Other sorts take the evaluated order as it is. A random sort would give a new order on each
    // pass and rewrite the playlist every time, so it is merged with the current list instead.
    if (rules.sort != CustomSort::Random) return evaluate(conn, limit, rules, now_ms);
    // No limit here, since a limited draw could leave out current tracks that still match and the
    // merge would drop them.
    auto evaluated = evaluate(conn, std::nullopt, rules, now_ms);
    if (!evaluated) return evaluated;
    std::vector<std::int64_t> current_ids;
    current_ids.reserve(current.size());
    for (const Member& m : current) current_ids.push_back(m.track_id);
    return merge_keeping_order(current_ids, *evaluated, static_cast<std::size_t>(limit));
}

// `conn` must be the connection that `version_before` was read on, as the version is compared on
// it again. Returns false when nothing was written.
tl::expected<bool, DatabaseError> write_members(db::PooledConnection conn, std::int64_t playlist_id,
                                                const std::string& stored_rules, const CustomRules& rules,
                                                std::int64_t version_before, std::vector<Member> current,
                                                std::vector<std::int64_t> next, const Clock& clock) {
    auto tx = write_lock::begin_write_on(std::move(conn), "playlist");
    if (!tx) return tl::unexpected(tx.error());
    // Taken once the lock is held, so time spent waiting for it does not make the stamp old. A
    // second evaluation uses the same time.
    const std::int64_t written_at = clock();

    auto text = rules_in_transaction(**tx, playlist_id);
    if (!text) return tl::unexpected(text.error());
    // Deleted, made plain or given new rules since the listing: not ours to write.
    if (!*text || **text != stored_rules) return false;

    auto still_current = evaluation_still_current(**tx, rules, version_before);
    if (!still_current) return tl::unexpected(still_current.error());
    if (!*still_current) {
        // The members are read again too, as the other commit may have changed them, and their
        // order and added times feed the new rows.
        auto reread = load_members(**tx, playlist_id);
        if (!reread) return tl::unexpected(reread.error());
        current = std::move(*reread);
        auto recomputed = compute_members(**tx, rules, current, written_at);
        if (!recomputed) return tl::unexpected(recomputed.error());
        next = std::move(*recomputed);
        // The fresh result may equal the rows now stored, for instance after another writer has
        // already filled the playlist.
        if (same_tracks(current, next)) return false;
    }

    if (auto rewritten = rewrite_rows(**tx, playlist_id, current, next, written_at); !rewritten)
        return tl::unexpected(rewritten.error());
    if (auto done = tx->commit(); !done) return tl::unexpected(done.error());
    return true;
}

tl::expected<bool, DatabaseError> refresh_one(db::Pool& pool, std::int64_t playlist_id,
                                              const std::string& stored_rules, const CustomRules& rules,
                                              const Clock& clock) {
    auto conn = pool.acquire();
    if (!conn) return tl::unexpected(conn.error());
    // Comes before both reads below, so a commit during either of them is noticed in
    // write_members.
    auto version = data_version(**conn);
    if (!version) return tl::unexpected(version.error());
    auto current = load_members(**conn, playlist_id);
    if (!current) return tl::unexpected(current.error());
    auto next = compute_members(**conn, rules, *current, clock());
    if (!next) return tl::unexpected(next.error());
    // An unchanged playlist ends here without asking for the write lock, and its updated_at stays
    // as it was.
    if (same_tracks(*current, *next)) return false;
    return write_members(std::move(*conn), playlist_id, stored_rules, rules, *version, std::move(*current),
                         std::move(*next), clock);
}

// `changed` is added to, not cleared, and stays valid when an error is returned: it then names the
// playlists rewritten before the stop.
tl::expected<void, DatabaseError> refresh_all(db::Pool& pool, std::vector<std::int64_t>& changed) {
    auto candidates = list_candidates(pool);
    if (!candidates) return tl::unexpected(candidates.error());
    const Clock system_clock = [] { return clock::now_ms(); };
    for (const Candidate& row : *candidates) {
        auto parsed = read_rules(row.smart_rules);
        if (!parsed) continue;
        const auto* custom = std::get_if<Custom>(&*parsed);
        if (custom == nullptr) continue;
        auto rewritten = refresh_one(pool, row.id, row.smart_rules, custom->rules, system_clock);
        if (rewritten) {
            if (*rewritten && std::find(changed.begin(), changed.end(), row.id) == changed.end())
                changed.push_back(row.id);
            continue;
        }
        // A busy or locked database would likely hold up the next playlists as well, so the pass
        // ends and the caller gets the error. Any other failure is logged and costs only its own
        // playlist.
        if (db::is_busy_or_locked(rewritten.error())) return tl::unexpected(rewritten.error());
        log::warn(kRefreshLogTarget, "custom smart playlist refresh failed",
                  {{"playlist_id", row.id}, {"err", rewritten.error().message}});
    }
    return {};
}

}  // namespace larkspin::smart_playlists::custom
