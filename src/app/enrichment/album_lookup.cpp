/*
 * Takes one album from its tags to a stored decision. A usable release id from a local file goes
 * to the resolver along with the album; the outcome is stored as no match, for review or applied,
 * and only after that write is a missing cover fetched. A failed request or write is returned to
 * the caller, while a refused query, an unreadable file or a failed cover fetch is absorbed here.
 */
#include "app/enrichment/album_lookup.hpp"

#include "app/enrichment/cover_fill.hpp"
#include "app/enrichment/engine_log.hpp"
#include "app/enrichment/write_retry.hpp"
#include "core/scanner/extract/read_tagged.hpp"
#include "core/base/clock.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/enrichment/match_store.hpp"
#include "core/enrichment/resolve.hpp"
#include "core/logging/log.hpp"
#include "core/tagio/chapter_nesting.hpp"
#include "core/base/strings.hpp"

namespace larkspin::enrichment::engine {
namespace {

// The length of a hyphenated UUID. As the whole value is measured, two ids joined by a separator
// (36 + 1 + 36 = 73) are passed over, not cut to the first.
constexpr std::size_t kReleaseIdLength = 36;

// The result when no cover was stored. One fill is enough to count as a change: no dates but 3
// track genres give true.
AlbumLookup without_cover(DecisionStatus status, const AlbumFillSummary& filled) {
    return {status, false,
            filled.album_year_filled || filled.release_date_filled || filled.tracks_year_filled > 0 ||
                filled.tracks_genre_filled > 0};
}

// Stamps the album with the time the lookup began. The default AlbumLookup it answers already says
// NoMatch with nothing changed.
tl::expected<AlbumLookup, AppError> store_no_match(const EngineContext& context, std::int64_t album_id,
                                                   std::int64_t started_ms) {
    auto stored = profile_write(context, [&](db::SqliteConnection& conn) {
        return enrichment_store::mark_album_no_match(conn, album_id, started_ms);
    });
    if (!stored) return tl::unexpected(std::move(stored.error()));
    return AlbumLookup{};
}

}  // namespace

// Only the first track outside a network share is tried; when its tags hold no usable id, no later
// track stands in for it.
std::optional<std::string> tagged_release_id(const PendingAlbum& album) {
    const PendingTrack* local = nullptr;
    for (const auto& track : album.tracks)
        if (!netlib_uri::is_network_uri(track.file_path)) {
            local = &track;
            break;
        }
    // Tested before the tag reader is called, so a file with nested chapters never gets that far.
    if (local == nullptr || tagio::chapter_nesting::path_has_nested_chapters(local->file_path)) return std::nullopt;
    try {
        auto file = scanner::extract::read_tagged_file(local->file_path);
        if (!file) return std::nullopt;
        // Every tag in the reader's order: a malformed id in one (an ID3v2 frame a
        // tagger cut short) does not hide a good one in the next (its APE tag).
        for (const auto& tag : file->tags) {
            const auto value = tag.text(scanner::ItemField::MusicBrainzReleaseId);
            if (!value || value->size() != kReleaseIdLength) continue;
            std::string id = base::to_lower_ascii(*value);
            if (metadata::musicbrainz::is_musicbrainz_id(id)) return id;
        }
    } catch (const std::exception&) {
        // An unreadable file only costs the search its shortcut.
    }
    return std::nullopt;
}

tl::expected<AlbumLookup, AppError> lookup_album(const PendingAlbum& album, const FillPolicy& fill,
                                                 const EngineContext& context, const EngineClients& clients,
                                                 const std::filesystem::path& artwork_folder) {
    const auto tagged = tagged_release_id(album);
    const std::int64_t started_ms = clock::now_ms();
    auto resolved = resolve::resolve_release(clients.musicbrainz, album, tagged);
    if (!resolved) {
        // A refusal is stored as the album's outcome. Other failures return before any write,
        // leaving the stored state as it was.
        if (!is_refused_query(resolved.error()))
            return tl::unexpected(AppError::other("musicbrainz: " + resolved.error().display()));
        log::warn(kEngineLogTarget, "enrichment lookup refused; no match",
                  {{"album_id", album.id}, {"err", resolved.error().display()}});
        return store_no_match(context, album.id, started_ms);
    }
    // The empty result must be tested first, since a tier exists only inside a resolution.
    if (!*resolved || (*resolved)->proposal.tier == MatchTier::NoMatch)
        return store_no_match(context, album.id, started_ms);

    const auto& proposal = (*resolved)->proposal;
    // NoMatch has already returned, so whatever is not Confident here waits for the user's review.
    const DecisionStatus status =
        proposal.tier == MatchTier::Confident ? DecisionStatus::Applied : DecisionStatus::Review;
    const std::int64_t matched_ms = clock::now_ms();
    auto filled = profile_write(context, [&](db::SqliteConnection& conn) {
        return store_album_outcome(conn, album.id, proposal, status, fill, matched_ms);
    });
    if (!filled) return tl::unexpected(std::move(filled.error()));
    if (!filled->needs_cover) return without_cover(status, *filled);

    const auto& summary = proposal.summary;
    auto cover = fill_album_cover(context, clients.cover_art, album.id, summary.release_mbid,
                                  summary.release_group_mbid, summary.has_front_cover, artwork_folder);
    if (!cover) {
        log::warn(kEngineLogTarget, "cover fetch failed", {{"album_id", album.id}, {"err", cover.error().debug()}});
        return without_cover(status, *filled);
    }
    // A fetch can succeed without storing an image. Only true reports a cover, which by itself
    // counts as a library change.
    if (*cover) return AlbumLookup{status, true, true};
    return without_cover(status, *filled);
}

}  // namespace larkspin::enrichment::engine
