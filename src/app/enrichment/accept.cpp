/*
 * Applies enrichment proposals that are waiting in review. Both entry points refuse while offline
 * or without an active profile, and both fix the profile id in an EngineContext before the first
 * lookup, so later writes keep to that profile. For an album, the stored release id is read
 * together with the album, looked up again, turned into a proposal and written by
 * apply_album_decision, which then tries for a cover. Artists go one by one through a read, a
 * lookup and a write of their own.
 */
#include "app/enrichment/accept.hpp"

#include <optional>
#include <string>

#include "app/enrichment/cover_fill.hpp"
#include "app/enrichment/engine_clients.hpp"
#include "app/enrichment/engine_events.hpp"
#include "app/enrichment/engine_log.hpp"
#include "app/enrichment/engine_settings.hpp"
#include "app/enrichment/pass_selection.hpp"
#include "app/enrichment/write_retry.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/enrichment/artist_info.hpp"
#include "core/enrichment/match_store.hpp"
#include "core/logging/log.hpp"

namespace larkspin::enrichment::engine {
namespace {

constexpr std::string_view kOfflineMessage = "offline mode is on — turn it off to apply a match";
constexpr std::string_view kReleaseGone = "the release is gone from MusicBrainz";
// The status test keeps a decision that is no longer in review from being applied through here;
// such a row reads as no pending proposal.
constexpr std::string_view kAlbumProposal =
    "SELECT release_mbid FROM musicbrainz_album WHERE album_id = ? AND status = 'review'";
constexpr std::string_view kArtistProposal =
    "SELECT artist_mbid FROM musicbrainz_artist WHERE artist_id = ? AND status = 'review'";

// The proposals by column name: an id of another type fails the read instead of
// being looked up and applied under its bytes.
struct AlbumProposalRow {
    // None when the column is NULL, which is treated like a missing row.
    std::optional<std::string> release_mbid;
};
constexpr auto describe(wire::Tag<AlbumProposalRow>) {
    return wire::record<AlbumProposalRow>("AlbumProposalRow",
                                          wire::field("release_mbid", &AlbumProposalRow::release_mbid));
}

struct ArtistProposalRow {
    std::optional<std::string> artist_mbid;
};
constexpr auto describe(wire::Tag<ArtistProposalRow>) {
    return wire::record<ArtistProposalRow>("ArtistProposalRow",
                                           wire::field("artist_mbid", &ArtistProposalRow::artist_mbid));
}

AppError offline_error() { return AppError::coded(ErrorCode::OfflineEnrichment, std::string(kOfflineMessage)); }

struct AcceptedAlbum {
    std::string release_mbid;
    PendingAlbum album;
};

// Reads the release id and the album on one connection. The result is nested so that two kinds of
// failure can leave the callback: the outer layer carries database errors, the inner one refusals
// such as "album 7 has no pending proposal".
tl::expected<AcceptedAlbum, AppError> read_album_to_accept(db::Pool& pool, std::int64_t album_id) {
    auto read = pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<tl::expected<AcceptedAlbum, AppError>, DatabaseError> {
            auto stmt = conn.bound(kAlbumProposal, album_id);
            if (!stmt) return tl::unexpected(stmt.error());
            auto proposals = db::read_rows<AlbumProposalRow>(**stmt);
            if (!proposals) return tl::unexpected(proposals.error());
            auto release = proposals->empty() ? std::optional<std::string>{} : std::move(proposals->front().release_mbid);
            if (!release)
                return tl::unexpected(AppError::other("album " + std::to_string(album_id) + " has no pending proposal"));
            auto album = load_pending_album(conn, album_id);
            if (!album) return tl::unexpected(album.error());
            if (!*album) return tl::unexpected(AppError::other("album " + std::to_string(album_id) + " not found"));
            return AcceptedAlbum{std::move(*release), std::move(**album)};
        });
    // Only the outer layer is peeled off; the inner result, album or refusal, is passed on as it
    // is.
    if (!read) return tl::unexpected(AppError(std::move(read.error())));
    return std::move(*read);
}

// One artist of the list: false when it was skipped.
tl::expected<bool, AppError> accept_one_artist(const framework::AppHandle& app, const EngineContext& context,
                                               const metadata::musicbrainz::MusicbrainzClient& client,
                                               std::int64_t artist_id) {
    auto repo = profile_repo(context);
    if (!repo) return tl::unexpected(std::move(repo.error()));
    auto proposed = (*repo)->with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<std::string>, DatabaseError> {
            auto stmt = conn.bound(kArtistProposal, artist_id);
            if (!stmt) return tl::unexpected(stmt.error());
            auto rows = db::read_rows<ArtistProposalRow>(**stmt);
            if (!rows) return tl::unexpected(rows.error());
            if (rows->empty()) return std::optional<std::string>{};
            return std::move(rows->front().artist_mbid);
        });
    if (!proposed) return tl::unexpected(AppError(std::move(proposed.error())));
    // Having no proposal in review is no error: the artist is skipped, with no request and no
    // event.
    if (!*proposed) return false;
    auto record = client.lookup_artist(**proposed);
    // A failed request comes before any write, so the proposal stays in review and can be accepted
    // again later.
    if (!record) {
        log::warn(kEngineLogTarget, "artist lookup failed",
                  {{"artist_id", artist_id}, {"err", record.error().display()}});
        return false;
    }
    MusicBrainzArtistInfo info;
    // An answer without a record is still accepted: the proposed id is stored, and the other
    // details keep their defaults.
    if (*record) info = musicbrainz::artist_info(**record);
    else info.artist_mbid = **proposed;
    // Read once outside the callback, so a write that is retried stores the same time.
    const std::int64_t now = clock::now_ms();
    auto changed = profile_write(context, [&](db::SqliteConnection& conn) {
        return enrichment_store::apply_artist_match(conn, artist_id, info, now);
    });
    if (!changed) return tl::unexpected(std::move(changed.error()));
    // The artist event needs a reported change; the general one follows any write that succeeded,
    // even when it answers false.
    if (*changed) app.emit(kArtistUpdatedEvent, std::to_string(artist_id));
    app.emit(kEnrichmentChangedEvent, "null");
    return *changed;
}

}  // namespace

