// The listening statistics and the yearly review over a generated history of
// 1,000,000 plays of 50,000 tracks, each beside the sqlite3 program running the
// same statement texts with the same parameters on the same database file in
// the same run. Each of ours should stay within 1.3 times the sqlite3 program's
// time; the rankings are measured with the export's limit of 100 and with -1
// (every row).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/discovery/stats/stats_queries.hpp"
#include "app/discovery/stats/stats_sql.hpp"
#include "app/discovery/wrapped/summary.hpp"
#include "app/discovery/wrapped/wrapped_sql.hpp"
#include "core/base/year_range.hpp"
#include "core/wire/codec.hpp"
#include "support/child_process.hpp"
#include "support/profile_database.hpp"

namespace larkspin {
namespace {

namespace stats = discovery::stats;
namespace wrapped = discovery::wrapped;

constexpr int kStatsTracks = 50'000;
// The generator picks track 1 + (i * 2654435761) % 50000. The multiplier shares no factor with
// 50,000, so a million rows hit each track exactly 20 times. Rows where i divides by 97 get no
// track, which takes at most one play from any track: each ends up with 19 or 20, and rankings by
// play count are full of ties.
constexpr int kStatsPlays = 1'000'000;
// Lies wholly inside the generated span, with about half of the plays.
constexpr std::int32_t kStatsYear = 2025;
// Plays spread over 2024-07-01 to 2026-07-01 (UTC).
constexpr std::int64_t kStatsFirstPlay = 1'719'792'000'000;
// The LL suffix is needed: the product, 63,072,000,000, does not fit a 32-bit int. Play times
// advance by 7,919 seconds and wrap at this span; 7,919 is prime and does not divide the span's
// 63,072,000 seconds, so no two of the million plays share a time.
constexpr std::int64_t kStatsSpan = 730LL * 86'400'000;

// Nothing here catches this exception, so a failure ends the run without a figure for that
// benchmark.
[[noreturn]] void stats_fail(const std::string& what) { throw std::runtime_error("stats_bench: " + what); }

struct StatsHistory {
    bench::ProfileDatabase db;
    // Initialised from `db`, so `db` has to stay declared above both paths. The constructor puts
    // no files there.
    std::filesystem::path artwork = db.dir() / "artwork";
    std::filesystem::path metadata_artwork = db.dir() / "metadata_artwork";

