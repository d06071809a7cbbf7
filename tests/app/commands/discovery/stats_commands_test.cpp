// The statistics and yearly-review commands over a play history written by the
// sqlite3 program, checked against an independent recomputation in python3
// whose local time comes from zoneinfo, in two time zones across their
// daylight-saving changes and New Year.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands/stats/stats_commands.hpp"
#include "app/commands/track/track_fixture.hpp"
#include "app/commands/wrapped/wrapped_commands.hpp"
#include "core/base/clock.hpp"
#include "support/audio_fixture.hpp"
#include "support/dirs.hpp"
#include "support/time_zone.hpp"
#include "support/tool_output.hpp"

namespace larkspin::test {
namespace {

// 2026-12-19T12:00:00Z: the 30-day window reaches back over the American
// autumn change (1 November), the 90-day one over the European (25 October).
constexpr std::int64_t kNow = 1'797'681'600'000;
constexpr std::int64_t kHour = 3'600'000;
// A fixed 24 hours in milliseconds, not a local calendar day: across a daylight-saving change a
// local day lasts 23 or 25 hours.
constexpr std::int64_t kDay = 24 * kHour;

// Fixture with the statistics and yearly-review commands on a profile database. seed_library has
// to run before seed_plays, which picks from the track ids it leaves in tracks;
// check_against_python then compares the commands' answers with the script's figures.
class StatsCommandsTest : public TrackCommandTest {
protected:
    void SetUp() override {
        TrackCommandTest::SetUp();
        commands::register_stats_commands(h.table);
        commands::register_wrapped_stats_commands(h.table);
    }

    // Writes to the profile database from a separate process, while the application may hold it
    // open. The timeout lets sqlite3 wait up to 5,000 ms for a lock instead of failing at once.
    void cli(const std::string& sql) {
        ASSERT_TRUE(run_tool({"sqlite3", "-cmd", ".timeout 5000", db_path().string(), sql})) << sql;
    }
    // Same as cli, but for the application's database, where the downloaded artist details are
    // kept, and not the profile's.
    void app_sql(const std::string& sql) {
        ASSERT_TRUE(run_tool({"sqlite3", "-cmd", ".timeout 5000", state->paths().app_db_path().string(), sql})) << sql;
    }
    std::filesystem::path db_path() const { return state->paths().profile_db_path(profile); }
    // A failed command is recorded as a test failure, but its text is still returned, so the rest
    // of a long comparison goes on.
    std::string answer(const std::string& name, const std::string& args) {
        const auto a = h.call(name, args);
        EXPECT_TRUE(a.ok) << name << " " << args << ": " << a.json;
        return a.json;
    }

