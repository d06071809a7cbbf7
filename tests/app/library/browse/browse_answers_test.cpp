// Every browse list and search, in every sort key and direction, answers the same
// bytes as the recorded answers of browse_answers.golden on one generated library.
// The library is made to hold what the statements are quick to get wrong: equal
// album titles, years and names (ties broken only by the order rows reach the
// sort), tracks without album, year or artist, guests credited twice, unavailable
// tracks, two libraries, covers with and without thumbnails.
//
// After a deliberate change of an answer, rewrite the file with
// LARKSPIN_WRITE_BROWSE_GOLDEN=1 and review the difference.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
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
#include "app/library/folders/folder_tracks.hpp"
#include "app/library/genres/genres.hpp"
#include "app/library/history/play_history.hpp"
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
#include "support/dirs.hpp"
#include "support/first_start.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::library {
namespace {

using Opt = std::optional<std::string>;
// Converts to an empty Opt, so the lists of keys and directions below can mix it with string
// literals. It shows up as "-" in case names.
const std::nullopt_t none = std::nullopt;

// A fixed generator: the library is the same on every run.
class AnswerRandom {
public:
    // The state wraps modulo 2^32, and the low eight bits are dropped because they repeat soonest
    // in such a generator. The bound must not be zero. From the seed 4242 the first state is
    // 3892296291, which shifted gives 15204282, and modulo the 14 words that is 2, so the first
    // word drawn is "night".
    std::uint32_t below(std::uint32_t bound) {
        seed_ = seed_ * 1103515245u + 12345u;
        return (seed_ >> 8) % bound;
    }

private:
    // Every draw advances this one state, so adding, removing or moving a single call changes all
    // the values drawn after it and with them the recorded answers.
    std::uint32_t seed_ = 4242;
};

// The draw is taken modulo the size of this list, so a new word changes nearly every title. "mo"
// is also the beginning of "moon", and the accented and Chinese words bring in text beyond ASCII.
const std::vector<std::string> kAnswerWords = {"moon", "Dream", "night", "love", "Été", "café", "晴天", "crazy",
                                               "mo",   "river", "The",  "echo", "Ångström", "dance"};

std::string answer_words(AnswerRandom& random, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += ' ';
        out += kAnswerWords[random.below(static_cast<std::uint32_t>(kAnswerWords.size()))];
    }
    return out;
}

// Sixteen hex digits repeated four times make 64 characters. The multiplier is odd, so different n
// give different values modulo 2^64. Albums pass 1 to 40 and tracks 1001 to 1420, which keeps
// their hashes apart.
std::string answer_hash(int n) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(0x9e3779b97f4a7c15ull * (n + 7)));
    return std::string(text) + std::string(text) + std::string(text) + std::string(text);
}

