// The user's decisions on enrichment proposals: accept (which asks MusicBrainz
// again), reject, undo what an album decision filled, and forget. Each write is
// one transaction retried while the database is busy; none waits for a folder
// scan. Undo, forget and an album accept change library values that custom smart
// playlists may select on, so those are refreshed before the events go out.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/enrichment/enrichment_commands.hpp"
#include "app/db/write_retry.hpp"
#include "app/dispatch/command_builder.hpp"
#include "app/enrichment/accept.hpp"
#include "app/enrichment/engine_context.hpp"
#include "app/enrichment/engine_events.hpp"
#include "app/playlists/smart/refresh_schedule.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/enrichment/match_store.hpp"

namespace larkspin::commands {

namespace {

namespace engine = enrichment::engine;
namespace store = enrichment::enrichment_store;
using AppPtr = std::shared_ptr<framework::AppHandle>;

// What follows a review write.
struct ReviewFollowUp {
    bool refresh_playlists = false;
    bool library_rescanned = false;
    bool artist_updated = false;
};

// `operation` on the active profile's pool under the busy retry, then the
// playlist refresh and the events of `follow_up`, in that order.
template <class Operation>
tl::expected<void, AppError> review_write(const framework::AppHandle& app, AppState& state, std::int64_t id,
                                          ReviewFollowUp follow_up, Operation&& operation) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& pool = active->first;
    auto written = write_retry::write_on_pool(*pool, operation);
    if (!written) return tl::unexpected(std::move(written.error()));
    if (follow_up.refresh_playlists) playlists::smart::refresh_custom_playlists(*pool, &app);
    app.emit(engine::kEnrichmentChangedEvent, "null");
    if (follow_up.artist_updated) app.emit(engine::kArtistUpdatedEvent, std::to_string(id));
    if (follow_up.library_rescanned) app.emit(engine::kLibraryRescannedEvent, "null");
    return {};
}

constexpr ReviewFollowUp kArtistFollowUp{false, false, true};
constexpr ReviewFollowUp kAlbumRejectFollowUp{false, false, false};
constexpr ReviewFollowUp kAlbumFillsFollowUp{true, true, false};

tl::expected<void, AppError> enrichment_reject_artist(AppPtr app, std::shared_ptr<AppState> state, std::int64_t artist_id) {
    const std::int64_t now = clock::now_ms();
    return review_write(*app, *state, artist_id, kArtistFollowUp, [&](db::SqliteConnection& conn) {
        return store::reject_artist_match(conn, artist_id, now);
    });
}

tl::expected<void, AppError> enrichment_forget_artist(AppPtr app, std::shared_ptr<AppState> state, std::int64_t artist_id) {
    return review_write(*app, *state, artist_id, kArtistFollowUp,
                        [&](db::SqliteConnection& conn) { return store::forget_artist_match(conn, artist_id); });
}

tl::expected<void, AppError> enrichment_reject_album(AppPtr app, std::shared_ptr<AppState> state, std::int64_t album_id) {
    const std::int64_t now = clock::now_ms();
    return review_write(*app, *state, album_id, kAlbumRejectFollowUp, [&](db::SqliteConnection& conn) {
        return store::reject_album_match(conn, album_id, now);
    });
}

tl::expected<void, AppError> enrichment_undo_album(AppPtr app, std::shared_ptr<AppState> state, std::int64_t album_id) {
    const std::int64_t now = clock::now_ms();
    return review_write(*app, *state, album_id, kAlbumFillsFollowUp, [&](db::SqliteConnection& conn) {
        return store::undo_album_match(conn, album_id, now);
    });
}

tl::expected<void, AppError> enrichment_forget_album(AppPtr app, std::shared_ptr<AppState> state, std::int64_t album_id) {
    const std::int64_t now = clock::now_ms();
    return review_write(*app, *state, album_id, kAlbumFillsFollowUp, [&](db::SqliteConnection& conn) {
        return store::forget_album_match(conn, album_id, now);
    });
}

tl::expected<void, AppError> enrichment_accept_album(AppPtr app, std::shared_ptr<AppState> /*state*/, std::int64_t album_id) {
    auto accepted = engine::accept_album(*app, album_id);
    if (!accepted) return tl::unexpected(std::move(accepted.error()));
    // The decision is stored: nothing after it fails the command. The refresh
    // runs on the profile the decision went into, and on no other.
    if (auto repo = engine::profile_repo(*accepted)) playlists::smart::refresh_custom_playlists(**repo, app.get());
    app->emit(engine::kEnrichmentChangedEvent, "null");
    app->emit(engine::kLibraryRescannedEvent, "null");
    return {};
}

tl::expected<std::uint32_t, AppError> enrichment_accept_artists(AppPtr app, std::vector<std::int64_t> artist_ids) {
    return engine::accept_artists(*app, artist_ids);
}

}  // namespace

void register_enrichment_review_commands(dispatch::CommandTable& table) {
    using namespace dispatch;
    const auto state = inject<AppState>("state");
    const auto album = arg<std::int64_t>("albumId");
    const auto artist = arg<std::int64_t>("artistId");
    table.add(async_blocking_command("enrichment_accept_album", enrichment_accept_album, app_param, state, album));
    table.add(async_blocking_command("enrichment_accept_artists", enrichment_accept_artists, app_param,
                                     arg<std::vector<std::int64_t>>("artistIds")));
    table.add(async_blocking_command("enrichment_reject_artist", enrichment_reject_artist, app_param, state, artist));
    table.add(async_blocking_command("enrichment_forget_artist", enrichment_forget_artist, app_param, state, artist));
    table.add(async_blocking_command("enrichment_reject_album", enrichment_reject_album, app_param, state, album));
    table.add(async_blocking_command("enrichment_undo_album", enrichment_undo_album, app_param, state, album));
    table.add(async_blocking_command("enrichment_forget_album", enrichment_forget_album, app_param, state, album));
}

}  // namespace larkspin::commands