    StatsHistory() {
        // The tracks below name library 1 and folder 1 as literals, so the folder has to exist
        // first.
        db.library_folder("Music", "/music");
        // Used both as the number of tracks and as the modulus that picks a play's track, so a
        // play never names a track id above the last one.
        const std::string n_tracks = std::to_string(kStatsTracks);
        auto made = db.pool().with_connection([&](db::SqliteConnection& conn) {
            // Rows come before the rows that refer to them. Track i has artist 1 + i % 5000, ten
            // tracks each, and the album of the same number, unless i divides by 10; albums 1, 11,
            // 21 and so on therefore have no tracks. A featured artist equal to the main one is
            // skipped: track 4 has artists 5 and 29, but track 2500 would get 2501 twice. The
            // second genre is skipped likewise, as for track 420, where both come out as genre 1.
            return conn.exec(
                "BEGIN;"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)"
                " INSERT INTO artist (id, name, canonical_name) SELECT i, 'Artist ' || i, 'artist ' || i FROM n;"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)"
                " INSERT INTO artwork (id, hash, format, source, created_at)"
                " SELECT i, printf('%032x', i), 'jpg', 'embedded', 0 FROM n;"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)"
                " INSERT INTO album (id, title, canonical_title, artist_id, artwork_id)"
                " SELECT i, 'Album ' || i, 'album ' || i, i, CASE WHEN i % 3 = 0 THEN NULL ELSE i END FROM n;"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60)"
                " INSERT INTO genre (id, name, canonical_name) SELECT i, 'Genre ' || i, 'genre ' || i FROM n;"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + n_tracks + ")"
                " INSERT INTO track (id, library_id, folder_id, file_path, file_hash, file_size, file_modified, title,"
                " album_id, primary_artist, duration_ms, added_at, is_available)"
                " SELECT i, 1, 1, '/music/' || i || '.flac', printf('%016x', i), 1000, 1, 'Title ' || i,"
                " CASE WHEN i % 10 = 0 THEN NULL ELSE 1 + i % 5000 END, 1 + i % 5000, 200000, 1, 1 FROM n;"
                "INSERT INTO track_artist (track_id, artist_id, role, position) SELECT id, primary_artist, 'main', 0"
                " FROM track;"
                "INSERT INTO track_artist (track_id, artist_id, role, position)"
                " SELECT id, 1 + (id * 7) % 5000, 'feature', 1 FROM track WHERE id % 4 = 0 AND (id * 7) % 5000 + 1 <>"
                " primary_artist;"
                "INSERT INTO track_genre (track_id, genre_id) SELECT id, 1 + id % 60 FROM track;"
                "INSERT INTO track_genre (track_id, genre_id) SELECT id, 1 + (id / 7) % 60 FROM track"
                " WHERE id % 3 = 0 AND (id / 7) % 60 <> id % 60;"
                "INSERT INTO track_analysis (track_id, bpm, bpm_confidence, energy, loudness_lufs, analyzed_at)"
                " SELECT id, 70 + id % 110, (id % 10) / 10.0, CASE WHEN id % 4 = 0 THEN NULL ELSE (id % 100) / 100.0"
                " END, -6.0 - id % 12, 1 FROM track WHERE id % 2 = 0;"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                std::to_string(kStatsPlays) +
                ")"
                " INSERT INTO play_event (track_id, played_at, listened_ms, completed)"
                " SELECT CASE WHEN i % 97 = 0 THEN NULL ELSE 1 + ((i * 2654435761) % " + n_tracks + ") END, " +
                std::to_string(kStatsFirstPlay) + " + (i * 7919 * 1000) % " + std::to_string(kStatsSpan) +
                ", (i * 31) % 300000, i % 3 = 0 FROM n;"
                "COMMIT;");
        });
        if (!made) stats_fail("generate: " + made.error().message);
    }
};

// Built once, on the first call, and shared by all the benchmarks here. They reach it before their
// timing loops, and they only read from it, so their order does not matter.
StatsHistory& stats_history() {
    static StatsHistory history;
    return history;
}

// The sqlite3 program's script: the attached application database, then each
// statement after its parameters.
struct Statement {
    // Without a closing semicolon; cli_script adds it.
    std::string sql;
    // Parameter number and its value as SQL text. The value goes into the script unquoted, so a
    // string would have to bring its own quotes.
    std::vector<std::pair<int, std::string>> params;
};

std::filesystem::path cli_script(const std::string& name, const std::vector<Statement>& statements) {
    auto& history = stats_history();
    const auto file = history.db.dir() / (name + ".sql");
    std::ofstream out(file);
    // The program is started on data.db alone, so app.db is attached under the name `app` for
    // statements that refer to it. `.parameter init` creates the table in which the shell keeps
    // its bindings.
    out << "ATTACH '" << (history.db.dir() / "app.db").string() << "' AS app;\n.parameter init\n";
    for (const auto& s : statements) {
        // The shell binds by name, so the number becomes the key: {2, "100"} is written as
        // `.parameter set ?2 100`. Bindings last for the whole session, so a statement has to set
        // each parameter it uses, or it gets the value left by an earlier one.
        for (const auto& [index, value] : s.params) out << ".parameter set ?" << index << " " << value << "\n";
        out << s.sql << ";\n";
    }
    return file;
}

