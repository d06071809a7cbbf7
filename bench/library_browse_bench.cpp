// The library browse commands on a generated profile of 100,000 tracks, each
// answered the way its command answers (the library call, then the JSON text of
// the value) and compared with a full scan of the track table made in the same
// run. Target: every answer under 20 ms and under a tenth of the scan's time.
//
// Counters: "ms" is the median time of one answer, "mean_ms" the mean,
// "scan_pct" the median as a percentage of the scan's median, "json_kB" the size
// of the answer, "answer_peak_growth_mib" how far one more answer raised the
// process's resident size at its peak; a case over either time target is
// labelled "MISS". Each case runs a fixed number of answers, each timed on its
// own: on a loaded machine a few answers take twice as long, which moves a mean
// but not a median. The scan is timed once when the library is made (median of
// five) and runs again as the first case, whose median then serves as the
// baseline of the cases after it.
//
// Run under `valgrind --tool=callgrind --instr-atstart=no`, only the answers
// are instrumented (the library is generated at full speed): the instructions
// of a case's fixed number of answers are a measure that a loaded machine does
// not move, where its times vary by a third.
//
// A command is added with one line in browse_cases(). Then the whole-library
// track list runs beside the sqlite3 shell printing the same rows. The last case
// deletes the whole library through its command (target: under 5 s), so it runs
// once.
#include <benchmark/benchmark.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/base/paths.hpp"
#include "app/ipc/encode.hpp"
#include "app/library/browse/album_detail.hpp"
#include "app/library/browse/albums.hpp"
#include "app/library/browse/artist_detail.hpp"
#include "app/library/browse/artists.hpp"
#include "app/library/browse/library_albums.hpp"
#include "app/library/browse/library_artists.hpp"
#include "app/library/folders/folder_browse.hpp"
#include "app/library/genres/genres.hpp"
#include "app/library/history/play_history.hpp"
#include "app/library/libraries/remove.hpp"
#include "app/library/search/track_search.hpp"
#include "app/library/tracks/library_tracks.hpp"
#include "app/library/tracks/track_lists.hpp"
#include "app/library/years/years.hpp"
#include "app/state/app_state.hpp"
#include "app/state/ensure_active_profile.hpp"
#include "core/artwork/thumbnails.hpp"
#include "core/canonical/names.hpp"
#include "core/canonical/pinyin.hpp"
#include "core/db/pool.hpp"
#include "core/db/sqlite.hpp"
#include "core/repository/tracks.hpp"
#include "support/child_process.hpp"
#include "support/process_memory.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace larkspin;
using Clock = std::chrono::steady_clock;

constexpr int kBrowseTracks = 100'000;
constexpr int kBrowseAlbums = 8'000;
constexpr int kBrowseArtists = 2'000;
constexpr int kBrowseGenres = 40;
constexpr int kBrowsePlays = 50'000;
constexpr int kBrowseNamedArtist = 500;
constexpr std::string_view kBrowseArtistName = "Odalys Vantrees";
constexpr double kTargetMs = 20.0;
constexpr double kTargetScanShare = 0.10;

[[noreturn]] void browse_fail(const std::string& what) {
    std::fprintf(stderr, "library_browse_bench: %s\n", what.c_str());
    std::exit(1);
}

template <class T>
T browse_ok(tl::expected<T, DatabaseError> value, const char* what) {
    if (!value) browse_fail(std::string(what) + ": " + value.error().message);
    return std::move(*value);
}

void browse_ok(tl::expected<void, DatabaseError> done, const char* what) {
    if (!done) browse_fail(std::string(what) + ": " + done.error().message);
}

// A small deterministic generator, so every run measures the same library.
class BrowseRandom {
public:
    std::uint32_t below(std::uint32_t bound) {
        seed_ = seed_ * 1103515245u + 12345u;
        return (seed_ >> 8) % bound;
    }
    // Skewed towards small values: a few artists own many albums, most own few.
    std::uint32_t skewed_below(std::uint32_t bound) {
        const double u = below(1'000'000) / 1'000'000.0;
        return static_cast<std::uint32_t>(u * u * bound);
    }

private:
    std::uint32_t seed_ = 17;
};