    // A small library: credits in two positions and two roles, tracks with and
    // without album or artwork, two genres, and analysis readings of every kind.
    void seed_library() {
        const auto own_art = artwork("artistpic");
        const auto cover = artwork("cover1", "png");
        const auto bare_cover = artwork("nothumbs");
        const auto track_art = artwork("trackart");
        // Only these pictures exist as files. The others are rows without a file, and the covers
        // differ in the thumbnails they have, so the choice of picture is tested with each part
        // missing in turn.
        for (const char* name : {"artistpic.jpg", "cover1.png", "cover1_1x.jpg", "cover1_2x.jpg", "trackart_2x.jpg"})
            touch_artwork_file(name);
        const auto ann = artist("Ann");
        exec("UPDATE artist SET artwork_id = ? WHERE id = ?", own_art, ann);
        const auto bob = artist("Bob");
        const auto cy = artist("Cy");
        const auto dee = artist("Dee");
        // Bob's own picture file is missing, so his downloaded one shows; Dee
        // has only the remote address.
        exec("UPDATE artist SET artwork_id = ?, deezer_id = 77 WHERE id = ?", artwork("missingpic"), bob);
        exec("UPDATE artist SET deezer_id = 78 WHERE id = ?", dee);
        std::filesystem::create_directories(state->paths().metadata_artwork_dir());
        std::ofstream(state->paths().metadata_artwork_dir() / "bobpic_1x.jpg") << "x";
        std::ofstream(state->paths().metadata_artwork_dir() / "bobpic.jpg") << "x";
        // The rows meet the profile's artists through deezer_id, 77 for Bob and 78 for Dee. Dee's
        // picture_hash is NULL, so no downloaded file can be found for her.
        app_sql("INSERT INTO metadata_artist (deezer_id, name, picture_url, picture_hash, expires_at, fetched_at)"
                " VALUES (77, 'Bob', 'http://pictures.invalid/bob.jpg', 'bobpic', 0, 0),"
                " (78, 'Dee', 'http://pictures.invalid/dee.jpg', NULL, 0, 0)");
        const auto first = album("First", ann, cover);
        const auto second = album("Second", bob, bare_cover);
        std::vector<std::int64_t> ids;
        // The order matters: seed_plays refers to the tracks by index, with 0 for One, 2 for Three
        // and 5 for Gone.
        ids.push_back(track({.title = "One", .album_id = first, .artist_id = ann}));
        ids.push_back(track({.title = "Two", .album_id = first, .artist_id = ann}));
        ids.push_back(track({.title = "Three", .artist_id = cy, .artwork_id = track_art}));
        ids.push_back(track({.title = "Four", .album_id = second, .artist_id = bob}));
        ids.push_back(track({.title = "Five", .artist_id = dee}));
        ids.push_back(track({.title = "Gone", .artist_id = cy}));
        // One now has two credited artists, Ann and Bob, so its plays test how a shared track is
        // counted for each of them.
        credit(ids[0], bob, 1);
        // Bob is already the artist of Four. This second credit in another role would count his
        // plays twice in a ranking that joined the credits without regard to role.
        exec("INSERT INTO track_artist (track_id, artist_id, role, position) VALUES (?, ?, 'composer', 1)", ids[3], bob);
        const auto rock = insert("INSERT INTO genre (name, canonical_name) VALUES ('Rock', 'rock')");
        const auto jazz = insert("INSERT INTO genre (name, canonical_name) VALUES ('Jazz', 'jazz')");
        // One has two genres, Two and Three have one each, and the remaining tracks have none.
        for (auto [t, g] : {std::pair{ids[0], rock}, {ids[0], jazz}, {ids[1], rock}, {ids[2], jazz}})
            exec("INSERT INTO track_genre (track_id, genre_id) VALUES (?, ?)", t, g);
        // One has all readings, Two lacks energy, and Three lacks energy and loudness. The
        // confidences of 0.9, 0.2 and 0.4 differ too, and the other tracks have no row at all.
        exec("INSERT INTO track_analysis (track_id, bpm, bpm_confidence, energy, loudness_lufs, analyzed_at)"
             " VALUES (?, 120.0, 0.9, 0.5, -9.0, 1), (?, 90.0, 0.2, NULL, -12.5, 1), (?, 150.0, 0.4, NULL, NULL, 1)",
             ids[0], ids[1], ids[2]);
        tracks = ids;
    }