// FNV-1a: a short, stable fingerprint of one answer.
std::uint64_t fingerprint(const std::string& text) {
    // The start value, the multiplier and the order of the two steps are all part of the recorded
    // format: changing one invalidates every line of the golden file. Reading the text as unsigned
    // char keeps UTF-8 bytes above 127 from being sign-extended before the xor.
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// A failed ASSERT returns from this function only, so the caller goes on with its next statement.
// The failure still counts as fatal for the test, and when it happens during SetUp gtest does not
// run the test body.
template <class... Values>
void put(db::SqliteConnection& conn, std::string_view sql, const Values&... values) {
    auto done = conn.execute(sql, values...);
    ASSERT_TRUE(done) << sql << ": " << done.error().message;
}

// Rows are inserted before the rows that refer to them: libraries and folders, artists, artwork,
// albums, genres, then tracks with their credits, genres and likes. Most special cases hang on the
// remainder of the id, so the ids in the test's cases can be picked by hand.
void fill_library(db::SqliteConnection& conn, const std::filesystem::path& artwork_dir) {
    AnswerRandom random;
    put(conn, "BEGIN");
    put(conn, "INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'One', 1, 1), (2, 'Two', 1, 1)");
    put(conn, "INSERT INTO library_folder (id, library_id, path) VALUES (1, 1, '/music'), (2, 2, '/other')");

    constexpr int kArtists = 30;
    std::string word;
    for (int i = 1; i <= kArtists; ++i) {
        // Pairs of artists differ only by a leading article, which the name order
        // passes over, so their order comes from the tie-break alone.
        if (i % 2 == 1) word = answer_words(random, 1) + " " + std::to_string(i);
        // With the first word "night", artist 1 is "night 1" and artist 2 "The night 1". Multiples
        // of six take the other branch: artist 6 has artist 5's name with " b" added, close to it
        // but not tied.
        const std::string name = i % 2 == 0 && i % 6 != 0 ? "The " + word : word + (i % 2 == 0 ? " b" : "");
        put(conn, "INSERT INTO artist (id, name, canonical_name, pinyin) VALUES (?, ?, ?, ?)", std::int64_t{i}, name,
            canonical::canonicalize(name), canonical::pinyin_blob(name));
    }

    // Has to come before the album loop, since opening an ofstream does not create missing
    // directories.
    std::filesystem::create_directories(artwork_dir);
    constexpr int kAlbums = 40;
    // One element more than there are albums, so that the album id is the index; element 0 stays
    // unused.
    std::vector<std::int64_t> album_year(kAlbums + 1);
    for (int i = 1; i <= kAlbums; ++i) {
        std::optional<std::int64_t> art;
        // Every fourth album has no artwork, which includes all the "Greatest Hits" albums, as
        // their ids are multiples of eight.
        if (i % 4 != 0) {
            art = i;
            const std::string hash = answer_hash(i);
            put(conn,
                "INSERT INTO artwork (id, hash, format, width, height, source, created_at)"
                " VALUES (?, ?, 'jpg', 600, 600, 'embedded', 1)",
                std::int64_t{i}, hash);
            // The unnamed stream creates an empty file and closes it at once. Album 3 gets only
            // the large thumbnail, album 5 only the small one and album 15 neither, so each
            // combination occurs.
            if (i % 3 != 0) std::ofstream(thumbnails::thumbnail_file(artwork_dir, hash, thumbnails::kSmallSuffix));
            if (i % 5 != 0) std::ofstream(thumbnails::thumbnail_file(artwork_dir, hash, thumbnails::kLargeSuffix));
        }
        // Titles repeat every eight albums and years every six.
        const std::string title = i % 8 == 0 ? "Greatest Hits" : answer_words(random, 2);
        // Years run from 1990 to 1995. Together with the repeated title this makes full ties:
        // albums 8 and 32 are both "Greatest Hits" of 1992, 16 and 40 both of 1994.
        album_year[i] = 1990 + i % 6;
        // Albums 11, 22 and 33 have no artist, and of these only 22 carries the text "Various
        // Artists" instead. For the others, 7 and 30 share no factor, so artists repeat only after
        // thirty albums: albums 1 and 31 both belong to artist 8.
        const std::optional<std::int64_t> artist =
            i % 11 == 0 ? std::nullopt : std::optional<std::int64_t>(1 + (i * 7) % kArtists);
        const std::optional<std::string> album_artist =
            i % 11 == 0 && i % 2 == 0 ? std::optional<std::string>("Various Artists") : std::nullopt;
        put(conn,
            "INSERT INTO album (id, title, canonical_title, artist_id, album_artist, year, total_tracks, total_discs,"
            " artwork_id, pinyin) VALUES (?, ?, ?, ?, ?, ?, 12, 1, ?, ?)",
            std::int64_t{i}, title, canonical::canonicalize(title), artist, album_artist, album_year[i], art,
            canonical::pinyin_blob(title));
    }
    for (int i = 1; i <= 8; ++i) {
        // Genres 3 and 6 become "Rock3" and "Rock6". The id at the end keeps the names distinct
        // even when the same word is drawn twice.
        const std::string name = i % 3 == 0 ? "Rock" + std::to_string(i) : answer_words(random, 1) + std::to_string(i);
        put(conn, "INSERT INTO genre (id, name, canonical_name) VALUES (?, ?, ?)", std::int64_t{i}, name,
            canonical::canonicalize(name));
    }

    constexpr int kTracks = 420;
    for (int i = 1; i <= kTracks; ++i) {
        const bool loose = i % 37 == 0;  // no album
        // Gives ids from 1 to 40: track 1 lies on album 2 and track 40 on album 1.
        const std::optional<std::int64_t> album = loose ? std::nullopt : std::optional<std::int64_t>(1 + i % kAlbums);
        const std::int64_t library = i % 7 == 0 ? 2 : 1;
        // A conditional evaluates only the branch it takes, so a track without artist uses no draw
        // here. The same goes for the fixed title "Intro" and for tracks without rating; changing
        // one of these conditions therefore shifts the later random values too.
        const std::optional<std::int64_t> artist =
            i % 53 == 0 ? std::nullopt : std::optional<std::int64_t>(1 + random.below(kArtists));
        const std::string title = i % 9 == 0 ? "Intro" : answer_words(random, 1 + static_cast<int>(random.below(2)));
        // Tracks without album get 2001, later than any album's year. There are eleven of them,
        // 37, 74 and so on up to 407, and none is a multiple of 13, so all of them keep that year.
        const std::optional<std::int64_t> year =
            i % 13 == 0 ? std::nullopt : std::optional<std::int64_t>(album ? album_year[*album] : 2001);
        const bool lossless = random.below(2) == 0;
        const std::optional<std::int64_t> rating =
            i % 5 == 0 ? std::optional<std::int64_t>(1 + random.below(5)) : std::nullopt;
        const std::string folder = library == 1 ? "/music" : "/other";
        // Track 1 lies on album 2 and goes to /music/a2/b2. Tracks without album count as album 0
        // and share a0/b0. The id at the start of the file name keeps paths unique even where
        // titles repeat.
        const std::string path = folder + "/a" + std::to_string(album.value_or(0) % 6) + "/b" +
                                 std::to_string(album.value_or(0)) + "/" + std::to_string(i) + " " + title +
                                 (lossless ? ".flac" : ".mp3");
        // The library id is bound twice, since folder 1 belongs to library 1 and folder 2 to
        // library 2. The literal 1 is file_modified and the literal 2 is channels. Tracks whose
        // ids differ by 50 share added_at, and every 17th track is unavailable. Tracks without
        // album point straight at artwork 2, which exists because 2 is not a multiple of four.
        put(conn,
            "INSERT INTO track (id, library_id, folder_id, file_path, file_hash, file_size, file_modified, title,"
            " album_id, primary_artist, track_number, disc_number, year, duration_ms, bitrate, sample_rate, channels,"
            " codec, container, added_at, is_available, rating, bit_depth, pinyin, artwork_id)"
            " VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, 2, ?, ?, ?, ?, ?, ?, ?, ?)",
            std::int64_t{i}, library, library, path, answer_hash(1000 + i),
            std::int64_t{lossless ? 30'000'000 : 8'000'000} + i % 3, title, album, artist,
            i % 4 == 0 ? std::nullopt : std::optional<std::int64_t>(1 + i % 12), std::int64_t{1 + i % 2}, year,
            std::int64_t{180'000 + (i % 10) * 1000}, std::int64_t{lossless ? 900 : 320},
            std::int64_t{i % 10 == 0 ? 96'000 : 44'100}, std::string(lossless ? "FLAC" : "MP3"),
            std::string(lossless ? "flac" : "mpeg"), std::int64_t{1'600'000'000'000} + (i % 50) * 60'000,
            std::int64_t{i % 17 == 0 ? 0 : 1}, rating,
            lossless ? std::optional<std::int64_t>(i % 10 == 0 ? 24 : 16) : std::nullopt,
            canonical::pinyin_blob(title), loose ? std::optional<std::int64_t>(2) : std::nullopt);
        // The primary artist is also stored as a credit at position 0. A track without artist gets
        // no credits at all, not even a guest.
        if (artist) {
            put(conn, "INSERT INTO track_artist (track_id, artist_id, role, position) VALUES (?, ?, 'main', 0)",
                std::int64_t{i}, *artist);
            if (i % 6 == 0) {
                // The guest is four places further on, wrapping at 30: artist 1 brings in 5 and
                // artist 27 brings in 1. It can never be the main artist.
                const std::int64_t guest = 1 + (*artist + 3) % kArtists;
                put(conn, "INSERT INTO track_artist (track_id, artist_id, role, position) VALUES (?, ?, 'feature', 1)",
                    std::int64_t{i}, guest);
                if (i % 12 == 0)  // the same guest in a second role counts once
                    put(conn,
                        "INSERT INTO track_artist (track_id, artist_id, role, position) VALUES (?, ?, 'remixer', 2)",
                        std::int64_t{i}, guest);
            }
        }
        if (i % 19 != 0)
            put(conn, "INSERT INTO track_genre (track_id, genre_id) VALUES (?, ?)", std::int64_t{i},
                std::int64_t{1 + i % 8});
        // The second genre can equal the first: for track 32 both formulas give genre 1, hence OR
        // IGNORE. Track 76 is a multiple of 19 and skips the first insert, so genre 4 from here is
        // its only one.
        if (i % 4 == 0)
            put(conn, "INSERT OR IGNORE INTO track_genre (track_id, genre_id) VALUES (?, ?)", std::int64_t{i},
                std::int64_t{1 + (i / 4) % 8});
        // The 46 liked tracks share four times, which leaves many ties. They are the same ids that
        // are titled "Intro" above.
        if (i % 9 == 0)
            put(conn, "INSERT INTO liked_track (track_id, liked_at) VALUES (?, ?)", std::int64_t{i},
                std::int64_t{1'700'000'000'000} + (i % 4) * 1000);
    }
    put(conn, "COMMIT");
}

// A listening history over the library above: several plays share each time, so
// the newest-first lists must break ties the same way on every run; some plays
// are too short to count, some are orphaned, some are of unavailable tracks or of
// the second library.
void fill_plays(db::SqliteConnection& conn) {
    put(conn, "BEGIN");
    for (int k = 0; k < 600; ++k) {
        // 37 shares no factor with 420, so the first 420 values of k reach 420 different tracks;
        // from k = 420 on, the early tracks come round again.
        const std::optional<std::int64_t> track =
            k % 23 == 0 ? std::nullopt : std::optional<std::int64_t>(1 + (k * 37) % 420);
        // The two short values lie one millisecond apart at 15 seconds, while 200000 is longer
        // than any track here, the longest being 189000.
        const std::int64_t listened = k % 4 == 0 ? 14'999 : k % 4 == 1 ? 15'000 : 200'000;
        // Six plays fall in each minute: for k from 0 to 5, plays 0 and 3 are at the full minute
        // and 1, 2, 4 and 5 thirty seconds later. The 600 plays thus span 100 minutes.
        put(conn,
            "INSERT INTO play_event (track_id, played_at, listened_ms, completed, skipped) VALUES (?, ?, ?, ?, 0)",
            track, std::int64_t{1'700'000'000'000} + (k / 6) * 60'000 + (k % 3 == 0 ? 0 : 30'000), listened,
            std::int64_t{k % 4 >= 2 ? 1 : 0});
    }
    put(conn, "COMMIT");
}

// Gives the test a seeded data folder, an application state with an active profile, and the
// generated library in that profile's database. Plays are not added here but by the test itself.
class BrowseAnswersTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto seeded = test::seed_data_root(tmp.path() / "data", test::FirstStart::ActiveProfile);
        ASSERT_TRUE(seeded) << seeded.error();
        auto built = AppState::build(AppPaths::create(tmp.path() / "data"));
        ASSERT_TRUE(built) << built.error().to_string();
        state = *built;
        auto ensured = state::ensure_active_profile(*state);
        ASSERT_TRUE(ensured) << ensured.error().to_string();
        auto active = state->active_profile();
        ASSERT_TRUE(active);
        // The connection and the id come from the same active profile, so the thumbnail files land
        // in the artwork folder that belongs to the database being filled.
        auto& [leased, profile_id] = *active;
        const auto artwork_dir = state->paths().profile_artwork_dir(profile_id);
        auto filled = leased->with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
            fill_library(conn, artwork_dir);
            return {};
        });
        ASSERT_TRUE(filled);
    }

    // The answer's JSON with the temporary folder written as "@TMP@".
    template <class T>
    std::string answer(tl::expected<T, AppError> value) {
        // A failure becomes text with a fixed prefix, which no JSON value can begin with; the
        // recording run looks for that prefix.
        if (!value) return "error: " + value.error().to_string();
        std::string json = ipc::encode_value(*value);
        // The temporary folder differs between runs, so a path left in the answer would change its
        // fingerprint each time.
        const std::string root = tmp.path().string();
        for (std::size_t at = json.find(root); at != std::string::npos; at = json.find(root, at))
            json.replace(at, root.size(), "@TMP@");
        return json;
    }

    // Members are destroyed in reverse order, so the fixture gives up its state before the
    // temporary folder object goes.
    test::TempDir tmp;
    std::shared_ptr<AppState> state;
};