// Roughly one title in thirty carries a Chinese word, so the pinyin columns and
// the pinyin part of the search index hold real values.
const std::vector<std::string> kBrowseWords = {
    "moon",   "dream",   "night",  "love",   "river",  "light",   "heart",  "fire",    "rain",   "summer",
    "winter", "ocean",   "stone",  "golden", "silver", "shadow",  "morning", "city",   "road",   "home",
    "wild",   "blue",    "red",    "green",  "dance",  "song",    "star",   "sky",     "wind",   "storm",
    "Été",    "Café",    "Niño",   "晴天",   "forever", "alone",  "together", "echo",  "mirror", "garden",
    "paper",  "glass",   "velvet", "thunder", "honey", "ghost",   "angel",  "desert",  "island", "crazy"};

const std::array<const char*, kBrowseGenres> kGenreNames = {
    "Rock", "Pop", "Jazz", "Blues", "Classical", "Electronic", "Hip-Hop", "R&B", "Soul", "Funk",
    "Country", "Folk", "Metal", "Punk", "Reggae", "Latin", "Ambient", "House", "Techno", "Trance",
    "Disco", "Gospel", "Opera", "Indie", "Alternative", "Grunge", "Ska", "Swing", "Bossa Nova", "Samba",
    "K-Pop", "J-Pop", "Mandopop", "Cantopop", "Soundtrack", "World", "New Age", "Drum & Bass", "Dubstep", "Trap"};

std::string browse_words(BrowseRandom& random, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += ' ';
        out += kBrowseWords[random.below(kBrowseWords.size())];
    }
    return out;
}

std::string browse_hash(std::uint32_t n) {
    char text[65];
    std::uint64_t x = 0x9e3779b97f4a7c15ull * (n + 1);
    for (int i = 0; i < 64; ++i) {
        x ^= x >> 29;
        x *= 0xbf58476d1ce4e5b9ull;
        text[i] = "0123456789abcdef"[x & 15];
    }
    text[64] = '\0';
    return text;
}

template <class... Values>
void browse_row(db::SqliteStatement& stmt, const Values&... values) {
    stmt.reset();
    browse_ok(stmt.bind_all(values...), "bind");
    if (auto done = stmt.run(); !done) browse_fail("insert (" + std::string(stmt.sql()) + "): " + done.error().message);
}

