/*
 * Builds artist, genre and decade mixes from the listening history. Each pass ranks candidate
 * themes in SQL, tries them in that order until three mixes are written, and then deletes the
 * playlists of its kind that this run did not write. Tracks are chosen by play count plus a
 * pseudo-random draw, limited per artist and shuffled. The draws are seeded from a salt, the theme
 * and the day, so unchanged data gives the same mix all day. The passes share no state in memory;
 * what lasts between runs is in the database.
 */
#include "app/playlists/mixes/themed_mixes.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "app/playlists/mixes/generated_writer.hpp"
#include "app/playlists/mixes/mix_query.hpp"
#include "app/playlists/mixes/xorshift.hpp"
#include "app/queue/autoplay/similar_artists.hpp"
#include "core/artwork/cover_composer.hpp"
#include "core/base/clock.hpp"
#include "core/canonical/names.hpp"
#include "core/db/placeholders.hpp"
#include "core/logging/log.hpp"
#include "core/smart_playlists/rules_json.hpp"

namespace larkspin::mixes {

namespace {

constexpr std::string_view kThemedLog = "larkspin::smart_playlists";
// 90 days in milliseconds; it bounds the plays that rank the themes, not the play counts that
// score the tracks.
constexpr std::int64_t kHistoryWindowMs = 7'776'000'000;
// 365 days in milliseconds.
constexpr std::int64_t kCoListenWindowMs = 31'536'000'000;
constexpr std::size_t kMixesPerKind = 3;
// More candidates than places, so a theme that fails a later check can be replaced by the next.
// The type is signed 64-bit because the value is bound as an SqlParam, as are the two theme
// minimums below.
constexpr std::int64_t kCandidatesPerKind = 9;
constexpr std::size_t kMinOwnTracks = 4;
constexpr std::size_t kRelatedArtists = 8;
constexpr std::size_t kTracksPerMix = 50;
// Applies after duplicates are collapsed, while kMinThemeTracks counts plain track rows in SQL. A
// genre with 25 tracks, two of them the same recording, passes the query and is dropped here with
// 24.
constexpr std::size_t kMinDistinct = 25;
constexpr std::int64_t kMinThemeTracks = 25;
constexpr std::int64_t kMinThemeArtists = 4;
constexpr std::size_t kMinArtistMixTracks = 15;
constexpr std::size_t kCoverImages = 4;
// Both multipliers are odd, so multiplying modulo 2^64 maps different inputs to different
// products.
constexpr std::uint64_t kGoldenKey = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t kDayMultiplier = 0xD1B54A32D192ED03ull;

using Ids = std::vector<std::int64_t>;

std::int64_t history_since() { return clock::now_ms() - kHistoryWindowMs; }


// Candidate rows come in track id order: the order decides which draw each row
// gets, so it must not depend on the query plan.
tl::expected<std::vector<CandidateRow>, DatabaseError> candidate_rows(db::Pool& pool, std::string_view restriction,
                                                                      const std::vector<SqlParam>& params) {
    // The left join keeps unplayed tracks, and COUNT(pe.id) gives them 0 because it ignores nulls.
    // Plays of any age count. The restriction becomes part of the SQL text, so it must be a fixed
    // condition with its values passed through `params`.
    const std::string sql =
        "SELECT t.id, t.primary_artist, COUNT(pe.id), t.title, t.bit_depth, t.sample_rate FROM track t"
        " LEFT JOIN play_event pe ON pe.track_id = t.id WHERE t.is_available = 1 AND " +
        std::string(restriction) + " GROUP BY t.id ORDER BY t.id";
    std::vector<CandidateRow> rows;
    auto done = pool.with_connection([&](db::SqliteConnection& conn) {
        return for_each_row(conn, sql, params, [&](db::SqliteStatement& row) {
            rows.push_back({row.column_int64(0), optional_int(row, 1), row.column_int64(2),
                            row.column_text(3).value_or(""), optional_int(row, 4), optional_int(row, 5)});
        });
    });
    if (!done) return tl::unexpected(done.error());
    return rows;
}

tl::expected<std::vector<CandidateRow>, DatabaseError> artist_candidates(db::Pool& pool, const Ids& artist_ids) {
    // No artists means no candidates, answered without a query.
    if (artist_ids.empty()) return std::vector<CandidateRow>{};
    return candidate_rows(pool, "t.primary_artist IN (" + db::question_marks(artist_ids.size()) + ")",
                          id_params(artist_ids));
}

// None when fewer than 25 recordings remain after collapsing.
std::optional<std::vector<CandidateRow>> distinct_candidates(const std::vector<CandidateRow>& rows) {
    auto collapsed = collapse_duplicates(rows);
    if (collapsed.size() < kMinDistinct) return std::nullopt;
    return collapsed;
}

// A theme to try: an artist or genre with its name, or a decade whose id is its first year and
// whose label is made from that number.
struct Named {
    std::int64_t id = 0;
    std::string name;
};

tl::expected<std::vector<Named>, DatabaseError> named_rows(db::Pool& pool, std::string_view sql,
                                                           const std::vector<SqlParam>& params) {
    std::vector<Named> rows;
    auto done = pool.with_connection([&](db::SqliteConnection& conn) {
        return for_each_row(conn, sql, params, [&](db::SqliteStatement& row) {
            rows.push_back({row.column_int64(0), row.column_text(1).value_or("")});
        });
    });
    if (!done) return tl::unexpected(done.error());
    return rows;
}

// None both when no picture is found and when composing fails; neither stops the mix from being
// written.
std::optional<std::string> mix_cover(db::Pool& pool, const ArtworkTarget& target, const Ids& tracks) {
    const auto images = cover_artworks(pool, tracks, target, kCoverImages);
    if (images.empty()) return std::nullopt;
    auto hash = cover::compose_mosaic_cover(images, target.metadata_artwork_dir);
    if (!hash) {
        log::warn(kThemedLog, "mix cover render failed, falling back to gradient", {{"err", hash.error().to_string()}});
        return std::nullopt;
    }
    return *hash;
}

// The rules also serve as the identity of the mix, since write_mix derives the marker from their
// JSON.
struct ThemedMixSpec {
    smart_playlists::SmartPlaylistRules rules;
    std::string name;
    std::string description;
    std::int64_t position = 0;
    Ids track_ids;
};

tl::expected<std::optional<std::int64_t>, DatabaseError> write_mix(db::Pool& pool, const ArtworkTarget& target,
                                                                   ThemedMixSpec spec) {
    // An empty selection writes nothing and gives none, so callers must check the inner optional
    // before recording an id.
    if (spec.track_ids.empty()) return std::nullopt;
    auto cover_hash = mix_cover(pool, target, spec.track_ids);
    const std::string rules_json = smart_playlists::to_json(spec.rules);
    // Without the opening brace but with the closing one, so genre 1 never finds genre 12.
    GeneratedPlaylist playlist{std::move(spec.name), std::move(spec.description), rules_json.substr(1),
                               std::move(cover_hash), rules_json,           spec.position,
                               std::move(spec.track_ids)};
    auto id = write_generated_playlist(pool, playlist);
    if (!id) return tl::unexpected(id.error());
    return *id;
}

// Removes the playlists of one kind whose ids are not in `spare`; an empty `spare` removes the
// whole kind.
tl::expected<void, DatabaseError> delete_stale_mixes(db::Pool& pool, std::string_view kind, const Ids& spare) {
    Ids stale;
    auto done = pool.with_connection([&](db::SqliteConnection& conn) {
        return for_each_row(conn, "SELECT id FROM playlist WHERE is_smart = 1 AND smart_rules LIKE ?",
                            {"%\"kind\":\"" + std::string(kind) + "\"%"}, [&](db::SqliteStatement& row) {
                                const auto id = row.column_int64(0);
                                if (std::find(spare.begin(), spare.end(), id) == spare.end()) stale.push_back(id);
                            });
    });
    if (!done) return tl::unexpected(done.error());
    // The ids are collected first and deleted after the read has ended, so no row is removed under
    // a running SELECT. Each delete is a separate statement: if one fails, the earlier ones stay
    // done.
    for (const auto id : stale) {
        auto deleted = pool.with_connection(
            [&](db::SqliteConnection& conn) { return conn.execute("DELETE FROM playlist WHERE id = ?", id); });
        if (!deleted) return tl::unexpected(deleted.error());
    }
    return {};
}

// Library artists heard within half an hour of the artist's plays of the last year.
tl::expected<std::vector<std::pair<std::int64_t, std::int64_t>>, DatabaseError> co_listened_artists(
    db::Pool& pool, std::int64_t artist_id) {
    // The half hour reaches both ways from each play of the artist. DISTINCT counts a neighbour's
    // play once even when it lies near several of them: plays at 10:00 and 10:10 with a neighbour
    // at 10:05 give 1, not 2. The descending count is what related_artists relies on to stop
    // early.
    constexpr std::string_view sql =
        "SELECT tb.primary_artist, COUNT(DISTINCT b.id) AS n FROM play_event a"
        " JOIN track ta ON ta.id = a.track_id AND ta.primary_artist = ?1"
        " JOIN play_event b ON b.played_at BETWEEN a.played_at - 1800000 AND a.played_at + 1800000"
        " JOIN track tb ON tb.id = b.track_id AND tb.is_available = 1 AND tb.primary_artist IS NOT NULL"
        " AND tb.primary_artist <> ?1"
        " WHERE a.played_at >= ?2 GROUP BY tb.primary_artist ORDER BY n DESC, tb.primary_artist ASC LIMIT 16";
    std::vector<std::pair<std::int64_t, std::int64_t>> rows;
    auto done = pool.with_connection([&](db::SqliteConnection& conn) {
        return for_each_row(conn, sql, {artist_id, clock::now_ms() - kCoListenWindowMs},
                            [&](db::SqliteStatement& row) { rows.emplace_back(row.column_int64(0), row.column_int64(1)); });
    });
    if (!done) return tl::unexpected(done.error());
    return rows;
}

tl::expected<bool, DatabaseError> has_available_tracks(db::Pool& pool, std::int64_t artist_id) {
    bool exists = false;
    auto done = pool.with_connection([&](db::SqliteConnection& conn) {
        // EXISTS yields exactly one row, so the callback sets the flag once.
        return for_each_row(conn, "SELECT EXISTS(SELECT 1 FROM track WHERE primary_artist = ? AND is_available = 1)",
                            {artist_id}, [&](db::SqliteStatement& row) { exists = row.column_int64(0) != 0; });
    });
    if (!done) return tl::unexpected(done.error());
    return exists;
}

// Fills up to eight places, first from the similar-artists list in its order, then from
// co-listening. The artist itself is filtered out by the co-listening query.
tl::expected<Ids, DatabaseError> related_artists(db::Pool& pool, std::int64_t artist_id) {
    Ids related;
    auto similar = similar::similar_artist_ids(pool, artist_id);
    // A failure here is only logged, and co-listening then has to supply all the artists. Errors
    // of the later queries are returned.
    if (!similar) {
        log::debug(kThemedLog, "artist mix: no similar-artists cache",
                   {{"err", similar.error().message}, {"artist_id", std::to_string(artist_id)}});
    } else {
        for (const auto id : *similar) {
            if (related.size() >= kRelatedArtists) break;
            if (std::find(related.begin(), related.end(), id) != related.end()) continue;
            // A similar artist takes a place only with at least one available track; otherwise it
            // would add nothing to the mix.
            auto exists = has_available_tracks(pool, id);
            if (!exists) return tl::unexpected(exists.error());
            if (*exists) related.push_back(id);
        }
    }
    if (related.size() >= kRelatedArtists) return related;
    auto neighbours = co_listened_artists(pool, artist_id);
    if (!neighbours) return tl::unexpected(neighbours.error());
    if (neighbours->empty()) return related;
    const auto first = neighbours->front().second;
    // A neighbour needs a quarter of the strongest count, rounded up, and at least 3. A top count
    // of 20 gives 23 / 4 = 5; a top count of 5 gives 2, raised to 3.
    const std::int64_t threshold = std::max<std::int64_t>(3, (first + 3) / 4);
    for (const auto& [neighbour, count] : *neighbours) {
        // Counts are in descending order, so the first one below the threshold ends the search.
        if (related.size() >= kRelatedArtists || count < threshold) break;
        if (std::find(related.begin(), related.end(), neighbour) == related.end()) related.push_back(neighbour);
    }
    return related;
}

// The set of primary artists among the given tracks; tracks without one add nothing.
tl::expected<std::set<std::int64_t>, DatabaseError> artists_of(db::Pool& pool, const Ids& tracks) {
    std::set<std::int64_t> artists;
    const std::string sql = "SELECT DISTINCT primary_artist FROM track WHERE primary_artist IS NOT NULL AND id IN (" +
                            db::question_marks(tracks.size()) + ")";
    auto done = pool.with_connection([&](db::SqliteConnection& conn) {
        return for_each_row(conn, sql, id_params(tracks),
                            [&](db::SqliteStatement& row) { artists.insert(row.column_int64(0)); });
    });
    if (!done) return tl::unexpected(done.error());
    return artists;
}

AppError db_error(DatabaseError error) { return AppError(std::move(error)); }

// The genre and decade passes differ only in their themes and candidate rows.
template <class ThemeRows, class MakeSpec>
tl::expected<Ids, AppError> regenerate_theme(db::Pool& pool, const ArtworkTarget& target, const std::vector<Named>& themes,
                                             std::uint64_t salt, std::string_view kind, ThemeRows&& theme_rows,
                                             MakeSpec&& make_spec, std::int64_t base_position) {
    Ids written;
    for (const auto& theme : themes) {
        if (written.size() >= kMixesPerKind) break;
        auto rows = theme_rows(theme.id);
        if (!rows) return tl::unexpected(db_error(std::move(rows.error())));
        auto distinct = distinct_candidates(*rows);
        // A skipped theme takes no place: if the first candidate fails, the second still gets the
        // base position.
        if (!distinct) continue;
        // pick_tracks collapses its input again, which changes nothing on rows that are already
        // distinct.
        auto tracks = pick_tracks(*distinct, daily_seed(salt, theme.id), ArtistCap{});
        auto spec = make_spec(theme);
        // Overwrites the placeholder position and track list that make_spec leaves. Counting
        // written mixes keeps the positions without gaps, such as 20, 21, 22 for genres.
        spec.position = base_position + static_cast<std::int64_t>(written.size());
        spec.track_ids = std::move(tracks);
        auto id = write_mix(pool, target, std::move(spec));
        if (!id) return tl::unexpected(db_error(std::move(id.error())));
        if (*id) written.push_back(**id);
    }
    // Reached only when no step failed, so an error leaves the old mixes in place. With nothing
    // written, every mix of the kind is removed.
    if (auto done = delete_stale_mixes(pool, kind, written); !done) return tl::unexpected(db_error(std::move(done.error())));
    return written;
}

}  // namespace

std::string fill_template(std::string_view text, std::string_view placeholder, std::string_view value) {
    std::string out;
    std::size_t from = 0;
    for (;;) {
        // The search resumes after the placeholder in the template, never inside inserted text, so
        // a value that itself contains "{name}" is not expanded again. An empty placeholder would
        // match at the same spot forever, hence the check.
        const auto at = text.find(placeholder, from);
        if (at == std::string_view::npos || placeholder.empty()) break;
        out.append(text.substr(from, at - from));
        out.append(value);
        from = at + placeholder.size();
    }
    out.append(text.substr(from));
    return out;
}

// The day number changes when the clock passes a multiple of 86,400,000 ms, and with it the seed.
// Negative days count as 0. The products wrap in unsigned arithmetic, which is well defined.
std::uint64_t daily_seed(std::uint64_t salt, std::int64_t key) {
    const std::int64_t day = clock::now_ms() / 86'400'000;
    const auto day_bits = static_cast<std::uint64_t>(std::max<std::int64_t>(day, 0));
    return salt ^ (static_cast<std::uint64_t>(key) * kGoldenKey) ^ (day_bits * kDayMultiplier);
}

// Keeps one row per recording, meaning the same primary artist and the same canonical title.
// Groups stay in the order of their first row even when a later row replaces it, so the draw order
// in pick_tracks remains stable.
std::vector<CandidateRow> collapse_duplicates(const std::vector<CandidateRow>& rows) {
    std::vector<CandidateRow> out;
    std::map<std::string, std::size_t> group_index;
    // Higher bit depth wins, then higher sample rate, then the lower id: 24 bit at 44,100 Hz beats
    // 16 bit at 96,000 Hz.
    const auto better = [](const CandidateRow& a, const CandidateRow& b) {
        // A missing value ranks below every value.
        if (a.bit_depth != b.bit_depth) return b.bit_depth < a.bit_depth;
        if (a.sample_rate != b.sample_rate) return b.sample_rate < a.sample_rate;
        return a.track_id < b.track_id;
    };
    for (const auto& row : rows) {
        std::string key;
        const std::string title = row.primary_artist ? canonical::canonicalize(row.title) : std::string();
        if (row.primary_artist && !title.empty()) key = std::to_string(*row.primary_artist) + "\x1f" + title;
        else key = "#" + std::to_string(row.track_id);
        const auto [found, inserted] = group_index.try_emplace(key, out.size());
        if (inserted) {
            out.push_back(row);
            continue;
        }
        auto& kept = out[found->second];
        // The sum is taken before `kept` may be overwritten. A 16-bit row with 5 plays followed by
        // a 24-bit row with 2 leaves the 24-bit track with 7 plays.
        const auto plays = kept.plays + row.plays;
        if (better(row, kept)) kept = row;
        kept.plays = plays;
    }
    return out;
}

std::vector<std::int64_t> pick_tracks(const std::vector<CandidateRow>& rows, std::uint64_t seed, const ArtistCap& cap) {
    // A xorshift generator started at zero yields nothing but zeros, so a zero seed is replaced.
    std::uint64_t x = seed == 0 ? kGoldenKey : seed;
    const auto collapsed = collapse_duplicates(rows);
    std::vector<std::pair<double, const CandidateRow*>> scored;
    scored.reserve(collapsed.size());
    for (const auto& row : collapsed) {
        // The upper 53 bits, scaled by 2^-53, give a value from 0 up to but not including 1. Each
        // row uses one draw, so the row order is part of the result.
        const auto draw = static_cast<double>(xorshift_next(x) >> 11) * 0x1.0p-53;
        // The logarithm lets the draw reorder tracks with similar counts. One play scores from
        // 0.69 and can lose to an unplayed track; two plays score from 1.10 and cannot. The stored
        // pointers need `collapsed` to stay unchanged.
        scored.emplace_back(std::log(1.0 + static_cast<double>(std::max<std::int64_t>(row.plays, 0))) + draw, &row);
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first > b.first;
        return a.second->track_id < b.second->track_id;
    });
    // Tracks without an artist share one entry, so together they are held to a single artist's
    // limit.
    std::map<std::optional<std::int64_t>, std::size_t> taken_of;
    std::vector<std::int64_t> taken;
    for (const auto& [score, row] : scored) {
        if (taken.size() >= kTracksPerMix) break;
        // The first test matters when no own artist is set: two empty optionals compare equal, and
        // tracks without an artist would get the own limit.
        const bool own = cap.own_artist && row->primary_artist == cap.own_artist;
        auto& count = taken_of[row->primary_artist];
        // A full artist is passed over and the search goes on to lower scores, so the result can
        // be shorter than 50 when few artists are available.
        if (count >= (own ? cap.own : cap.others)) continue;
        ++count;
        taken.push_back(row->track_id);
    }
    // The score decides which tracks are in, not where they stand. Continuing with the same
    // generator state makes the order repeatable as well.
    shuffle_with_state(taken, x);
    return taken;
}

