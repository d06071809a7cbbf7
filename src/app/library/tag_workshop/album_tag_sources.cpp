/*
 * Fetches tag suggestions for a local album from Deezer without writing anything. The search
 * builds a query from the album's title and artist and turns the hits into sources to choose from.
 * The proposals then read the album's available tracks, fetch the chosen album and its full
 * listing, and let the matcher pair the two sides by index. Both entry points refuse in offline
 * mode before a request is sent, and database work is finished before the network is used.
 */
#include "app/library/tag_workshop/album_tag_sources.hpp"

#include <string>

#include "app/preferences/offline.hpp"
#include "app/state/app_state.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/deezer/errors.hpp"
#include "core/deezer/records.hpp"
#include "core/enrichment/album_match.hpp"

namespace larkspin::tag_workshop {
namespace {

constexpr std::string_view kOfflineFetch = "offline mode is on — turn it off to fetch tags";

// Coded, so that the interface can word the refusal itself.
AppError offline_fetch_refusal() { return AppError::coded(ErrorCode::OfflineTagFetch, std::string(kOfflineFetch)); }
constexpr std::string_view kNoListing = "this release has no track listing on Deezer";
// The left join keeps an album without an artist: its row comes back with a null name instead of
// being absent.
constexpr std::string_view kSourceAlbumHead =
    "SELECT al.title, ar.name FROM album al LEFT JOIN artist ar ON ar.id = al.artist_id WHERE al.id = ?";
// The inner select orders the credited names by position before they are joined. A missing disc
// number sorts as disc 1 and a missing track number as 9999, so unnumbered tracks come after the
// numbered ones of their disc, by title.
constexpr std::string_view kProposalAlbumTracks =
    "SELECT t.id AS id, t.file_path AS file_path, t.title AS title, t.duration_ms AS duration_ms,"
    " t.track_number AS track_number, t.disc_number AS disc_number, t.year AS year,"
    " (SELECT GROUP_CONCAT(name, '; ') FROM (SELECT ar.name FROM track_artist ta JOIN artist ar"
    " ON ar.id = ta.artist_id WHERE ta.track_id = t.id ORDER BY ta.position)) AS artists,"
    " al.title AS album FROM track t LEFT JOIN album al ON al.id = t.album_id"
    " WHERE t.album_id = ? AND t.is_available = 1"
    " ORDER BY COALESCE(t.disc_number, 1), COALESCE(t.track_number, 9999), t.title";

using deezer::DeezerAlbumTrack;
using deezer::DeezerError;

// One available track of the album, read by column name: a value of another
// storage class fails the proposals rather than reading as 0 or "".
struct AlbumTagTrackRow {
    std::int64_t id = 0;
    std::string file_path;
    std::string title;
    std::int64_t duration_ms = 0;
    std::optional<std::int64_t> track_number;
    std::optional<std::int64_t> disc_number;
    std::optional<std::int64_t> year;
    std::optional<std::string> artists;  // credited names joined with "; "
    std::optional<std::string> album;
};

constexpr auto describe(wire::Tag<AlbumTagTrackRow>) {
    using T = AlbumTagTrackRow;
    return wire::record<T>("AlbumTagTrackRow", wire::field("id", &T::id), wire::field("file_path", &T::file_path),
                           wire::field("title", &T::title), wire::field("duration_ms", &T::duration_ms),
                           wire::field("track_number", &T::track_number),
                           wire::field("disc_number", &T::disc_number), wire::field("year", &T::year),
                           wire::field("artists", &T::artists), wire::field("album", &T::album));
}
constexpr bool null_reads_zero(wire::Tag<AlbumTagTrackRow>) { return true; }

// The row split by use: the snapshot goes to the answer as the present values, while the duration
// and disc number serve only the matching.
struct ProposalLocalRow {
    std::int64_t id = 0;
    std::string file_path;
    TagSnapshot current;
    std::int64_t duration_ms = 0;
    std::optional<std::int64_t> disc_number;
};

AppError deezer_failure(std::string_view what, const DeezerError& error) {
    return AppError::other(std::string(what) + deezer::to_string(error));
}

// Three outcomes: a database error, none when the album does not exist, or its title with an
// optional artist.
tl::expected<std::optional<std::pair<std::string, std::optional<std::string>>>, DatabaseError> source_album_head(
    db::SqliteConnection& conn, std::int64_t album_id) {
    auto stmt = conn.bound(kSourceAlbumHead, album_id);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row) return std::nullopt;
    // A null title becomes an empty text, but a null artist stays empty so that the query can
    // leave it out.
    return std::optional(std::pair((*stmt)->column_text(0).value_or(""), (*stmt)->column_text(1)));
}

tl::expected<std::vector<ProposalLocalRow>, DatabaseError> proposal_album_tracks(db::SqliteConnection& conn,
                                                                     std::int64_t album_id) {
    auto stmt = conn.bound(kProposalAlbumTracks, album_id);
    if (!stmt) return tl::unexpected(stmt.error());
    auto read = db::read_rows<AlbumTagTrackRow>(**stmt);
    if (!read) return tl::unexpected(read.error());
    std::vector<ProposalLocalRow> rows;
    rows.reserve(read->size());
    for (auto& row : *read)
        rows.push_back({row.id, std::move(row.file_path),
                        TagSnapshot{std::move(row.title), std::move(row.artists), std::move(row.album), row.year,
                                    row.track_number},
                        row.duration_ms, row.disc_number});
    return rows;
}

// The whole listing, page by page while a page holds tracks and names a next one.
tl::expected<std::vector<DeezerAlbumTrack>, DeezerError> track_listing(const metadata::DeezerClient& client,
                                                                      std::int64_t deezer_album_id) {
    const std::string path = "/album/" + std::to_string(deezer_album_id) + "/tracks";
    std::vector<DeezerAlbumTrack> tracks;
    // The offset of each request is the number of tracks gathered so far: after a first page of
    // 100 tracks the second asks from index 100. This stays right when a page is shorter than the
    // limit.
    for (std::size_t requests = 1;; ++requests) {
        const metadata::QueryPair query[] = {{"index", std::to_string(tracks.size())},
                                             {"limit", std::to_string(kListingPageSize)}};
        // Only a 429 ends the listing by its status: any other page is judged by
        // its body, so a refusal reads as Deezer's own error object.
        auto page = client.get<deezer::DeezerSearchResponse<DeezerAlbumTrack>>(
            path, query, metadata::DeezerClient::ErrorStatus::ReadsBody);
        if (!page) return tl::unexpected(std::move(page.error()));
        // An empty page ends the loop even if it names a next one, because the offset would not
        // move and the same page would be asked for again.
        const bool more = !page->data.empty() && page->next.has_value();
        tracks.insert(tracks.end(), std::make_move_iterator(page->data.begin()),
                      std::make_move_iterator(page->data.end()));
        // At the page cap the tracks gathered so far are returned as the listing, not as an error.
        if (!more || requests >= kMaxListingPages) return tracks;
    }
}

// Keeps the order of the rows, because the matcher's local index is used to find the row again; a
// skipped row would shift the later ones.
std::vector<enrichment::MatcherTrack> local_side(const std::vector<ProposalLocalRow>& rows) {
    std::vector<enrichment::MatcherTrack> side;
    for (const auto& row : rows)
        side.push_back({row.duration_ms, row.current.track_number, row.disc_number, row.current.title.value_or("")});
    return side;
}

// Also keeps the listing's order, for the release index of each pair.
std::vector<enrichment::MatcherTrack> deezer_side(const std::vector<DeezerAlbumTrack>& tracks) {
    std::vector<enrichment::MatcherTrack> side;
    for (const auto& track : tracks) {
        std::optional<std::int64_t> duration;
        // Deezer gives seconds and the local side milliseconds: 215 becomes 215000. A missing
        // duration stays empty instead of reading as 0.
        if (track.duration) duration = *track.duration * 1000;
        side.push_back({duration, track.track_position, track.disk_number, track.title});
    }
    return side;
}

}  // namespace

