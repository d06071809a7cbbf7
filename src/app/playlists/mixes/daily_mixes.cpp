/*
 * Turns recent play events into up to three stored playlists. generate_daily_mixes ranks artists
 * by listening time, sorts them into buckets by their mean energy or tempo, then takes the slots
 * in turn: whole albums when album mode is on and some fit, otherwise single tracks, then a cover,
 * then the write. The bucket value, the slot number minus one and the index into kSlots are the
 * same number and must stay aligned. Queries run through the pool, except the artist pictures,
 * which come from a separate database file. Query and write errors end the run, while cover and
 * picture problems merely leave the mix without them.
 */
#include "app/playlists/mixes/daily_mixes.hpp"

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/queue/album_budget.hpp"
#include "app/queue/album_mode.hpp"
#include "app/playlists/mixes/generated_writer.hpp"
#include "app/playlists/mixes/mix_query.hpp"
#include "core/artwork/cover_composer.hpp"
#include "core/artwork/existing_path.hpp"
#include "core/base/clock.hpp"
#include "core/db/placeholders.hpp"
#include "core/logging/log.hpp"
#include "core/repository/rows.hpp"
#include "core/smart_playlists/rules_json.hpp"

namespace larkspin::mixes {

namespace {

constexpr std::string_view kDailyLog = "larkspin::smart_playlists";
// Upper limit on artists over the three buckets together, so an uneven spread can leave one bucket
// large and another empty.
constexpr std::size_t kArtistsRead = 60;
// Applied within a bucket, after the sort by listening time, so the artists dropped are the least
// listened ones.
constexpr std::size_t kArtistsPerMix = 12;
constexpr std::size_t kCoverSources = 3;

struct SlotText {
    const char* name;
    const char* description;
};
// Indexed by slot - 1, which is also the Bucket value: calm first, high last. Reordering these
// entries would put the wrong text on a mix.
constexpr std::array<SlotText, 3> kSlots{{
    {"Daily Mix 1", "Vibes apaisées tirées de tes écoutes récentes"},
    {"Daily Mix 2", "Le cœur de tes playlists du moment"},
    {"Daily Mix 3", "Énergie haute, de quoi bouger"},
}};

// The bucket's range; an absent bound is open.
struct Range {
    std::optional<double> energy_low, energy_high, tempo_low, tempo_high;
};
// The limits here must match those in bucket_of. Lower bounds are inclusive and upper bounds
// exclusive, so an energy of exactly 0.4 is Middle in both places and no value falls in two
// ranges.
Range range_of(Bucket bucket) {
    switch (bucket) {
        case Bucket::Calm: return {std::nullopt, 0.4, std::nullopt, 95.0};
        case Bucket::Middle: return {0.4, 0.65, 95.0, 130.0};
        case Bucket::High: return {0.65, std::nullopt, 130.0, std::nullopt};
    }
    return {};
}

// One row of the listening ranking. The optional averages are empty when none of the artist's
// recent tracks has that measurement; picture_hash is filled later by attach_artist_pictures.
struct ListeningArtist {
    std::int64_t artist_id = 0;
    // Filled by AVG in the query, so it is a mean over the artist's recently played tracks.
    std::optional<double> median_bpm;
    std::optional<double> mean_energy;
    std::optional<std::int64_t> deezer_id;
    std::optional<std::string> picture_hash;
};


// Artists with equal listening come in id order so reruns agree.
constexpr std::string_view kListeningArtists =
    "WITH recent AS (SELECT track_id, SUM(listened_ms) AS ms FROM play_event WHERE played_at >= ? GROUP BY track_id)"
    " SELECT a.id AS artist_id, SUM(r.ms) AS listened_ms, AVG(ta.bpm) AS median_bpm, AVG(ta.energy) AS mean_energy,"
    " a.deezer_id AS deezer_id FROM recent r"
    " JOIN track t ON t.id = r.track_id AND t.is_available = 1"
    " JOIN track_artist tra ON tra.track_id = t.id AND tra.position = 0"
    " JOIN artist a ON a.id = tra.artist_id LEFT JOIN track_analysis ta ON ta.track_id = t.id"
    " GROUP BY a.id HAVING SUM(r.ms) > 0 ORDER BY listened_ms DESC, a.id ASC LIMIT ?";

// Returns at most kArtistsRead artists, most listened first, counting plays from `since` on.
// Tracks are credited to their artist at position 0 and must still be available. Plays are summed
// per track before the join, so a track heard twenty times weighs as much in the averages as one
// heard once. Unanalysed tracks add listening time but do not affect the averages.
tl::expected<std::vector<ListeningArtist>, DatabaseError> listening_artists(db::Pool& pool, std::int64_t since) {
    auto rows = pool.with_connection([&](db::SqliteConnection& conn) {
        return rows_by_name<ArtistListeningRow>(conn, kListeningArtists,
                                                {since, static_cast<std::int64_t>(kArtistsRead)});
    });
    if (!rows) return tl::unexpected(rows.error());
    std::vector<ListeningArtist> artists;
    for (const auto& row : *rows)
        artists.push_back({row.artist_id, row.median_bpm, row.mean_energy, row.deezer_id, std::nullopt});
    return artists;
}

// Picture hashes by Deezer id from the application database; any failure gives none.
void attach_artist_pictures(std::vector<ListeningArtist>& artists, const std::filesystem::path& app_db) {
    // Artists without a Deezer id are left out of the lookup and keep an empty picture_hash.
    std::vector<std::int64_t> deezer_ids;
    for (const auto& artist : artists)
        if (artist.deezer_id) deezer_ids.push_back(*artist.deezer_id);
    // The error_code overload makes an unreadable path count as absent instead of throwing.
    std::error_code error;
    if (deezer_ids.empty() || !std::filesystem::exists(app_db, error)) return;
    auto conn = db::SqliteConnection::open(app_db);
    if (!conn) return;
    const std::string sql = "SELECT deezer_id, picture_hash FROM metadata_artist WHERE picture_hash IS NOT NULL"
                            " AND deezer_id IN (" + db::question_marks(deezer_ids.size()) + ")";
    auto rows = rows_by_name<ArtistPictureRow>(**conn, sql, id_params(deezer_ids));
    if (!rows) return;
    std::map<std::int64_t, std::string> pictures;
    for (auto& row : *rows) pictures[row.deezer_id] = std::move(row.picture_hash);
    for (auto& artist : artists) {
        if (!artist.deezer_id) continue;
        // The hash is copied, not moved, because two artists may carry the same Deezer id and both
        // need it.
        if (auto found = pictures.find(*artist.deezer_id); found != pictures.end()) artist.picture_hash = found->second;
    }
}

// Offers up to 50 available tracks per artist, ranked by plays over the whole history rather than
// the recent window, then shuffles them and applies the artist cap. The limit per artist keeps one
// large catalogue from filling the candidate list.
tl::expected<std::vector<std::int64_t>, DatabaseError> pick_tracks_for_artists(
    db::Pool& pool, const std::vector<std::int64_t>& artist_ids, std::uint8_t slot) {
    if (artist_ids.empty()) return std::vector<std::int64_t>{};
    const std::string sql =
        "WITH plays AS (SELECT track_id, COUNT(*) AS n FROM play_event GROUP BY track_id),"
        " ranked AS (SELECT t.id AS track_id, tra.artist_id AS artist_id, COALESCE(p.n, 0) AS play_count,"
        " ROW_NUMBER() OVER (PARTITION BY tra.artist_id ORDER BY COALESCE(p.n, 0) DESC, t.id ASC) AS rk"
        " FROM track t JOIN track_artist tra ON tra.track_id = t.id AND tra.position = 0"
        " LEFT JOIN plays p ON p.track_id = t.id WHERE t.is_available = 1 AND tra.artist_id IN (" +
        db::question_marks(artist_ids.size()) +
        ")) SELECT track_id, artist_id, play_count FROM ranked WHERE rk <= 50 ORDER BY play_count DESC, track_id ASC";
    auto rows = pool.with_connection([&](db::SqliteConnection& conn) {
        return rows_by_name<ArtistTopTrackRow>(conn, sql, id_params(artist_ids));
    });
    if (!rows) return tl::unexpected(rows.error());
    std::vector<TrackCandidate> candidates;
    for (const auto& row : *rows) candidates.push_back({row.track_id, row.artist_id});
    // The seed depends on the slot alone, so the result repeats only if the input order does. That
    // is why the query breaks ties in play count by track id.
    shuffle_with_seed(candidates, slot);
    // Counts the artists that really have candidates, not those asked for. If 12 were asked for
    // and 4 have tracks, the cap becomes ceil(50 / 4) = 13 instead of 5, and the mix can still
    // fill up.
    std::set<std::int64_t> artists;
    for (const auto& candidate : candidates) artists.insert(candidate.artist_id);
    return take_with_artist_cap(candidates, artists.size(), kDailyMixSize);
}

using AlbumCandidate = AlbumTrackCountRow;

// An absent bound is sent as SQL NULL, which the query's "? IS NULL OR" tests read as no limit on
// that side.
SqlParam bound_or_null(std::optional<double> value) {
    return value ? SqlParam{*value} : SqlParam{std::monostate{}};
}

// Finds albums with at least one available track led by one of the artists, then judges them on
// all their available tracks. At least 3 tracks must be analysed and 60 % of the analysed ones
// must lie in the bucket's range; with 5 analysed and 3 inside, 3 / 5 = 0.6 passes. As in
// bucket_of, tempo counts only for a track without energy. The cast to REAL prevents integer
// division, which would turn 3 / 5 into 0.
tl::expected<std::vector<AlbumCandidate>, DatabaseError> album_candidates(
    db::Pool& pool, const std::vector<std::int64_t>& artist_ids, Bucket bucket) {
    const auto range = range_of(bucket);
    const std::string sql =
        "WITH album_plays AS (SELECT t.album_id AS album_id, COUNT(*) AS plays FROM play_event pe"
        " JOIN track t ON t.id = pe.track_id WHERE t.album_id IS NOT NULL GROUP BY t.album_id)"
        " SELECT t.album_id AS album_id, COUNT(*) AS track_count, COALESCE(MAX(ap.plays), 0) AS plays FROM track t"
        " LEFT JOIN track_analysis ta ON ta.track_id = t.id LEFT JOIN album_plays ap ON ap.album_id = t.album_id"
        " WHERE t.is_available = 1 AND t.album_id IN (SELECT DISTINCT t2.album_id FROM track t2"
        " JOIN track_artist tra ON tra.track_id = t2.id AND tra.position = 0"
        " WHERE t2.is_available = 1 AND t2.album_id IS NOT NULL AND tra.artist_id IN (" +
        db::question_marks(artist_ids.size()) +
        ")) GROUP BY t.album_id"
        " HAVING SUM(ta.energy IS NOT NULL OR ta.bpm IS NOT NULL) >= ?"
        " AND CAST(SUM(CASE WHEN ta.energy IS NOT NULL THEN"
        " (? IS NULL OR ta.energy >= ?) AND (? IS NULL OR ta.energy < ?)"
        " WHEN ta.bpm IS NOT NULL THEN (? IS NULL OR ta.bpm >= ?) AND (? IS NULL OR ta.bpm < ?) ELSE 0 END) AS REAL)"
        " / SUM(ta.energy IS NOT NULL OR ta.bpm IS NOT NULL) >= ?"
        " ORDER BY plays DESC, t.album_id ASC LIMIT 60";
    // Parameters are positional and must follow the question marks in the text: artist ids,
    // minimum analysed count, the bounds, then the share.
    auto params = id_params(artist_ids);
    params.emplace_back(std::int64_t{3});
    // Each bound is pushed twice because the query names it twice, once for the NULL test and once
    // for the comparison. The order is low before high, energy before tempo.
    for (const auto bound : {range.energy_low, range.energy_high, range.tempo_low, range.tempo_high}) {
        params.push_back(bound_or_null(bound));
        params.push_back(bound_or_null(bound));
    }
    params.emplace_back(0.6);
    return pool.with_connection([&](db::SqliteConnection& conn) {
        return rows_by_name<AlbumCandidate>(conn, sql, params);
    });
}

// Returns the available tracks of the albums, album by album in the order of album_ids and by disc
// and track number inside each. The tracks of other artists on those albums are included.
tl::expected<std::vector<std::int64_t>, DatabaseError> album_track_ids(db::Pool& pool,
                                                                       const std::vector<std::int64_t>& album_ids) {
    // A missing disc or track number is replaced by 1 << 30, so such tracks sort after the
    // numbered ones, with the id settling ties.
    const std::string sql = "SELECT t.id, t.album_id FROM track t WHERE t.is_available = 1 AND t.album_id IN (" +
                            db::question_marks(album_ids.size()) +
                            ") ORDER BY COALESCE(t.disc_number, 1 << 30), COALESCE(t.track_number, 1 << 30), t.id";
    std::unordered_map<std::int64_t, std::vector<std::int64_t>> by_album;
    auto done = pool.with_connection([&](db::SqliteConnection& conn) {
        return for_each_row(conn, sql, id_params(album_ids), [&](db::SqliteStatement& row) {
            by_album[row.column_int64(1)].push_back(row.column_int64(0));
        });
    });
    if (!done) return tl::unexpected(done.error());
    std::vector<std::int64_t> tracks;
    // The query order mixes albums together, so the shuffled album order is restored here from the
    // grouped lists. An album with no rows adds nothing.
    for (const auto album : album_ids) {
        const auto& of_album = by_album[album];
        tracks.insert(tracks.end(), of_album.begin(), of_album.end());
    }
    return tracks;
}

// Shuffles whole albums, never the tracks within one, and lets the queue's budget decide how many
// fit. An empty result is not an error: it tells the caller to fall back to single tracks.
tl::expected<std::vector<std::int64_t>, DatabaseError> pick_albums(db::Pool& pool,
                                                                   const std::vector<std::int64_t>& artist_ids,
                                                                   Bucket bucket, std::uint8_t slot) {
    auto albums = album_candidates(pool, artist_ids, bucket);
    if (!albums) return tl::unexpected(albums.error());
    shuffle_with_seed(*albums, slot);
    std::vector<queue::AlbumCandidate> offered;
    offered.reserve(albums->size());
    for (const auto& album : *albums) offered.push_back({album.album_id, album.track_count});
    const auto chosen = queue::pick_albums_within_budget(offered, queue::kMixAlbumBudget);
    if (chosen.empty()) return std::vector<std::int64_t>{};
    return album_track_ids(pool, chosen);
}

// Prefers artist pictures and turns to album artwork only when none was found. Just the first
// three artists of the bucket are looked at, so a missing picture gives a cover with fewer images,
// not one from the fourth artist. No image or a failed render gives nullopt, and the mix is still
// written.
std::optional<std::string> daily_cover(db::Pool& pool, const ArtworkTarget& target,
                                       const std::vector<ListeningArtist>& bucket_artists,
                                       const std::vector<std::int64_t>& tracks, std::uint8_t slot) {
    std::vector<std::filesystem::path> images;
    for (std::size_t i = 0; i < bucket_artists.size() && i < kCoverSources; ++i) {
        if (!bucket_artists[i].picture_hash) continue;
        if (auto path = artwork::existing_jpg_path(target.metadata_artwork_dir, *bucket_artists[i].picture_hash))
            images.emplace_back(*path);
    }
    // Taken before the fallback replaces the list, so the log can tell the two sources apart.
    const std::size_t artist_pictures = images.size();
    if (images.empty()) images = cover_artworks(pool, tracks, target, kCoverSources);
    const std::string slot_text = std::to_string(slot);
    log::info(kDailyLog, "smart cover image sources resolved",
              {{"slot", slot_text},
               {"deezer_pics", std::to_string(artist_pictures)},
               {"fallback_album_arts", std::to_string(artist_pictures == 0 ? images.size() : 0)},
               {"total_paths", std::to_string(images.size())}});
    if (images.empty()) {
        log::warn(kDailyLog, "smart cover: no image sources available — playlist will use gradient fallback",
                  {{"slot", slot_text}});
        return std::nullopt;
    }
    auto hash = cover::compose_mosaic_cover(images, target.metadata_artwork_dir);
    if (!hash) {
        log::warn(kDailyLog, "smart cover render failed, falling back to gradient", {{"err", hash.error().to_string()}});
        return std::nullopt;
    }
    log::info(kDailyLog, "smart cover rendered", {{"slot", slot_text}, {"hash", *hash}});
    return *hash;
}

}  // namespace

// NaN and infinite values are treated like missing ones. Energy 0.3 with tempo 150 is Calm, since
// tempo is not consulted once energy is usable; without energy the same tempo gives High.
Bucket bucket_of(std::optional<double> mean_energy, std::optional<double> mean_tempo) noexcept {
    if (mean_energy && std::isfinite(*mean_energy)) {
        if (*mean_energy >= 0.65) return Bucket::High;
        return *mean_energy < 0.4 ? Bucket::Calm : Bucket::Middle;
    }
    if (mean_tempo && std::isfinite(*mean_tempo)) {
        if (*mean_tempo >= 130.0) return Bucket::High;
        return *mean_tempo < 95.0 ? Bucket::Calm : Bucket::Middle;
    }
    return Bucket::Middle;
}

std::vector<std::int64_t> take_with_artist_cap(const std::vector<TrackCandidate>& candidates,
                                               std::size_t distinct_artists, std::size_t n) {
    // Zero artists is treated as one to avoid dividing by zero.
    const std::size_t artists = distinct_artists == 0 ? 1 : distinct_artists;
    // Adding artists - 1 rounds the division up: 12 artists and n = 50 give 61 / 12 = 5, while 20
    // artists give 69 / 20 = 3.
    const std::size_t cap = std::max<std::size_t>(3, (n + artists - 1) / artists);
    std::unordered_map<std::int64_t, std::size_t> taken_of;
    std::vector<std::int64_t> taken;
    for (const auto& candidate : candidates) {
        if (taken.size() >= n) break;
        auto& count = taken_of[candidate.artist_id];
        // A skipped candidate is not revisited, so the result can be shorter than n. Two artists
        // with 40 and 5 candidates have a cap of 25 and yield 30 tracks.
        if (count >= cap) continue;
        ++count;
        taken.push_back(candidate.track_id);
    }
    return taken;
}

// Each slot is written on its own, so an error in a later slot leaves the earlier ones already
// updated.
tl::expected<std::vector<std::int64_t>, AppError> generate_daily_mixes(db::Pool& pool, const ArtworkTarget& target) {
    const std::int64_t since = clock::now_ms() - kDailyWindowMs;
    // Read once so that all three slots of a run use the same mode.
    const bool album_mode = queue::generator_album_mode(pool);
    auto artists = listening_artists(pool, since);
    if (!artists) return tl::unexpected(AppError(std::move(artists.error())));
    if (!artists->empty()) attach_artist_pictures(*artists, target.app_db_path);
    // Returning here touches no slot, so mixes from an earlier run stay in place.
    if (artists->size() < kDailyMinArtists) {
        log::info(kDailyLog, "smart playlists: not enough listening data, skipping regen",
                  {{"count", std::to_string(artists->size())}, {"min", std::to_string(kDailyMinArtists)}});
        return std::vector<std::int64_t>{};
    }

    // Artists are appended in ranking order, so each bucket is itself sorted by listening time.
    // The limits on mix artists and cover pictures rely on that.
    std::array<std::vector<ListeningArtist>, 3> buckets;
    for (const auto& artist : *artists)
        buckets[static_cast<std::size_t>(bucket_of(artist.mean_energy, artist.median_bpm))].push_back(artist);

    std::vector<std::int64_t> written;
    for (std::uint8_t slot = 1; slot <= 3; ++slot) {
        const auto bucket = static_cast<Bucket>(slot - 1);
        const auto& bucket_artists = buckets[slot - 1];
        if (bucket_artists.empty()) {
            // An empty bucket removes the slot's playlist, so an outdated mix does not linger.
            if (auto done = delete_daily_mix_slot(pool, slot); !done) return tl::unexpected(AppError(std::move(done.error())));
            continue;
        }
        std::vector<std::int64_t> mix_artists;
        for (std::size_t i = 0; i < bucket_artists.size() && i < kArtistsPerMix; ++i)
            mix_artists.push_back(bucket_artists[i].artist_id);

        std::vector<std::int64_t> tracks;
        bool album_mix = false;
        if (album_mode) {
            auto albums = pick_albums(pool, mix_artists, bucket, slot);
            if (!albums) return tl::unexpected(AppError(std::move(albums.error())));
            if (!albums->empty()) {
                tracks = std::move(*albums);
                // Recorded in the stored rules, so it must reflect what was really picked: album
                // mode with no fitting album is saved as false.
                album_mix = true;
            } else {
                log::info(kDailyLog, "smart playlists: no record fits this bucket, falling back to tracks",
                          {{"slot", std::to_string(slot)}});
            }
        }
        if (!album_mix) {
            auto picked = pick_tracks_for_artists(pool, mix_artists, slot);
            if (!picked) return tl::unexpected(AppError(std::move(picked.error())));
            tracks = std::move(*picked);
        }
        if (tracks.empty()) {
            log::info(kDailyLog, "smart playlists: no candidates for this bucket, clearing the slot",
                      {{"slot", std::to_string(slot)}, {"album_mode", album_mode ? "true" : "false"}});
            if (auto done = delete_daily_mix_slot(pool, slot); !done) return tl::unexpected(AppError(std::move(done.error())));
            continue;
        }
        // Must run before the tracks are moved into the playlist below, since the artwork fallback
        // reads them.
        auto cover_hash = daily_cover(pool, target, bucket_artists, tracks, slot);
        const auto& text = kSlots[slot - 1];
        GeneratedPlaylist playlist{text.name,
                                   text.description,
                                   daily_mix_marker(slot),
                                   std::move(cover_hash),
                                   smart_playlists::to_json(smart_playlists::SmartPlaylistRules{
                                       smart_playlists::DailyMix{slot, album_mix}}),
                                   slot,
                                   std::move(tracks)};
        auto id = write_generated_playlist(pool, playlist);
        if (!id) return tl::unexpected(AppError(std::move(id.error())));
        written.push_back(*id);
    }
    return written;
}

}  // namespace larkspin::mixes