tl::expected<std::vector<std::int64_t>, AppError> regenerate_artist_mixes(db::Pool& pool, const ArtworkTarget& target,
                                                                          const MixLabels& labels) {
    // Ranks artists by time listened rather than number of plays, with the lower id first on a
    // tie.
    auto top = named_rows(pool,
                          "SELECT a.id, a.name FROM play_event pe JOIN track t ON t.id = pe.track_id AND t.is_available = 1"
                          " JOIN artist a ON a.id = t.primary_artist WHERE pe.played_at >= ? GROUP BY a.id"
                          " ORDER BY SUM(pe.listened_ms) DESC, a.id ASC LIMIT ?",
                          {history_since(), kCandidatesPerKind});
    if (!top) return tl::unexpected(db_error(std::move(top.error())));
    Ids written;
    for (const auto& artist : *top) {
        if (written.size() >= kMixesPerKind) break;
        auto own = artist_candidates(pool, {artist.id});
        if (!own) return tl::unexpected(db_error(std::move(own.error())));
        // Checked on the artist's own recordings before the related artists are looked up, which
        // saves those queries for artists that cannot qualify.
        if (collapse_duplicates(*own).size() < kMinOwnTracks) continue;
        auto related = related_artists(pool, artist.id);
        if (!related) return tl::unexpected(db_error(std::move(related.error())));
        Ids mix_artists{artist.id};
        mix_artists.insert(mix_artists.end(), related->begin(), related->end());
        auto rows = artist_candidates(pool, mix_artists);
        if (!rows) return tl::unexpected(db_error(std::move(rows.error())));
        auto tracks = pick_tracks(*rows, daily_seed(kArtistSalt, artist.id), ArtistCap{4, artist.id, 15});
        if (tracks.size() < kMinArtistMixTracks) continue;
        // Looks at the tracks actually picked, not at the candidates, because related artists can
        // lose their places to higher scores. At least two artists besides the main one must
        // remain.
        auto artists = artists_of(pool, tracks);
        if (!artists) return tl::unexpected(db_error(std::move(artists.error())));
        artists->erase(artist.id);
        if (artists->size() < 2) continue;
        ThemedMixSpec spec{smart_playlists::ArtistMix{artist.id},
                           fill_template(labels.artist_name, "{name}", artist.name),
                           fill_template(labels.artist_description, "{name}", artist.name),
                           10 + static_cast<std::int64_t>(written.size()), std::move(tracks)};
        auto id = write_mix(pool, target, std::move(spec));
        if (!id) return tl::unexpected(db_error(std::move(id.error())));
        if (*id) written.push_back(**id);
    }
    if (auto done = delete_stale_mixes(pool, "artist_mix", written); !done)
        return tl::unexpected(db_error(std::move(done.error())));
    return written;
}