// The match is written before the cover is requested, so a slow archive does not hold the write
// open and a failed fetch does not undo the match. The answer is the write's own summary, whatever
// becomes of the cover.
tl::expected<AlbumFillSummary, AppError> apply_album_decision(
    const EngineContext& context, std::int64_t album_id, DecisionStatus status, const AlbumProposal& proposal,
    const FillPolicy& fills, const metadata::coverartarchive::CoverArtArchiveClient& cover_art,
    const std::filesystem::path& artwork_folder) {
    const ReleaseCandidate candidate = release_candidate(proposal);
    const std::int64_t now = clock::now_ms();
    auto filled = profile_write(context, [&](db::SqliteConnection& conn) {
        return store_album_match(conn, album_id, status, proposal.score, candidate, fills, now);
    });
    if (!filled) return tl::unexpected(std::move(filled.error()));
    if (filled->needs_cover) {
        const auto& summary = candidate.summary;
        auto cover = fill_album_cover(context, cover_art, album_id, summary.release_mbid, summary.release_group_mbid,
                                      summary.has_front_cover, artwork_folder);
        if (!cover)
            log::warn(kEngineLogTarget, "cover fetch failed", {{"album_id", album_id}, {"err", cover.error().debug()}});
    }
    return filled;
}

tl::expected<EngineContext, AppError> accept_album(const framework::AppHandle& app, std::int64_t album_id) {
    if (offline::is_offline()) return tl::unexpected(offline_error());
    const auto state = app.state ? app.state->try_get<AppState>() : nullptr;
    // A missing application state is reported like a missing profile.
    if (!state) return tl::unexpected(AppError(AppError::NoActiveProfile{}));
    // These three outlive the block below: they carry what the later steps need once the lease is
    // gone.
    std::int64_t profile_id = 0;
    FillPolicy fills;
    std::optional<AcceptedAlbum> accepted;
    {
        // The lease goes back before the network lookup, so a profile switch does
        // not wait for MusicBrainz.
        auto active = state->active_profile();
        if (!active) return tl::unexpected(std::move(active.error()));
        profile_id = active->second;
        auto read = read_album_to_accept(*active->first, album_id);
        if (!read) return tl::unexpected(std::move(read.error()));
        accepted = std::move(*read);
        // Read under the same lease as the album, so both belong to one profile even if the user
        // switches during the lookup.
        fills = read_fill_policy(*active->first);
    }
    const auto context = EngineContext::for_command(app, profile_id);
    const EngineClients clients = build_clients(app);
    auto release = clients.musicbrainz.lookup_release(accepted->release_mbid);
    // The first test catches a request that failed, the second an answer that holds no release.
    // Either way nothing has been written and the proposal is still in review.
    if (!release) return tl::unexpected(AppError::other("musicbrainz: " + release.error().display()));
    if (!*release) return tl::unexpected(AppError::other(std::string(kReleaseGone)));
    // The user has accepted the release: no threshold applies.
    const AlbumProposal proposal = album_match::build_album_proposal(accepted->album, **release, false);
    // The artwork folder comes from the saved profile id, not from the profile active by now, so
    // the cover goes with the profile the match is written to.
    auto applied = apply_album_decision(context, album_id, DecisionStatus::Applied, proposal, fills,
                                        clients.cover_art, state->paths().profile_artwork_dir(profile_id));
    if (!applied) return tl::unexpected(std::move(applied.error()));
    return context;
}

tl::expected<std::uint32_t, AppError> accept_artists(const framework::AppHandle& app,
                                                     const std::vector<std::int64_t>& artist_ids) {
    if (offline::is_offline()) return tl::unexpected(offline_error());
    const auto state = app.state ? app.state->try_get<AppState>() : nullptr;
    if (!state) return tl::unexpected(AppError(AppError::NoActiveProfile{}));
    auto profile = state->active_profile_id();
    if (!profile) return tl::unexpected(std::move(profile.error()));
    const auto context = EngineContext::for_command(app, *profile);
    const auto client = build_musicbrainz_client(app);
    std::uint32_t applied = 0;
    for (const std::int64_t artist_id : artist_ids) {
        // Asked again before each artist, as the mode can change during a long list. The loop then
        // ends without an error: switched on after 3 of 10 were applied, the answer is 3.
        if (offline::is_offline()) break;
        auto accepted = accept_one_artist(app, context, client, artist_id);
        // An error ends the list and replaces the count, though artists already written stay
        // written.
        if (!accepted) return tl::unexpected(std::move(accepted.error()));
        // Skipped artists and writes that changed nothing are left out: 5 ids with one failed
        // lookup and one unchanged artist give 3.
        if (*accepted) ++applied;
    }
    return applied;
}

}  // namespace larkspin::enrichment::engine