// `name` gives both the script and the output file. Repeated calls, such as those for limits 100
// and -1, overwrite them, which works because the script is written anew at the start of each
// call.
void run_cli(benchmark::State& state, const std::string& name, const std::vector<Statement>& statements) {
    auto& history = stats_history();
    const auto script = cli_script(name, statements);
    const auto output = history.db.dir() / (name + ".out");
    for (auto _ : state) {
        // -bail makes the first SQL error end the program with a non-zero status. Each iteration
        // pays for process start, attaching, binding and writing the rows out.
        if (bench::run_program({"sqlite3", "-bail", (history.db.dir() / "data.db").string(), ".read " + script.string()},
                               output) != 0)
            stats_fail("sqlite3 failed on " + name);
    }
}

// Ours: the query function and the answer's JSON text, as the command makes it.
template <class Fn>
void run_ours(benchmark::State& state, Fn&& fn) {
    for (auto _ : state) {
        auto answer = fn();
        if (!answer) stats_fail(answer.error().to_string());
        // The JSON text is part of the timing because the program also turns its rows into text.
        // DoNotOptimize keeps the compiler from dropping the unused result.
        benchmark::DoNotOptimize(wire::to_json(*answer));
    }
}

// NULL as ?1 is the program's counterpart of the "all" period passed to our functions.
const std::vector<std::pair<int, std::string>> kAllHistory = {{1, "NULL"}};
// ?2 is the row limit. SQLite reads a negative LIMIT as no limit, so -1 returns every row.
std::vector<std::pair<int, std::string>> ranked(std::int64_t limit) { return {{1, "NULL"}, {2, std::to_string(limit)}}; }

void BM_Overview(benchmark::State& state) {
    auto& h = stats_history();
    run_ours(state, [&] { return stats::load_overview(h.db.pool(), "all"); });
}
void BM_OverviewSqlite3(benchmark::State& state) {
    // Both statements go into one script, so the program starts once for the whole overview.
    run_cli(state, "overview", {{std::string(stats::kOverviewSql), kAllHistory},
                                {std::string(stats::kOverviewArtistsSql), kAllHistory}});
}

void BM_TopTracks(benchmark::State& state) {
    auto& h = stats_history();
    // range(0) is the Arg given at registration, 100 or -1, and the program's side reads the same
    // one.
    run_ours(state, [&] { return stats::load_top_tracks(h.db.pool(), h.artwork, "all", state.range(0)); });
}
void BM_TopTracksSqlite3(benchmark::State& state) {
    run_cli(state, "top_tracks", {{stats::top_tracks_period_sql(), ranked(state.range(0))}});
}

void BM_TopArtists(benchmark::State& state) {
    auto& h = stats_history();
    run_ours(state,
             [&] { return stats::load_top_artists(h.db.pool(), h.artwork, h.metadata_artwork, "all", state.range(0)); });
}
void BM_TopArtistsSqlite3(benchmark::State& state) {
    run_cli(state, "top_artists", {{stats::top_artists_period_sql(), ranked(state.range(0))}});
}

void BM_TopAlbums(benchmark::State& state) {
    auto& h = stats_history();
    run_ours(state, [&] { return stats::load_top_albums(h.db.pool(), h.artwork, "all", state.range(0)); });
}
void BM_TopAlbumsSqlite3(benchmark::State& state) {
    run_cli(state, "top_albums", {{stats::top_albums_period_sql(), ranked(state.range(0))}});
}

void BM_TopGenres(benchmark::State& state) {
    auto& h = stats_history();
    run_ours(state, [&] { return stats::load_top_genres(h.db.pool(), "all", state.range(0)); });
}
void BM_TopGenresSqlite3(benchmark::State& state) {
    run_cli(state, "top_genres", {{std::string(stats::kTopGenresSql), ranked(state.range(0))}});
}