tl::expected<std::vector<std::int64_t>, AppError> regenerate_genre_mixes(db::Pool& pool, const ArtworkTarget& target,
                                                                         const MixLabels& labels) {
    // Plays are summed per track before the join, so each track brings at most one listening total
    // into its genre. The left join lets a genre without recent plays qualify with 0, behind those
    // heard lately and ordered by size.
    auto genres = named_rows(
        pool,
        "WITH recent AS (SELECT track_id, SUM(listened_ms) AS ms FROM play_event WHERE played_at >= ? GROUP BY track_id)"
        " SELECT g.id, g.name FROM genre g JOIN track_genre tg ON tg.genre_id = g.id"
        " JOIN track t ON t.id = tg.track_id AND t.is_available = 1 LEFT JOIN recent ON recent.track_id = t.id"
        " GROUP BY g.id HAVING COUNT(DISTINCT t.id) >= ? AND COUNT(DISTINCT t.primary_artist) >= ?"
        " ORDER BY COALESCE(SUM(recent.ms), 0) DESC, COUNT(DISTINCT t.id) DESC, g.id ASC LIMIT ?",
        {history_since(), kMinThemeTracks, kMinThemeArtists, kCandidatesPerKind});
    if (!genres) return tl::unexpected(db_error(std::move(genres.error())));
    return regenerate_theme(
        pool, target, *genres, kGenreSalt, "genre_mix",
        [&](std::int64_t genre) {
            // EXISTS tests the genre without adding join rows, so the play count per track is not
            // multiplied.
            return candidate_rows(pool, "EXISTS (SELECT 1 FROM track_genre tg WHERE tg.track_id = t.id AND tg.genre_id = ?)",
                                  {genre});
        },
        [&](const Named& genre) {
            return ThemedMixSpec{smart_playlists::GenreMix{genre.id}, fill_template(labels.genre_name, "{name}", genre.name),
                                 fill_template(labels.genre_description, "{name}", genre.name), 0, {}};
        },
        20);
}