// The call is only stored here and runs after the whole list is built, so everything the test adds
// to the database in between is visible to every case.
struct AnswerCase {
    std::string name;
    std::function<std::string()> run;
};

// For example, key "title" without direction gives "list_tracks/title/-", and library 2 adds "/2".
// Names must be unique, as the golden file is read into a map and two equal names would share one
// entry.
std::string case_name(std::string_view command, const Opt& key, const Opt& direction, std::optional<std::int64_t> id) {
    std::string name(command);
    name += "/" + key.value_or("-") + "/" + direction.value_or("-");
    if (id) name += "/" + std::to_string(*id);
    return name;
}

// One word per name, for the one-line-per-answer file.
std::string golden_key(std::string name) {
    // The file is read back with >>, which splits at blanks, so "search_tracks/mo Dream" has to
    // become "search_tracks/mo_Dream" when written and when looked up.
    for (char& c : name)
        if (c == ' ') c = '_';
    return name;
}

std::filesystem::path golden_file() {
    return test::source_dir() / "tests/app/library/browse/browse_answers.golden";
}

std::map<std::string, std::string> read_golden() {
    std::map<std::string, std::string> out;
    // If the file cannot be opened, the loop reads nothing and the map stays empty, which the test
    // reports separately.
    std::ifstream in(golden_file());
    std::string name, print;
    while (in >> name >> print) out[name] = print;
    return out;
}