    // Plays over thirteen months from one fixed pseudo-random sequence, plus
    // plays on both sides of each zone's New Year and daylight-saving changes.
    void seed_plays() {
        std::ostringstream sql;
        // All plays go into one transaction and one run of sqlite3, instead of a process and a
        // commit for each row.
        sql << "BEGIN;";
        std::uint64_t x = 88172645463325252ull;
        auto next = [&] {
            // An xorshift step on an unsigned 64-bit value, where overflow simply drops bits. The
            // start value must not be zero, because zero would produce nothing but zeros.
            x ^= x << 13; x ^= x >> 7; x ^= x << 17;
            return x;
        };
        // Track 0 stands for "no track" and is written as NULL.
        auto play = [&](std::int64_t track, std::int64_t at, std::int64_t listened, int completed) {
            sql << "INSERT INTO play_event (track_id, played_at, listened_ms, completed) VALUES ("
                << (track ? std::to_string(track) : "NULL") << "," << at << "," << listened << "," << completed << ");";
        };
        // 400 days reach further back than the longest limited range, so some plays fall outside
        // "1y" and count only under "all".
        const std::int64_t from = kNow - 400 * kDay;
        for (int i = 0; i < 600; ++i) {
            // pick runs from 0 to 8 and there are six tracks, so 6, 7 and 8, about a third of the
            // plays, have no track from the start.
            const auto pick = next() % 9;  // tracks 0..5, and orphaned plays
            const std::int64_t t = pick < tracks.size() ? tracks[pick] : 0;
            play(t, from + static_cast<std::int64_t>(next() % (400 * kDay)), static_cast<std::int64_t>(next() % 300'000),
                 static_cast<int>(next() % 2));
        }
        // For example, 1'767'241'800'000 is 04:30 UTC on 1 January 2026: 23:30 on 31 December in
        // New York but 05:30 on 1 January in Berlin, so the play changes year with the zone.
        // 1'792'886'400'000 and 1'792'890'000'000 are an hour apart, yet both read 02:00 in Berlin
        // because the clock goes back between them.
        for (std::int64_t edge : {1'767'223'800'000, 1'767'227'400'000, 1'767'241'800'000, 1'767'245'400'000,
                                  1'772'953'200'000, 1'772'960'400'000, 1'774'746'000'000, 1'774'749'600'000,
                                  1'792'886'400'000, 1'792'890'000'000, 1'793'514'000'000, 1'793'520'000'000})
            play(tracks[0], edge, 60'001, 1);
        play(tracks[2], kNow + kDay, 10, 0);  // stamped in the future: still counted
        sql << "COMMIT;";
        cli(sql.str());
        // This has to follow the inserts, since the plays must have belonged to the track before
        // it goes. The dead id stays in tracks at index 5.
        exec("DELETE FROM track WHERE id = ?", tracks[5]);  // its plays become orphaned
    }

    // Collects the answers of the commands in one zone into a single JSON object and lets the
    // script recompute them from the same databases. The zone and the clock are set for this call
    // only, so it can be repeated with another zone on the same data.
    void check_against_python(const char* zone) {
        ScopedTimeZone tz(zone);
        clock::ScopedTestClock clock(kNow);
        std::string answers = "{";
        auto add = [&](const std::string& key, const std::string& name, const std::string& args) {
            // The text starts as a lone brace of length 1, so the first entry gets no comma and
            // the later ones do.
            answers += (answers.size() > 1 ? "," : "") + wire::to_json(key) + ":" + answer(name, args);
        };
        // The last three are not among the regular range names: empty, wrong case and unknown. The
        // script has to agree on how they are treated as well.
        for (std::string range : {"all", "7d", "30d", "90d", "1y", "", "30D", "bogus"}) {
            const auto r = wire::to_json(range);
            add("overview:" + range, "stats_overview", R"({"range":)" + r + "}");
            add("days:" + range, "stats_listening_by_day", R"({"range":)" + r + "}");
            add("hours:" + range, "stats_listening_by_hour", R"({"range":)" + r + "}");
            // A negative limit and a small one. The keys carry both parts, as in "tracks:30d@-1",
            // so no two answers share a key.
            for (int limit : {-1, 2}) {
                const auto args = R"({"range":)" + r + R"(,"limit":)" + std::to_string(limit) + "}";
                const auto suffix = range + "@" + std::to_string(limit);
                add("tracks:" + suffix, "stats_top_tracks", args);
                add("artists:" + suffix, "stats_top_artists", args);
                add("albums:" + suffix, "stats_top_albums", args);
                add("genres:" + suffix, "stats_top_genres", args);
            }
        }
        // The plays lie between November 2025 and 20 December 2026, so 2027 and 1999 test the
        // review of a year without any.
        for (int year : {2025, 2026, 2027, 1999}) add("wrapped:" + std::to_string(year), "get_wrapped",
                                                      R"({"year":)" + std::to_string(year) + "}");
        add("years:", "available_wrapped_years", "{}");
        answers += "}";
        // The second zone writes to the same file and replaces the first zone's answers, which
        // have been checked by then.
        const auto file = artwork_dir().parent_path() / "answers.json";
        std::ofstream(file) << answers;
        // The moment is handed over as an argument because the test clock rules this process only,
        // and the script has to cut its ranges at the same point.
        const auto faults = tool_output({"python3", (source_dir() / "tests/app/commands/discovery/stats_expected.py").string(),
                                         db_path().string(), state->paths().app_db_path().string(),
                                         file.string(), std::to_string(kNow), artwork_dir().string(),
                                         state->paths().metadata_artwork_dir().string()});
        // A lone line break means no faults. Empty output fails as well, so a script that stopped
        // before reporting cannot pass for agreement.
        EXPECT_EQ(faults, "\n") << zone << ":\n" << faults;
    }

    std::vector<std::int64_t> tracks;
};

TEST_F(StatsCommandsTest, AgreeWithAnIndependentComputationInTwoTimeZones) {
    seed_library();
    seed_plays();
    // The seeded rows are the same for both zones; only the reading of their times changes.
    check_against_python("America/New_York");
    check_against_python("Europe/Berlin");
}

// Nothing is seeded, so this shows what each answer looks like without plays: zeros, empty lists
// and nulls, but no errors.
TEST_F(StatsCommandsTest, AnEmptyHistory) {
    clock::ScopedTestClock clock(kNow);
    // The completion rate is 0.0, although there are no plays to divide by.
    EXPECT_EQ(answer("stats_overview", R"({"range":"all"})"),
              R"({"total_plays":0,"total_ms":0,"unique_tracks":0,"unique_artists":0,"completion_rate":0.0})");
    // The hours come as a full list of 24 entries even when all are zero, so a position in the
    // list is the hour.
    EXPECT_EQ(answer("stats_listening_by_hour", R"({"range":"7d"})"), "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]");
    for (const char* name : {"stats_top_tracks", "stats_top_artists", "stats_top_albums", "stats_top_genres"})
        EXPECT_EQ(answer(name, R"({"range":"all","limit":-1})"), "[]") << name;
    EXPECT_EQ(answer("available_wrapped_years", "{}"), "[]");
    // Single fields are checked first, so that a fault is named clearly before the exact text of
    // the whole answer is compared below.
    const auto review = ok_json("get_wrapped", R"({"year":2026})");
    EXPECT_EQ(review["total_plays"], 0);
    EXPECT_TRUE(review["most_active_day"].is_null());
    EXPECT_TRUE(review["streak"].is_null());
    EXPECT_TRUE(review["first_listen"].is_null());
    EXPECT_TRUE(review["mood"]["energy"].is_null());
    EXPECT_EQ(review["by_month"].elements().size(), 12u);
    std::string months;
    // The review has twelve month entries whatever was played. The comma goes before every entry
    // but the first.
    for (int m = 0; m < 12; ++m) months += std::string(m ? "," : "") + R"({"plays":0,"listened_ms":0})";
    EXPECT_EQ(answer("get_wrapped", R"({"year":2026})"),
              R"({"year":2026,"total_plays":0,"total_listened_ms":0,"unique_tracks":0,"unique_artists":0,)"
              R"("unique_albums":0,"top_tracks":[],"top_artists":[],"top_albums":[],"by_month":[)" + months +
                  R"(],"by_hour":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],"most_active_day":null,)"
                  R"("mood":{"avg_bpm":null,"avg_lufs":null,"energy":null},"first_listen":null,"streak":null})");
}

TEST_F(StatsCommandsTest, TheCourtesyFiguresFallBackInsteadOfFailing) {
    clock::ScopedTestClock clock(kNow);
    const auto t = track({.title = "t", .artist_id = artist("Ann")});
    exec("INSERT INTO track_analysis (track_id, bpm, analyzed_at) VALUES (?, 120.0, 1)", t);
    // One hour before the fixed clock, so the play lies inside both the 7-day range and the year
    // 2026.
    exec("INSERT INTO play_event (track_id, played_at, listened_ms) VALUES (?, ?, 1000)", t, kNow - kHour);
    // The analysis row was given only a tempo of 120, and that is enough for an energy label.
    EXPECT_EQ(ok_json("get_wrapped", R"({"year":2026})")["mood"]["energy"], "groove");
    // With the table gone, the query for the mood cannot succeed. The review must still answer,
    // with its play count intact and the mood figures null.
    cli("DROP TABLE track_analysis");
    const auto review = ok_json("get_wrapped", R"({"year":2026})");
    EXPECT_EQ(review["total_plays"], 1);
    EXPECT_TRUE(review["mood"]["avg_bpm"].is_null());
    EXPECT_TRUE(review["mood"]["energy"].is_null());
    // Taken while the credits still exist, so the fall to 0 further down is due to the dropped
    // table and nothing else.
    EXPECT_EQ(ok_json("stats_overview", R"({"range":"7d"})")["unique_artists"], 1);
    // Now the artist count loses its table. It falls back to 0, while the number of plays, which
    // does not need the credits, stays at 1.
    cli("DROP TABLE track_artist");
    const auto overview = ok_json("stats_overview", R"({"range":"7d"})");
    EXPECT_EQ(overview["total_plays"], 1);
    EXPECT_EQ(overview["unique_artists"], 0);
    // The rankings have no such fallback.
    const auto tracks = h.call("stats_top_tracks", R"({"range":"7d","limit":5})");
    EXPECT_FALSE(tracks.ok);
    // The message is checked too, to show that the failure comes from the database and not from
    // the arguments.
    EXPECT_NE(tracks.json.find("database error: "), std::string::npos) << tracks.json;
}

TEST_F(StatsCommandsTest, ArgumentsAreCheckedBeforeTheBodyRuns) {
    // A fraction, a missing limit and a null range are each refused.
    EXPECT_FALSE(h.call("stats_top_tracks", R"({"range":"all","limit":1.5})").ok);
    EXPECT_FALSE(h.call("stats_top_tracks", R"({"range":"all"})").ok);
    EXPECT_FALSE(h.call("stats_overview", R"({"range":null})").ok);
    // 2147483648 is one more than the largest signed 32-bit number, so the year is refused and
    // does not wrap round to a negative one.
    EXPECT_FALSE(h.call("get_wrapped", R"({"year":2147483648})").ok);
}

}  // namespace
}  // namespace larkspin::test
