/*
 * Fills in server tracks that the local mirror knows only in part. Data moves through three steps:
 * the ids come out of the profile database, each one is requested from the server, and the answers
 * go back through the projection store. The list and store steps each ask for the profile's pool
 * themselves, so nothing but plain ids and decoded songs passes between them. There is no error
 * result: a step that fails logs or returns early and hands on whatever it has, which may be
 * nothing.
 */
#include "app/remote/track_backfill.hpp"

#include <string>
#include <unordered_set>
#include <vector>

#include "app/remote/path_segment.hpp"
#include "app/remote/projection_store.hpp"
#include "app/remote/remote_client.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"
#include "core/logging/log.hpp"

namespace larkspin::remote::sync {

namespace {

constexpr std::string_view kBackfillLogTarget = "larkspin::remote::sync";
constexpr std::string_view kTrackPath = "/api/v2/tracks/";
constexpr std::size_t kTracksPerPass = 200;
// A row with neither an artist name nor an artist id is left out, so a track that names no artist
// is not requested because of it.
constexpr std::string_view kMissingArtistIds =
    "SELECT remote_id FROM remote_track\n"
    "          WHERE artist_id IS NULL AND artist IS NOT NULL";

// One id, read by column name: a NULL or a value of another type fails the
// list instead of reading as an empty id or as bytes taken for text.
struct ArtistlessTrackRow {
    std::string remote_id;
};
constexpr auto describe(wire::Tag<ArtistlessTrackRow>) {
    return wire::record<ArtistlessTrackRow>("ArtistlessTrackRow",
                                            wire::field("remote_id", &ArtistlessTrackRow::remote_id));
}

tl::expected<std::vector<std::string>, AppError> ids_missing_artist(db::SqliteConnection& conn) {
    auto stmt = conn.bound(kMissingArtistIds);
    if (!stmt) return tl::unexpected(AppError(stmt.error()));
    auto rows = db::read_rows<ArtistlessTrackRow>(**stmt);
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    std::vector<std::string> out;
    out.reserve(rows->size());
    for (auto& row : *rows) out.push_back(std::move(row.remote_id));
    return out;
}

// The referenced-but-missing ids, then those missing an artist id that are not
// among them; none when the lists cannot be read.
std::vector<std::string> work_list(const RemoteAccess& access, std::int64_t profile_id) {
    auto repo = access.state->profile_pool_for(profile_id);
    if (!repo) return {};
    auto conn = repo->first->acquire();
    if (!conn) return {};
    auto dangling = projection::dangling_track_ids(**conn);
    if (!dangling) {
        log::debug(kBackfillLogTarget, "could not list tracks awaiting metadata",
                   {{"error", dangling.error().to_string()}});
        return {};
    }
    std::vector<std::string> work = std::move(*dangling);
    auto artistless = ids_missing_artist(**conn);
    if (!artistless) {
        log::debug(kBackfillLogTarget, "could not list tracks missing artist_id",
                   {{"error", artistless.error().to_string()}});
        // The dangling ids are already in hand, so a failure here costs only the second list.
        return work;
    }
    // Built once from the dangling ids, before the list grows. With dangling {a, b} and artistless
    // {b, c} the result is {a, b, c}, and b is requested only once.
    const std::unordered_set<std::string> seen(work.begin(), work.end());
    for (auto& id : *artistless) {
        if (!seen.contains(id)) work.push_back(std::move(id));
    }
    return work;
}

// Requests run one after another, and a failed one does not stop the rest. The result can
// therefore be shorter than the number of ids tried, and its positions do not match those of the
// work list.
std::vector<SongItem> fetch_tracks(const RemoteClient& client, const std::vector<std::string>& work) {
    std::vector<SongItem> fetched;
    // Of 450 ids the first 200 are tried. An id that cannot be encoded or fetched still uses up
    // one of the 200.
    const std::size_t count = std::min(work.size(), kTracksPerPass);
    for (std::size_t i = 0; i < count; ++i) {
        const auto segment = client::encode_path_segment(work[i]);
        // The id becomes one segment of the URL path, so it is sent encoded or not at all.
        if (!segment) continue;
        auto song = client.fetch_json<SongItem>(client.request("GET", std::string(kTrackPath) + *segment));
        if (!song) {
            log::debug(kBackfillLogTarget, "track metadata unavailable",
                       {{"failure", song.error().text()}, {"track", work[i]}});
            continue;
        }
        fetched.push_back(std::move(*song));
    }
    return fetched;
}

// Without a pool or a write transaction the fetched songs are simply dropped; their rows stay as
// they were.
void store_tracks(const RemoteAccess& access, std::int64_t profile_id, const std::vector<SongItem>& fetched) {
    auto repo = access.state->profile_pool_for(profile_id);
    if (!repo) return;
    auto tx = state::profile_setting_write_lock(*repo->first);
    if (!tx) return;
    for (const auto& song : fetched) {
        // One song that cannot be cached is logged and passed over, while the others still go into
        // the same transaction.
        if (auto done = projection::cache_song(**tx, song); !done) {
            log::debug(kBackfillLogTarget, "could not cache track metadata; skipping",
                       {{"error", done.error().to_string()}, {"track", song.id}});
        }
    }
    // A failed commit rolls the whole batch back; the next pass fetches it again.
    (void)tx->commit();
}

}  // namespace

void backfill_track_metadata(const RemoteAccess& access, std::int64_t profile_id, const RemoteClient& client) {
    const std::vector<std::string> work = work_list(access, profile_id);
    if (work.empty()) return;
    const std::vector<SongItem> fetched = fetch_tracks(client, work);
    if (work.size() > kTracksPerPass) {
        // The first number counts ids, the second successful answers: 450 ids with 3 failures
        // among the 200 tried log 450 and 197.
        log::info(kBackfillLogTarget, "more tracks await metadata than one pass fetches; the rest follow next pass",
                  {{"total", work.size()}, {"fetched", fetched.size()}});
    }
    store_tracks(access, profile_id, fetched);
}

}  // namespace larkspin::remote::sync
