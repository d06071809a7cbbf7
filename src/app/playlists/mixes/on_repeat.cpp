/*
 * Ranks available tracks by their plays since a start time, trims the ranking to the playlist size
 * and hands it to the generated playlist writer together with a freshly rendered cover. When too
 * few tracks qualify it deletes the existing playlist through the marker and reports none. The
 * marker is the one link between runs, so the delete and the write must use the same text.
 */
#include "app/playlists/mixes/on_repeat.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "app/playlists/mixes/generated_writer.hpp"
#include "app/playlists/mixes/mix_query.hpp"
#include "core/artwork/cover_composer.hpp"
#include "core/base/clock.hpp"
#include "core/logging/log.hpp"
#include "core/repository/rows.hpp"
#include "core/smart_playlists/rules_json.hpp"

namespace larkspin::mixes {

namespace {

constexpr std::string_view kOnRepeatLog = "larkspin::smart_playlists";

// Ties on the count go to the track played more recently; rows equal in both come
// in track id order so a rerun over the same history keeps its order.
constexpr std::string_view kRecentPlays =
    "SELECT pe.track_id AS track_id, COUNT(*) AS play_count FROM play_event pe JOIN track t ON t.id = pe.track_id"
    " WHERE pe.played_at >= ? AND t.is_available = 1 GROUP BY pe.track_id HAVING COUNT(*) > 0"
    " ORDER BY play_count DESC, MAX(pe.played_at) DESC, pe.track_id ASC LIMIT 60";

}  // namespace

tl::expected<std::optional<std::int64_t>, AppError> generate_on_repeat(db::Pool& pool, const ArtworkTarget& target) {
    const std::int64_t since = clock::now_ms() - kOnRepeatWindowMs;
    auto read = pool.with_connection([&](db::SqliteConnection& conn) {
        return rows_by_name<TrackPlayCountRow>(conn, kRecentPlays, {since});
    });
    if (!read) return tl::unexpected(AppError(std::move(read.error())));
    std::vector<std::int64_t> tracks;
    for (const auto& row : *read) tracks.push_back(row.track_id);

    const std::string marker = "\"kind\":\"on_repeat\"";
    // Counts distinct tracks, not plays: one track played a hundred times is still one row, so
    // eight different tracks are needed.
    if (tracks.size() < kOnRepeatMinTracks) {
        log::info(kOnRepeatLog, "smart playlists: not enough recent listening data for On Repeat, skipping",
                  {{"count", std::to_string(tracks.size())}, {"min", std::to_string(kOnRepeatMinTracks)}});
        if (auto done = delete_by_marker(pool, marker); !done) return tl::unexpected(AppError(std::move(done.error())));
        return std::nullopt;
    }
    // The query may give up to 60 rows in rank order; cutting from the end keeps the 30 most
    // played.
    if (tracks.size() > kOnRepeatTracks) tracks.resize(kOnRepeatTracks);

    std::optional<std::string> cover_hash;
    // A failed render is not an error for the caller: the playlist is still written, with an empty
    // cover hash.
    if (auto hash = cover::render_on_repeat_cover(target.metadata_artwork_dir)) {
        log::info(kOnRepeatLog, "smart cover (on repeat) rendered", {{"hash", *hash}});
        cover_hash = std::move(*hash);
    } else {
        log::warn(kOnRepeatLog, "smart cover (on repeat) render failed", {{"err", hash.error().to_string()}});
    }

    // The marker has to occur in the rules JSON produced here, or the next run would not find this
    // playlist.
    GeneratedPlaylist playlist{"On Repeat",
                               "Tes morceaux les plus écoutés ces 30 derniers jours",
                               marker,
                               std::move(cover_hash),
                               smart_playlists::to_json(smart_playlists::SmartPlaylistRules{smart_playlists::OnRepeat{}}),
                               0,
                               std::move(tracks)};
    auto id = write_generated_playlist(pool, playlist);
    if (!id) return tl::unexpected(AppError(std::move(id.error())));
    return *id;
}

}  // namespace larkspin::mixes