// Reads the first four characters only: "1997-05-12" gives 1997 and "0000" gives 0. A leading sign
// takes one of the four places, so "-123" gives -123. A shorter text, or another character among
// the four as in "19a7", gives none.
std::optional<std::int64_t> deezer_year(const std::optional<std::string>& release_date) {
    if (!release_date || release_date->size() < 4) return std::nullopt;
    const std::string_view head(release_date->data(), 4);
    std::size_t at = 0;
    bool negative = false;
    if (head[0] == '+' || head[0] == '-') {
        negative = head[0] == '-';
        at = 1;
    }
    if (at == head.size()) return std::nullopt;
    std::int64_t value = 0;
    for (; at < head.size(); ++at) {
        if (head[at] < '0' || head[at] > '9') return std::nullopt;
        value = value * 10 + (head[at] - '0');
    }
    return negative ? -value : value;
}

// Cuts after the last slash or backslash, so "Music\\01.flac" and "Music/01.flac" both give
// "01.flac"; a path without either is returned whole. The result is a view into `path` and must
// not outlive it.
std::string_view file_name_of(std::string_view path) {
    const auto cut = path.find_last_of("/\\");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

tl::expected<std::vector<AlbumSourceHit>, AppError> search_album_tag_sources(
    const AppState& state, const metadata::DeezerClient& client, std::int64_t album_id) {
    if (offline::is_offline()) return tl::unexpected(offline_fetch_refusal());
    auto pool = state.profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    auto head = (*pool)->with_connection([&](db::SqliteConnection& conn) { return source_album_head(conn, album_id); });
    if (!head) return tl::unexpected(AppError(std::move(head.error())));
    // An album id without a row fails here; an album that exists but finds nothing on Deezer gives
    // an empty list instead.
    if (!*head) return tl::unexpected(AppError::other("album " + std::to_string(album_id) + " not found"));
    const auto& [title, artist] = **head;
    const std::string query = artist ? title + " " + *artist : title;
    auto hits = client.search_album(query);
    if (!hits) return tl::unexpected(deezer_failure("Deezer album search failed: ", hits.error()));
    std::vector<AlbumSourceHit> sources;
    for (const auto& hit : hits->data) {
        // The medium cover is preferred and the big one stands in when it is missing; with neither
        // the address stays empty.
        AlbumSourceHit source{hit.id, hit.title, std::nullopt, hit.nb_tracks, deezer_year(hit.release_date),
                              hit.cover_medium ? hit.cover_medium : hit.cover_big};
        if (hit.artist) source.artist = hit.artist->name;
        sources.push_back(std::move(source));
    }
    return sources;
}

tl::expected<AlbumTagProposals, AppError> fetch_album_tag_proposals(const AppState& state,
                                                                    const metadata::DeezerClient& client,
                                                                    std::int64_t album_id,
                                                                    std::int64_t deezer_album_id) {
    auto pool = state.profile_pool();
    if (!pool) return tl::unexpected(std::move(pool.error()));
    if (offline::is_offline()) return tl::unexpected(offline_fetch_refusal());
    auto rows = (*pool)->with_connection([&](db::SqliteConnection& conn) { return proposal_album_tracks(conn, album_id); });
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    // Checked before the first request. Only available tracks were read, so an album whose files
    // are all unavailable ends here too.
    if (rows->empty()) return tl::unexpected(AppError::other("album " + std::to_string(album_id) + " has no tracks"));
    // Two sources are needed: the album gives the title and release date shared by all tracks, the
    // listing gives each track's own title, artist and position.
    auto album = client.get_album(deezer_album_id);
    if (!album) return tl::unexpected(deezer_failure("Deezer album fetch failed: ", album.error()));
    auto listing = track_listing(client, deezer_album_id);
    if (!listing) return tl::unexpected(deezer_failure("Deezer track listing failed: ", listing.error()));
    if (listing->empty()) return tl::unexpected(AppError::other(std::string(kNoListing)));

    const auto year = deezer_year(album->release_date);
    const auto pairs = enrichment::album_match::score_track_pairs(local_side(*rows), deezer_side(*listing));
    // Turns the pair list into a lookup by local row, with null for an unpaired one. The entries
    // point into `pairs`, which must stay alive and unchanged until the loop below has ended.
    std::vector<const enrichment::TrackPair*> by_local(rows->size(), nullptr);
    std::vector<bool> paired_remote(listing->size(), false);
    for (const auto& pair : pairs) {
        by_local[pair.local_index] = &pair;
        paired_remote[pair.release_index] = true;
    }
    AlbumTagProposals proposals{album_id, deezer_album_id, {}, {}};
    for (std::size_t i = 0; i < rows->size(); ++i) {
        const auto& row = (*rows)[i];
        // Starts with the three match fields empty; they stay so unless a pair is found.
        ProposalTrack track{row.id, std::string(file_name_of(row.file_path)), row.current, {}, {}, {}};
        if (const auto* pair = by_local[i]) {
            const auto& remote = (*listing)[pair->release_index];
            TagSnapshot fetched{remote.title, std::nullopt, album->title, year, remote.track_position};
            // A remote track without an artist leaves the field empty. The fetched value is one
            // name, while the current one may be several joined with "; ".
            if (remote.artist) fetched.artist = remote.artist->name;
            track.fetched = std::move(fetched);
            track.score = pair->score;
            // Doubtful pairs are still offered with their values and only marked, so the choice is
            // left to the user of the answer.
            track.confidence = pair->score >= enrichment::kConfidentPair ? MatchConfidence::Confident
                                                                           : MatchConfidence::Doubtful;
        }
        proposals.tracks.push_back(std::move(track));
    }
    // Collects the remote tracks left over, such as a bonus track that has no local file.
    for (std::size_t j = 0; j < listing->size(); ++j)
        if (!paired_remote[j]) proposals.unmatched_remote.push_back((*listing)[j].title);
    return proposals;
}

}  // namespace larkspin::tag_workshop
