/*
 * Seeds a small library database through plain inserts before each test, and offers helpers to
 * read it back. SetUp fills the rows, candidate() builds a release whose track pairings name the
 * same track ids, and scalar() and dump() show what the database holds afterwards. Both on_db()
 * and scalar() go through the active profile's pool, so they need a finished SetUp. without_rows()
 * trims a dump so that two dumps can be compared apart from the tables a test expects to change.
 */
#pragma once
// A profile database with one album of three tracks by "Foo" (with guests
// "Various Artists" and "Foo Fighters"), one file genre on
// the second track and a year on the third, and the release candidate the
// store tests record for it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/enrichment/album_store.hpp"
#include "support/active_profile.hpp"
#include "support/tool_output.hpp"

namespace larkspin::enrichment::fixture {

inline constexpr std::int64_t kAlbum = 1;
inline constexpr std::string_view kFooMbid = "aaaaaaaa-0000-4000-8000-000000000001";
inline constexpr std::string_view kOtherMbid = "bbbbbbbb-0000-4000-8000-000000000002";

class StoreTest : public larkspin::test::ActiveProfileTest {
protected:
    void SetUp() override {
        larkspin::test::ActiveProfileTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // inserts would run with no profile behind them.
        if (HasFatalFailure()) return;
        // Referenced rows go in before the rows that name their ids, so the inserts also hold
        // where foreign keys are enforced.
        put("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'L', 1, 1)");
        // Readings given, so the background pinyin fill leaves the rows alone.
        put("INSERT INTO artist (id, name, canonical_name, pinyin) VALUES (1, 'Foo', 'foo', ''),"
            " (2, 'Various Artists', 'va', ''), (3, 'Foo Fighters', 'foo fighters', '')");
        put("INSERT INTO album (id, title, canonical_title, artist_id, pinyin) VALUES (1, 'Album', 'album', 1, '')");
        // Track 10 becomes /m/10.flac with the title T10 and no year. Only track 12 gets one,
        // 1999, which differs from the candidate's 1969.
        for (const std::int64_t id : {10, 11, 12})
            put("INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, album_id,"
                " year, duration_ms, added_at, is_available, pinyin) VALUES (?, 1, ?, 'h', 1, 1, ?, 1, ?, 1000, 1, 1, '')",
                id, "/m/" + std::to_string(id) + ".flac", "T" + std::to_string(id),
                id == 12 ? std::optional<std::int64_t>(1999) : std::nullopt);
        // Tracks 11 and 12 have a main artist other than the album's artist 1.
        put("INSERT INTO track_artist (track_id, artist_id, role) VALUES (10, 1, 'main'), (11, 2, 'main'),"
            " (12, 3, 'main')");
        put("INSERT INTO genre (id, name, canonical_name) VALUES (1, 'Rock', 'rock')");
        put("INSERT INTO track_genre (track_id, genre_id) VALUES (11, 1)");
    }

    static ReleaseCandidate candidate() {
        ReleaseCandidate c;
        c.summary.release_mbid = "cccccccc-0000-4000-8000-000000000003";
        c.summary.release_group_mbid = "dddddddd-0000-4000-8000-000000000004";
        c.summary.release_title = "Album";
        c.summary.release_artist = "Foo";
        c.summary.release_country = "GB";
        c.summary.release_track_count = 3;
        c.summary.original_date = "1969-05-01";
        c.summary.original_year = 1969;
        // Neither genre is the Rock that the second track already carries.
        c.summary.genres = {"Jazz", "Soul"};
        c.summary.has_front_cover = true;
        const RecordingCredit composer{"composer", "Ann", "", std::string("eeeeeeee-0000-4000-8000-000000000005")};
        const RecordingCredit player{"instrument", "Bo", "guitar, bass", std::nullopt};
        // The first track lists the composer twice, a duplicate credit, next to a player without
        // an id. The other two tracks have no credits. The third field is the seeded track id.
        c.tracks = {TrackPairing{"r10", {composer, composer, player}, 10, 0.97}, TrackPairing{"r11", {}, 11, 0.9},
                    TrackPairing{"r12", {}, 12, 0.88}};
        c.artist_credits = {
            ReleaseArtistCredit{"Foo", std::string(kFooMbid), "Foo", std::string(""), "Person", "GB"},
            ReleaseArtistCredit{"Various Artists", std::string(kVariousArtistsMbid), "Various Artists", {}, {}, {}}};
        return c;
    }

    // Dereferences without a check, so a profile must be active.
    db::Pool& pool() { return **state->profile_pool(); }

    template <class Fn>
    auto on_db(Fn&& fn) {
        // The connection is meant for use inside fn only; whatever fn returns is handed back by
        // value.
        return pool().with_connection([&](db::SqliteConnection& conn) { return fn(conn); });
    }

    // The first column of the first row, as text ("NULL" for NULL, "" for no row).
    std::string scalar(std::string_view sql) {
        auto got = on_db([&](db::SqliteConnection& conn) -> tl::expected<std::string, DatabaseError> {
            auto stmt = conn.prepare(sql);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = stmt->step();
            if (!row) return tl::unexpected(row.error());
            // A step that succeeds with a false value means no row, which is not an error.
            if (!*row) return std::string();
            return stmt->column_text(0).value_or("NULL");
        });
        // A failed query marks the test as failed but lets it go on, with "?" as the value.
        EXPECT_TRUE(got) << sql;
        return got ? *got : std::string("?");
    }

    // What the sqlite3 tool dumps of the profile database.
    std::string dump() {
        // The tool is a separate process reading the database file, so it sees committed changes
        // only.
        return larkspin::test::tool_output({"sqlite3", state->paths().profile_db_path(profile_id).string(), ".dump"});
    }
};

// The dump without the lines of the named tables' rows.
inline std::string without_rows(const std::string& dump, std::initializer_list<std::string_view> tables) {
    std::string out;
    std::size_t start = 0;
    while (start < dump.size()) {
        std::size_t end = dump.find('\n', start);
        if (end == std::string::npos) end = dump.size();
        const std::string_view line(dump.data() + start, end - start);
        bool skip = false;
        // The space or closing quote after the name keeps a table from matching longer names:
        // "track" drops "INSERT INTO track VALUES" but keeps "INSERT INTO track_artist VALUES".
        for (const auto table : tables)
            skip = skip || line.starts_with("INSERT INTO " + std::string(table) + " ") ||
                   line.starts_with("INSERT INTO \"" + std::string(table) + "\"");
        // Kept lines each end in a newline, even a last line that had none.
        if (!skip) out.append(line).push_back('\n');
        start = end + 1;
    }
    return out;
}

}  // namespace larkspin::enrichment::fixture