// Artists, artwork, albums, genres, tracks with their credits and genres, likes
// and plays, in one transaction. The search index is filled by the track insert
// trigger, as the scanner's inserts fill it.
void generate_library(db::SqliteConnection& conn, std::int64_t library, std::int64_t folder,
                      const std::filesystem::path& artwork_dir) {
    BrowseRandom random;
    browse_ok(conn.exec("BEGIN"), "begin");

    auto artist = browse_ok(conn.prepare("INSERT INTO artist (id, name, canonical_name, pinyin) VALUES (?, ?, ?, ?)"),
                            "artist statement");
    for (int i = 1; i <= kBrowseArtists; ++i) {
        // One artist has a name no title shares: the search for a singer's name.
        const std::string name = i == kBrowseNamedArtist
                                     ? std::string(kBrowseArtistName)
                                     : (i % 9 == 0 ? "The " : "") + browse_words(random, 2) + " " + std::to_string(i);
        browse_row(artist, std::int64_t{i}, name, canonical::canonicalize(name), canonical::pinyin_blob(name));
    }

    // Cover art for about 85% of the albums; both thumbnails exist for most of
    // them, as after a scan.
    std::filesystem::create_directories(artwork_dir);
    auto artwork = browse_ok(
        conn.prepare("INSERT INTO artwork (id, hash, format, width, height, source, created_at)"
                     " VALUES (?, ?, 'jpg', 600, 600, 'embedded', 1)"),
        "artwork statement");
    auto album = browse_ok(
        conn.prepare("INSERT INTO album (id, title, canonical_title, artist_id, year, total_tracks, total_discs,"
                     " artwork_id, pinyin) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        "album statement");
    std::vector<std::int64_t> album_artist(kBrowseAlbums + 1);
    std::vector<std::int64_t> album_year(kBrowseAlbums + 1);
    for (int i = 1; i <= kBrowseAlbums; ++i) {
        std::optional<std::int64_t> art;
        if (random.below(100) < 85) {
            art = i;
            const std::string hash = browse_hash(static_cast<std::uint32_t>(i));
            browse_row(artwork, std::int64_t{i}, hash);
            if (random.below(100) < 90) {
                std::ofstream(thumbnails::thumbnail_file(artwork_dir, hash, thumbnails::kSmallSuffix));
                std::ofstream(thumbnails::thumbnail_file(artwork_dir, hash, thumbnails::kLargeSuffix));
            }
        }
        const std::string title = browse_words(random, 2) + " " + std::to_string(i);
        album_artist[i] = 1 + random.skewed_below(kBrowseArtists);
        album_year[i] = 1960 + random.below(66);
        browse_row(album, std::int64_t{i}, title, canonical::canonicalize(title), album_artist[i], album_year[i],
                   std::int64_t{13}, std::int64_t{i % 10 == 0 ? 2 : 1}, art, canonical::pinyin_blob(title));
    }

    auto genre = browse_ok(conn.prepare("INSERT INTO genre (id, name, canonical_name) VALUES (?, ?, ?)"), "genre");
    for (int i = 0; i < kBrowseGenres; ++i)
        browse_row(genre, std::int64_t{i + 1}, std::string(kGenreNames[i]), canonical::canonicalize(kGenreNames[i]));

    auto track = browse_ok(
        conn.prepare("INSERT INTO track (id, library_id, folder_id, file_path, file_hash, file_size, file_modified,"
                     " title, album_id, primary_artist, track_number, disc_number, year, duration_ms, bitrate,"
                     " sample_rate, channels, codec, container, added_at, is_available, rating, bit_depth, pinyin,"
                     " track_total, disc_total)"
                     " VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, 2, ?, ?, ?, ?, ?, ?, ?, 13, ?)"),
        "track statement");
    auto credit = browse_ok(
        conn.prepare("INSERT INTO track_artist (track_id, artist_id, role, position) VALUES (?, ?, ?, ?)"), "credit");
    auto track_genre = browse_ok(conn.prepare("INSERT OR IGNORE INTO track_genre (track_id, genre_id) VALUES (?, ?)"),
                                 "track genre");
    auto like = browse_ok(conn.prepare("INSERT INTO liked_track (track_id, liked_at) VALUES (?, ?)"), "like");

    for (int i = 1; i <= kBrowseTracks; ++i) {
        // Tracks come album by album (12 or 13 each), numbered within the album.
        const int album_id = 1 + static_cast<int>((static_cast<std::int64_t>(i - 1) * kBrowseAlbums) / kBrowseTracks);
        const int first_of_album =
            1 + static_cast<int>((static_cast<std::int64_t>(album_id - 1) * kBrowseTracks + kBrowseAlbums - 1) /
                                 kBrowseAlbums);
        const int position = i - first_of_album;
        const bool two_discs = album_id % 10 == 0;
        const std::int64_t disc = two_discs && position >= 7 ? 2 : 1;
        const std::int64_t number = two_discs && position >= 7 ? position - 6 : position + 1;
        // Most tracks are by the album's artist; the rest are guests, as on a compilation.
        const std::int64_t primary =
            random.below(100) < 88 ? album_artist[album_id] : 1 + random.below(kBrowseArtists);
        const std::string title = browse_words(random, 1 + static_cast<int>(random.below(3)));
        const bool lossless = random.below(100) < 60;
        const std::uint32_t rate_pick = random.below(10);
        const std::int64_t sample_rate = rate_pick < 7 ? 44'100 : rate_pick < 9 ? 48'000 : 96'000;
        const std::optional<std::int64_t> bit_depth =
            lossless ? std::optional<std::int64_t>(sample_rate > 48'000 ? 24 : 16) : std::nullopt;
        const std::optional<std::int64_t> rating =
            random.below(100) < 6 ? std::optional<std::int64_t>(1 + random.below(5)) : std::nullopt;
        const std::string file = "/music/artist " + std::to_string(album_artist[album_id]) + "/album " +
                                 std::to_string(album_id) + "/" + std::to_string(disc) + "-" + std::to_string(number) + " " + title +
                                 (lossless ? ".flac" : ".mp3");
        browse_row(track, std::int64_t{i}, library, folder, file, browse_hash(1'000'000u + i),
                   std::int64_t{lossless ? 30'000'000 : 8'000'000}, title, std::int64_t{album_id}, primary, number,
                   disc, album_year[album_id], std::int64_t{120'000 + random.below(360'000)},
                   std::int64_t{lossless ? 900 : 320}, sample_rate, std::string(lossless ? "FLAC" : "MP3"),
                   std::string(lossless ? "flac" : "mpeg"), std::int64_t{1'600'000'000'000} + std::int64_t{i} * 60'000,
                   std::int64_t{random.below(100) < 99 ? 1 : 0}, rating, bit_depth, canonical::pinyin_blob(title),
                   std::int64_t{two_discs ? 2 : 1});

        browse_row(credit, std::int64_t{i}, primary, std::string("main"), std::int64_t{0});
        if (random.below(100) < 10) {
            const std::int64_t guest = 1 + random.below(kBrowseArtists);
            if (guest != primary) browse_row(credit, std::int64_t{i}, guest, std::string("feature"), std::int64_t{1});
        }
        browse_row(track_genre, std::int64_t{i}, std::int64_t{1 + (album_id * 7) % kBrowseGenres});
        if (random.below(100) < 20) browse_row(track_genre, std::int64_t{i}, std::int64_t{1 + random.below(kBrowseGenres)});
        if (random.below(100) < 2) browse_row(like, std::int64_t{i}, std::int64_t{1'700'000'000'000} + i);
    }

    // A listening history: plays of random tracks a few minutes apart, most
    // listened to the end, some skipped early.
    auto play = browse_ok(conn.prepare("INSERT INTO play_event (track_id, played_at, listened_ms, completed, skipped)"
                                       " VALUES (?, ?, ?, ?, ?)"),
                          "play statement");
    for (int i = 0; i < kBrowsePlays; ++i) {
        const bool completed = random.below(100) < 70;
        browse_row(play, std::int64_t{1 + random.below(kBrowseTracks)},
                   std::int64_t{1'700'000'000'000} + std::int64_t{i} * 240'000,
                   std::int64_t{completed ? 200'000 : random.below(30'000)}, std::int64_t{completed ? 1 : 0},
                   std::int64_t{completed ? 0 : 1});
    }
    browse_ok(conn.exec("COMMIT"), "commit");
}

// Every column of every track row, each value read as its stored type.
std::size_t full_track_scan(db::SqliteConnection& conn) {
    auto stmt = browse_ok(conn.cached("SELECT * FROM track"), "scan statement");
    std::size_t rows = 0;
    for (;;) {
        auto row = stmt->step();
        if (!row) browse_fail("scan: " + row.error().message);
        if (!*row) break;
        for (int c = 0; c < stmt->column_count(); ++c) {
            switch (stmt->column_type(c)) {
                case db::SqliteStatement::ColumnType::Integer: benchmark::DoNotOptimize(stmt->column_int64(c)); break;
                case db::SqliteStatement::ColumnType::Real: benchmark::DoNotOptimize(stmt->column_double(c)); break;
                case db::SqliteStatement::ColumnType::Text: benchmark::DoNotOptimize(stmt->column_text(c)); break;
                case db::SqliteStatement::ColumnType::Blob: benchmark::DoNotOptimize(stmt->column_blob(c)); break;
                default: break;
            }
        }
        ++rows;
    }
    return rows;
}

// The application state with its first profile active, the library written into
// that profile's database, and the scan's time, made once per run.
struct BrowseLibrary {
    bench::TempFolder dir;
    std::shared_ptr<AppState> state;
    std::int64_t library_id = 0;
    std::int64_t heaviest_artist = 0;
    std::filesystem::path database;
    double scan_ms = 0;

    BrowseLibrary() {
        auto built = AppState::build(AppPaths::create(dir.path() / "data"));
        if (!built) browse_fail("app state: " + built.error().to_string());
        state = *built;
        if (auto active = state::ensure_active_profile(*state); !active)
            browse_fail("profile: " + active.error().to_string());
        auto active = state->active_profile();
        if (!active) browse_fail("no active profile");
        auto& [leased, profile_id] = *active;
        const auto artwork_dir = state->paths().profile_artwork_dir(profile_id);
        database = state->paths().profile_db_path(profile_id);
        browse_ok(leased->with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
            browse_ok(conn.execute("INSERT INTO library (name, created_at, updated_at) VALUES ('Music', 1, 1)"), "library");
            const std::int64_t library = conn.last_insert_rowid();
            library_id = library;
            browse_ok(conn.execute("INSERT INTO library_folder (library_id, path) VALUES (?, '/music')", library),
                      "folder");
            generate_library(conn, library, conn.last_insert_rowid(), artwork_dir);
            auto top = browse_ok(conn.prepare("SELECT artist_id FROM track_artist GROUP BY artist_id"
                                              " ORDER BY count(*) DESC LIMIT 1"),
                                 "heaviest artist");
            if (!browse_ok(top.step(), "heaviest artist")) browse_fail("no artist");
            heaviest_artist = top.column_int64(0);
            // Median of five scans, after one that warms the page cache.
            std::vector<double> times;
            for (int i = 0; i < 6; ++i) {
                const auto start = Clock::now();
                if (full_track_scan(conn) != kBrowseTracks) browse_fail("scan row count");
                times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            }
            times.erase(times.begin());
            std::sort(times.begin(), times.end());
            scan_ms = times[times.size() / 2];
            return {};
        }), "generate");
    }
};