// Collects the cases, adds the plays, and then either records the fingerprints or compares them
// with the recorded ones. Both ways go through the same list, so a new case needs only one entry
// here and a new recording.
TEST_F(BrowseAnswersTest, EveryListAndSearchAnswersTheRecordedBytes) {
    std::vector<AnswerCase> cases;
    const std::vector<Opt> directions = {none, "asc", "DESC"};
    const std::vector<std::optional<std::int64_t>> libraries = {std::nullopt, 2};

    for (const Opt& key : std::vector<Opt>{none, "title", "artist", "album", "duration_ms", "year", "added_at",
                                           "rating", "name"})
        for (const Opt& dir : directions) {
            // Captures by value because key and dir are loop variables that are gone by the time
            // the case runs.
            cases.push_back({case_name("list_tracks", key, dir, {}),
                             [=, this] { return answer(list_tracks(*state, {}, key, dir, {})); }});
        }
    for (std::int64_t lib : {1, 2})
        cases.push_back({case_name("list_tracks_library", none, none, lib),
                         [=, this] { return answer(list_tracks(*state, lib, {}, {}, {})); }});
    for (std::int64_t artist : {3, 7, 30})
        cases.push_back({case_name("list_tracks_artist", "year", none, artist),
                         [=, this] { return answer(list_tracks(*state, {}, "year", {}, artist)); }});
    cases.push_back({"list_liked_tracks", [this] { return answer(list_liked_tracks(*state)); }});

    // fill_library never writes musical_key and gives every track two channels, so with these two
    // keys no row differs by the key itself and the order of ties decides. "Title" differs from
    // "title" only in its capital letter.
    for (const Opt& key :
         std::vector<Opt>{none, "title", "album", "artist", "year", "codec", "rating", "bitrate", "added_at",
                          "channels", "bit_depth", "file_size", "file_path", "duration_ms", "disc_number",
                          "sample_rate", "musical_key", "track_number", "Title"})
        for (const Opt& dir : directions)
            cases.push_back({case_name("list_library_tracks", key, dir, {}),
                             [=, this] { return answer(list_library_tracks(*state, {}, {}, key, dir)); }});
    cases.push_back({"list_library_tracks/lib2",
                     [this] { return answer(list_library_tracks(*state, 2, {}, {}, {})); }});
    cases.push_back({"list_library_tracks/local",
                     [this] { return answer(list_library_tracks(*state, {}, "local", {}, {})); }});
    cases.push_back({"list_folder_tracks/music/recursive",
                     [this] { return answer(folders::list_folder_tracks(*state, {}, "/music", true, {}, {})); }});

    // "ete" is "Été" without its accents and capital, and the lone quote is a character with a
    // meaning of its own in SQL and in full-text queries.
    for (const std::string query : {"mo", "moon", "crazy", "mo Dream", "ete", "\"", "晴天", "in"})
        cases.push_back({"search_tracks/" + query, [=, this] { return answer(search_tracks(*state, query)); }});
    for (const Opt& query : std::vector<Opt>{none, "mo", "love"}) {
        SearchFilters filters;
        filters.query = query;
        filters.year_min = 1992;
        cases.push_back({"search_tracks_advanced/" + query.value_or("-"),
                         [=, this] { return answer(search_tracks_advanced(*state, filters)); }});
    }
    // Short words that match most tracks, words that match few or none, and
    // filters that pass many or few tracks: the answers hold long runs of equal
    // titles, albums and artists.
    for (const std::string query : {"e", "o", "in Dream", "zz", "é", "Intro"})
        cases.push_back({"search_tracks/" + query, [=, this] { return answer(search_tracks(*state, query)); }});
    // The outer lambda may capture by reference since it is called at once, but the stored inner
    // one copies the filters, which would otherwise be gone when it runs.
    const auto advanced_case = [&](const std::string& name, SearchFilters filters) {
        cases.push_back({"search_tracks_advanced/" + name,
                         [=, this] { return answer(search_tracks_advanced(*state, filters)); }});
    };
    advanced_case("{}", {});
    advanced_case("mo/any_year", {.query = "mo"});
    advanced_case("e/any_year", {.query = "e"});
    advanced_case("zz/any_year", {.query = "zz"});
    advanced_case("Intro/liked", {.query = "Intro", .liked_only = true});
    advanced_case("year_max_1991", {.year_max = 1991});
    // Only the tracks without album have this year, so the answer consists of tracks that lack an
    // album title to sort or show.
    advanced_case("year_2001", {.year_min = 2001, .year_max = 2001});
    advanced_case("liked", {.liked_only = true});
    advanced_case("genres", {.genre_ids = std::vector<std::int64_t>{3, 5}});
    advanced_case("flac/long", {.duration_min_ms = 185'000, .formats = std::vector<std::string>{"flac"}});
    // Tracks with ids divisible by ten have 96 kHz whatever their codec, but only the lossless
    // ones among them have 24 bits; an MP3 there has the high rate and no bit depth.
    advanced_case("hi_res", {.hi_res_only = true});
    advanced_case("moon/year_max_1993", {.query = "moon", .year_max = 1993});

    for (const auto& lib : libraries) {
        for (const Opt& key : std::vector<Opt>{none, "added_at", "year", "artist", "title", "other"})
            for (const Opt& dir : directions) {
                cases.push_back({case_name("list_albums", key, dir, lib),
                                 [=, this] { return answer(albums::list_albums(*state, lib, key, dir)); }});
                cases.push_back({case_name("list_library_albums", key, dir, lib), [=, this] {
                                     return answer(library_albums::list_library_albums(*state, lib, {}, key, dir));
                                 }});
            }
        for (const Opt& key : std::vector<Opt>{none, "name", "albums_count", "tracks_count", "other"})
            for (const Opt& dir : directions) {
                cases.push_back({case_name("list_artists", key, dir, lib),
                                 [=, this] { return answer(artists::list_artists(*state, lib, key, dir)); }});
                cases.push_back({case_name("list_library_artists", key, dir, lib), [=, this] {
                                     return answer(library_artists::list_library_artists(*state, lib, {}, key, dir));
                                 }});
            }
        const std::string suffix = lib ? "/" + std::to_string(*lib) : "";
        cases.push_back({"list_genres" + suffix, [=, this] { return answer(genres::list_genres(*state, lib)); }});
        cases.push_back({"list_years" + suffix, [=, this] { return answer(years::list_years(*state, lib)); }});
        cases.push_back({"list_folders" + suffix, [=, this] { return answer(folders::list_folders(*state, lib)); }});
        for (const std::string query : {"mo", "greatest", "the", "e"}) {
            // The limit of 50 is above the 40 albums and 30 artists, so it never cuts one of these
            // answers short.
            cases.push_back({"search_albums/" + query + suffix,
                             [=, this] { return answer(albums::search_albums(*state, query, lib, 50)); }});
            cases.push_back({"search_artists/" + query + suffix,
                             [=, this] { return answer(artists::search_artists(*state, query, lib, 50)); }});
        }
    }
    // Album 8 is a "Greatest Hits" without artwork, 11 has no artist in any form, 22 has only the
    // text "Various Artists", and 40 ties with 16 in title and year.
    for (std::int64_t id : {1, 8, 11, 22, 40}) {
        cases.push_back({"get_album_detail/" + std::to_string(id),
                         [=, this] { return answer(browse::get_album_detail(*state, id)); }});
    }
    for (std::int64_t id : {1, 2, 5, 17, 30}) {
        cases.push_back({"get_artist_detail/" + std::to_string(id),
                         [=, this] { return answer(browse::get_artist_detail(*state, id)); }});
    }

    // The history lists read plays, which no case above reads, so they are added here.
    {
        auto active = state->active_profile();
        ASSERT_TRUE(active);
        auto filled = active->first->with_connection([](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
            fill_plays(conn);
            return {};
        });
        ASSERT_TRUE(filled);
    }
    // The limits include a negative one, zero, and 1000, which is more than the 600 plays there
    // are.
    for (const auto& lib : std::vector<std::optional<std::int64_t>>{std::nullopt, 1, 2})
        for (std::int64_t limit : {-1, 0, 1, 7, 20, 50, 1000}) {
            cases.push_back({"list_recent_plays/" + (lib ? std::to_string(*lib) : "-") + "/" + std::to_string(limit),
                             [=, this] { return answer(history::list_recent_plays(*state, lib, limit)); }});
        }
    using Bound = std::optional<std::int64_t>;
    // Each bound falls exactly on the time of some play, for example minute 50 on play 300 and
    // minute 60 plus thirty seconds on play 361. The answers therefore record whether a play at
    // the bound itself is included.
    for (const auto& [before, after, limit] : std::vector<std::tuple<Bound, Bound, std::int64_t>>{
             {std::nullopt, std::nullopt, 100},
             {std::nullopt, std::nullopt, -1},
             {1'700'000'000'000 + 50 * 60'000, std::nullopt, 25},
             {std::nullopt, 1'700'000'000'000 + 80 * 60'000, -1},
             {1'700'000'000'000 + 60 * 60'000 + 30'000, 1'700'000'000'000 + 40 * 60'000, 10}}) {
        const auto text = [](Bound b) { return b ? std::to_string(*b) : std::string("-"); };
        cases.push_back({"list_play_history/" + text(before) + "/" + text(after) + "/" + std::to_string(limit),
                         [=, this] { return answer(history::list_play_history(*state, before, after, limit)); }});
    }
    cases.push_back({"get_profile_stats", [this] { return answer(history::get_profile_stats(*state)); }});
    // Every other artist too: their pages list other artists' albums with equal titles and years.
    for (std::int64_t id = 1; id <= 30; ++id) {
        // These five are already in the list above; adding them again would write their lines to
        // the golden file twice.
        if (id == 1 || id == 2 || id == 5 || id == 17 || id == 30) continue;
        cases.push_back({"get_artist_detail/" + std::to_string(id),
                         [=, this] { return answer(browse::get_artist_detail(*state, id)); }});
    }

    // Only the presence of the variable counts, so an empty value or 0 also starts a recording.
    // Opening the stream empties the old file before the first case runs.
    if (std::getenv("LARKSPIN_WRITE_BROWSE_GOLDEN")) {
        std::ofstream out(golden_file());
        for (const auto& c : cases) {
            const std::string json = c.run();
            // An answer that is an error fails the run but is still written, so the file must not
            // be kept after such a failure.
            EXPECT_FALSE(json.starts_with("error: ")) << c.name << ": " << json;
            if (std::getenv("LARKSPIN_SHOW_BROWSE_ANSWERS")) std::printf("%s %zu %.300s\n", c.name.c_str(), json.size(), json.c_str());
            char print[17];
            // Padded to sixteen digits exactly as in the comparison below, which compares text and
            // not numbers.
            std::snprintf(print, sizeof print, "%016llx", static_cast<unsigned long long>(fingerprint(json)));
            out << golden_key(c.name) << ' ' << print << '\n';
        }
        // Leaves the test here, so a recording run never shows up as a passed comparison.
        GTEST_SKIP() << "recorded " << cases.size() << " answers in " << golden_file();
    }

    const auto golden = read_golden();
    ASSERT_FALSE(golden.empty()) << "no recorded answers in " << golden_file();
    for (const auto& c : cases) {
        const std::string json = c.run();
        char print[17];
        std::snprintf(print, sizeof print, "%016llx", static_cast<unsigned long long>(fingerprint(json)));
        const auto recorded = golden.find(golden_key(c.name));
        // Stops at the first case without an entry, because the next line reads through the
        // iterator. The reverse is not checked: a recorded line whose case has been removed goes
        // unnoticed.
        ASSERT_NE(recorded, golden.end()) << c.name << " has no recorded answer";
        // Does not stop the loop, so one run shows every changed answer. Only fingerprints are
        // recorded, so the message can print the new answer, cut to 4000 bytes, but not the old
        // one.
        EXPECT_EQ(recorded->second, print) << c.name << " answers other bytes:\n" << json.substr(0, 4000);
    }
}

}  // namespace
}  // namespace larkspin::library