void BM_ListeningByDay(benchmark::State& state) {
    auto& h = stats_history();
    run_ours(state, [&] { return stats::load_listening_by_day(h.db.pool(), "all"); });
}
void BM_ListeningByDaySqlite3(benchmark::State& state) {
    run_cli(state, "by_day", {{std::string(stats::kListeningByDaySql), kAllHistory}});
}

void BM_ListeningByHour(benchmark::State& state) {
    auto& h = stats_history();
    run_ours(state, [&] {
        // Copies the hours into a vector for to_json. map() runs only on success; an error passes
        // through to run_ours.
        return stats::load_listening_by_hour(h.db.pool(), "all").map([](const stats::HourPlays& hours) {
            return std::vector<std::int64_t>(hours.begin(), hours.end());
        });
    });
}
void BM_ListeningByHourSqlite3(benchmark::State& state) {
    run_cli(state, "by_hour", {{std::string(stats::kListeningByHourSql), kAllHistory}});
}

void BM_Wrapped(benchmark::State& state) {
    auto& h = stats_history();
    run_ours(state, [&] { return wrapped::summarise_year(h.db.pool(), h.artwork, h.metadata_artwork, kStatsYear); });
}
void BM_WrappedSqlite3(benchmark::State& state) {
    // Fully qualified because plain `wrapped` here is the alias for discovery::wrapped, a
    // different namespace.
    const auto [start, end] = larkspin::wrapped::year_range(kStatsYear);
    const std::pair<int, std::string> from{1, std::to_string(start)}, to{2, std::to_string(end)};
    // Adds a ?3 to the year's bounds. The rankings use it for their size, the mood statement for
    // 0.4.
    auto third = [&](const std::string& value) { return std::vector{from, to, std::pair{3, value}}; };
    const std::vector window{from, to};
    // All the statements run in one process, so start-up is paid once per review, as our side
    // makes one call. The ranking sizes come from the constants in discovery::wrapped, so a change
    // there reaches this script too.
    run_cli(state, "wrapped",
            {{std::string(wrapped::kTotalsSql), window},
             {std::string(wrapped::kArtistCountSql), window},
             {wrapped::top_tracks_year_sql(), third(std::to_string(wrapped::kTopTracks))},
             {wrapped::top_artists_year_sql(), third(std::to_string(wrapped::kTopArtists))},
             {wrapped::top_albums_year_sql(), third(std::to_string(wrapped::kTopAlbums))},
             {std::string(wrapped::kMonthsSql), window},
             {std::string(wrapped::kHoursSql), window},
             {std::string(wrapped::kMostActiveDaySql), window},
             {std::string(wrapped::kMoodSql), third("0.4")},
             {wrapped::first_listen_sql(), window},
             {std::string(wrapped::kStreakDaysSql), window}});
}

// Needs a second function with the same name plus Sqlite3. The last semicolon is left to the place
// of use. Wall time is used because the program's work is done in a child process.
#define STATS_PAIR(name) \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime(); \
    BENCHMARK(name##Sqlite3)->Unit(benchmark::kMillisecond)->UseRealTime()
// For functions that read state.range(0), which needs an Arg; each is run once per limit, giving
// four rows per pair.
#define STATS_RANKED_PAIR(name) \
    BENCHMARK(name)->Arg(100)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime(); \
    BENCHMARK(name##Sqlite3)->Arg(100)->Arg(-1)->Unit(benchmark::kMillisecond)->UseRealTime()

// Registration only records the functions. The database is generated when the first selected
// benchmark runs.
STATS_PAIR(BM_Overview);
STATS_RANKED_PAIR(BM_TopTracks);
STATS_RANKED_PAIR(BM_TopArtists);
STATS_RANKED_PAIR(BM_TopAlbums);
STATS_RANKED_PAIR(BM_TopGenres);
STATS_PAIR(BM_ListeningByDay);
STATS_PAIR(BM_ListeningByHour);
STATS_PAIR(BM_Wrapped);

}  // namespace
}  // namespace larkspin