BrowseLibrary& browse_library() {
    static BrowseLibrary library;
    return library;
}

// The JSON text the command answers with; a failed call ends the run.
template <class T>
std::string browse_answer(tl::expected<T, AppError> value) {
    if (!value) browse_fail("command failed: " + value.error().to_string());
    return ipc::encode_value(std::move(*value));
}

using BrowseRun = std::function<std::string(const AppState&, const BrowseLibrary&)>;

struct BrowseCase {
    const char* name;
    BrowseRun run;
};

library::SearchFilters advanced(std::optional<std::string> query, std::optional<std::int64_t> year_min) {
    library::SearchFilters f;
    f.query = std::move(query);
    f.year_min = year_min;
    return f;
}

// One line per command: its name as reported and the call its command makes with
// the arguments of a first look (no library, default order).
const std::vector<BrowseCase>& browse_cases() {
    static const std::vector<BrowseCase> cases = {
        {"list_tracks", [](const AppState& s, auto&) { return browse_answer(library::list_tracks(s, {}, {}, {}, {})); }},
        {"list_liked_tracks", [](const AppState& s, auto&) { return browse_answer(library::list_liked_tracks(s)); }},
        {"list_library_tracks",
         [](const AppState& s, auto&) { return browse_answer(library::list_library_tracks(s, {}, {}, {}, {})); }},
        {"search_tracks/fts_vantrees",
         [](const AppState& s, auto&) { return browse_answer(library::search_tracks(s, "vantrees")); }},
        {"search_tracks/fts_crazy", [](const AppState& s, auto&) { return browse_answer(library::search_tracks(s, "crazy")); }},
        {"search_tracks/like_mo", [](const AppState& s, auto&) { return browse_answer(library::search_tracks(s, "mo")); }},
        {"search_tracks_advanced/fts_crazy_year",
         [](const AppState& s, auto&) {
             return browse_answer(library::search_tracks_advanced(s, advanced("crazy", 1990)));
         }},
        {"search_tracks_advanced/like_mo",
         [](const AppState& s, auto&) { return browse_answer(library::search_tracks_advanced(s, advanced("mo", {}))); }},
        {"search_tracks_advanced/year_only",
         [](const AppState& s, auto&) { return browse_answer(library::search_tracks_advanced(s, advanced({}, 2000))); }},
        {"list_albums", [](const AppState& s, auto&) { return browse_answer(library::albums::list_albums(s, {}, {}, {})); }},
        {"search_albums/crazy",
         [](const AppState& s, auto&) { return browse_answer(library::albums::search_albums(s, "crazy", {}, {})); }},
        {"search_albums/mo",
         [](const AppState& s, auto&) { return browse_answer(library::albums::search_albums(s, "mo", {}, {})); }},
        {"list_artists", [](const AppState& s, auto&) { return browse_answer(library::artists::list_artists(s, {}, {}, {})); }},
        {"search_artists/crazy",
         [](const AppState& s, auto&) { return browse_answer(library::artists::search_artists(s, "crazy", {}, {})); }},
        {"search_artists/mo",
         [](const AppState& s, auto&) { return browse_answer(library::artists::search_artists(s, "mo", {}, {})); }},
        {"list_library_albums",
         [](const AppState& s, auto&) {
             return browse_answer(library::library_albums::list_library_albums(s, {}, {}, {}, {}));
         }},
        {"list_library_artists",
         [](const AppState& s, auto&) {
             return browse_answer(library::library_artists::list_library_artists(s, {}, {}, {}, {}));
         }},
        {"get_album_detail", [](const AppState& s, auto&) { return browse_answer(library::browse::get_album_detail(s, 4'000)); }},
        {"list_genres", [](const AppState& s, auto&) { return browse_answer(library::genres::list_genres(s, {})); }},
        {"list_years", [](const AppState& s, auto&) { return browse_answer(library::years::list_years(s, {})); }},
        {"list_folders", [](const AppState& s, auto&) { return browse_answer(library::folders::list_folders(s, {})); }},
        // The two history lists page by a limit the interface passes: their first page.
        {"list_play_history/first_page",
         [](const AppState& s, auto&) { return browse_answer(library::history::list_play_history(s, {}, {}, 100)); }},
        {"list_recent_plays/first_page",
         [](const AppState& s, auto&) { return browse_answer(library::history::list_recent_plays(s, {}, 50)); }},
        {"get_profile_stats",
         [](const AppState& s, auto&) { return browse_answer(library::history::get_profile_stats(s)); }},
        {"get_artist_detail/heaviest",
         [](const AppState& s, const BrowseLibrary& l) {
             return browse_answer(library::browse::get_artist_detail(s, l.heaviest_artist));
         }},
    };
    return cases;
}

// Each answer's time, in milliseconds, in the order taken.
using AnswerTimes = std::vector<double>;

double median_ms(AnswerTimes times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void report(benchmark::State& state, const AnswerTimes& times, std::size_t json_bytes, bool baseline = false) {
    const double ms = median_ms(times);
    double total = 0;
    for (const double t : times) total += t;
    const double share = ms / browse_library().scan_ms;
    state.counters["ms"] = ms;
    state.counters["mean_ms"] = total / static_cast<double>(times.size());
    state.counters["scan_pct"] = share * 100.0;
    state.counters["json_kB"] = static_cast<double>(json_bytes) / 1024.0;
    if (!baseline && (ms >= kTargetMs || share >= kTargetScanShare)) state.SetLabel("MISS");
}

// Runs `answer` once per iteration, timing each run.
template <class Answer>
AnswerTimes time_answers(benchmark::State& state, Answer&& answer) {
    AnswerTimes times;
    times.reserve(static_cast<std::size_t>(state.max_iterations));
    CALLGRIND_START_INSTRUMENTATION;
    for (auto _ : state) {
        const auto start = Clock::now();
        answer();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    return times;
}

void BM_FullTrackScan(benchmark::State& state) {
    auto& library = browse_library();
    auto leased = library.state->profile_pool();
    if (!leased) browse_fail("no profile pool");
    const AnswerTimes times = time_answers(state, [&] {
        browse_ok((*leased)->with_connection([](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
            if (full_track_scan(conn) != kBrowseTracks) browse_fail("scan row count");
            return {};
        }), "scan");
    });
    // The cases after this one compare with this longer measurement.
    library.scan_ms = median_ms(times);
    report(state, times, 0, true);
}

// The resident size one more answer takes at its peak, above what the process
// held before it (the library's database pages among them), and that peak.
struct AnswerPeak {
    double growth_mib = 0;
    double peak_mib = 0;
};

template <class Answer>
AnswerPeak answer_peak(const Answer& answer) {
    const double rss_before = bench::status_mib("self", "VmRSS:");
    bench::reset_peak_rss();
    benchmark::DoNotOptimize(answer().size());
    const double peak = bench::status_mib("self", "VmHWM:");
    return {peak - rss_before, peak};
}

void BM_BrowseCommand(benchmark::State& state, const BrowseCase& c) {
    auto& library = browse_library();
    std::size_t bytes = 0;
    const AnswerTimes times = time_answers(state, [&] {
        const std::string json = c.run(*library.state, library);
        bytes = json.size();
        benchmark::DoNotOptimize(json.data());
    });
    if (bytes < 3) browse_fail(std::string(c.name) + " answered nothing");
    report(state, times, bytes);
    state.counters["answer_peak_growth_mib"] = answer_peak([&] { return c.run(*library.state, library); }).growth_mib;
}

// The whole-library list_tracks answer beside the sqlite3 shell printing the
// same statement's rows as JSON to /dev/null (its own NOCASE in place of our
// collations, which it lacks), alternating which goes first. Target: ours at
// most 1.5 times the shell's. Then one more answer's resident memory: the
// process's peak, and how far the answer took it above its size before.
constexpr double kShellTargetRatio = 1.5;

std::string shell_statement() {
    std::string sql = track_sql::full_list_sql(TrackOrder::Default, std::nullopt);
    const auto replace_all = [&sql](std::string_view from, std::string_view to) {
        for (auto at = sql.find(from); at != std::string::npos; at = sql.find(from, at + to.size()))
            sql.replace(at, from.size(), to);
    };
    replace_all("COLLATE NAME", "COLLATE NOCASE");
    replace_all("COLLATE FOLD", "COLLATE NOCASE");
    replace_all("?1", "NULL");
    replace_all("?2", "NULL");
    return sql;
}

void BM_ListTracksBesideShell(benchmark::State& state) {
    auto& library = browse_library();
    const std::vector<std::string> shell = {"sqlite3", "-readonly", "-json", library.database.string(), shell_statement()};
    double ours_total = 0;
    double shell_total = 0;
    std::vector<double> ratios;
    std::size_t bytes = 0;
    for (auto _ : state) {
        double ours = 0;
        double peer = 0;
        const auto run_ours = [&] {
            const auto start = Clock::now();
            const std::string json = browse_answer(library::list_tracks(*library.state, {}, {}, {}, {}));
            ours = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            bytes = json.size();
        };
        const auto run_shell = [&] {
            const auto start = Clock::now();
            if (bench::run_program(shell, "/dev/null") != 0) browse_fail("sqlite3 failed");
            peer = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        };
        if (ratios.size() % 2 == 0) {
            run_ours();
            run_shell();
        } else {
            run_shell();
            run_ours();
        }
        ours_total += ours;
        shell_total += peer;
        ratios.push_back(ours / peer);
    }
    std::sort(ratios.begin(), ratios.end());
    const auto peak =
        answer_peak([&] { return browse_answer(library::list_tracks(*library.state, {}, {}, {}, {})); });
    state.counters["peak_rss_mib"] = peak.peak_mib;
    state.counters["answer_peak_growth_mib"] = peak.growth_mib;
    const auto n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours_total / n;
    state.counters["sqlite3_ms"] = shell_total / n;
    state.counters["ratio"] = ours_total / shell_total;
    state.counters["median_ratio"] = ratios[ratios.size() / 2];
    state.counters["json_kB"] = static_cast<double>(bytes) / 1024.0;
    if (ratios[ratios.size() / 2] > kShellTargetRatio) state.SetLabel("MISS");
}

// Deleting the whole library (every track, with the sums and the search index
// its triggers keep) through the command's call, timed once: it runs last, since
// it leaves nothing to list. Target: under 5 s.
constexpr double kDeleteTargetMs = 5'000.0;

void BM_DeleteLibrary(benchmark::State& state) {
    auto& library = browse_library();
    double ms = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (auto done = library::delete_library(*library.state, nullptr, library.library_id); !done)
            browse_fail("delete_library: " + done.error().to_string());
        ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    auto leased = library.state->profile_pool();
    if (!leased) browse_fail("no profile pool");
    browse_ok((*leased)->with_connection([](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        for (const char* table : {"track", "album_track_sums", "year_album_sums", "artist_credit_sums",
                                  "artist_credit_totals", "genre_track_sums"}) {
            auto count = browse_ok(conn.prepare(std::string("SELECT count(*) FROM ") + table), "count");
            if (!browse_ok(count.step(), "count") || count.column_int64(0) != 0)
                browse_fail(std::string("rows left in ") + table + " after the delete");
        }
        return {};
    }), "after delete");
    state.counters["ms"] = ms;
    if (ms >= kDeleteTargetMs) state.SetLabel("MISS");
}

const bool kBrowseRegistered = [] {
    // A fixed number of answers per case, so runs on a loaded and on a quiet
    // machine take medians of as many answers.
    benchmark::RegisterBenchmark("full_track_scan", BM_FullTrackScan)->Unit(benchmark::kMillisecond)->Iterations(11);
    for (const auto& c : browse_cases())
        benchmark::RegisterBenchmark(c.name, BM_BrowseCommand, c)->Unit(benchmark::kMillisecond)->Iterations(31);
    benchmark::RegisterBenchmark("list_tracks_beside_sqlite3", BM_ListTracksBesideShell)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RegisterBenchmark("delete_library", BM_DeleteLibrary)->Unit(benchmark::kMillisecond)->Iterations(1);
    return true;
}();

}  // namespace