tl::expected<std::vector<std::int64_t>, AppError> regenerate_decade_mixes(db::Pool& pool, const ArtworkTarget& target,
                                                                          const MixLabels& labels) {
    // Integer division turns 1987 into 198 and then 1980, which is returned as the id. Tracks
    // without a year, or with one outside 1 to 9999, are left out.
    auto decades = named_rows(
        pool,
        "WITH recent AS (SELECT track_id, SUM(listened_ms) AS ms FROM play_event WHERE played_at >= ? GROUP BY track_id)"
        " SELECT (t.year / 10) * 10 AS decade, '' FROM track t LEFT JOIN recent ON recent.track_id = t.id"
        " WHERE t.is_available = 1 AND t.year BETWEEN 1 AND 9999 GROUP BY decade"
        " HAVING COUNT(*) >= ? AND COUNT(DISTINCT t.primary_artist) >= ?"
        " ORDER BY COALESCE(SUM(recent.ms), 0) DESC, COUNT(*) DESC, decade DESC LIMIT ?",
        {history_since(), kMinThemeTracks, kMinThemeArtists, kCandidatesPerKind});
    if (!decades) return tl::unexpected(db_error(std::move(decades.error())));
    return regenerate_theme(
        pool, target, *decades, kDecadeSalt, "decade_mix",
        [&](std::int64_t decade) { return candidate_rows(pool, "t.year BETWEEN ? AND ?", {decade, decade + 9}); },
        [&](const Named& decade) {
            const auto text = std::to_string(decade.id);
            return ThemedMixSpec{smart_playlists::DecadeMix{decade.id}, fill_template(labels.decade_name, "{decade}", text),
                                 fill_template(labels.decade_description, "{decade}", text), 0, {}};
        },
        30);
}

}  // namespace larkspin::mixes
