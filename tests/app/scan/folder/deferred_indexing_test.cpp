// The scan indexes and counts the tracks it inserts once per transaction instead
// of through the row triggers. Its search index and sums must equal what the row
// triggers give for the same rows: a second profile database is filled from the
// scanned one a row at a time (each track, then its credits and genres, as any
// other writer would) and every index and sum table must come out identical.
// The scan runs twice, so the second one adds tracks to an album that already
// has counted tracks, adds a track without an album, and marks a vanished file
// unavailable.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "app/scan/folder.hpp"
#include "core/db/sqlite.hpp"
#include "core/repository/profile_fixture.hpp"
#include "support/audio_fixture.hpp"
#include "support/fixture_cache.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::scan::folder {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDeferredIndexingScript = R"PY(
import os, subprocess

def ff(out, freq, tags):
    os.makedirs(os.path.dirname(out) or '.', exist_ok=True)
    meta = []
    for k, v in tags.items():
        meta += ['-metadata', '%s=%s' % (k, v)]
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i',
                    'sine=frequency=%d:duration=1:sample_rate=44100' % freq, '-ac', '2', '-map_metadata', '-1',
                    '-fflags', '+bitexact', '-flags:a', '+bitexact', *meta,
                    '-metadata', 'REPLAYGAIN_TRACK_GAIN=-3.00 dB', out],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

ff('first/First/01.flac', 330, {'title': 'Song 1', 'artist': 'Alice', 'album': 'First Light', 'genre': 'Rock',
                                'date': '1999', 'track': '1'})
ff('first/First/02.flac', 440, {'title': '月亮代表我的心', 'artist': 'Alice', 'album': 'First Light',
                                'genre': 'Pop', 'date': '1999', 'track': '2'})
ff('first/Other/01.flac', 550, {'title': 'Far Side', 'artist': 'Carol', 'album': 'Other Side', 'genre': 'Rock',
                                'date': '2005', 'track': '1'})
ff('first/loose.flac', 660, {'title': 'Loose', 'artist': 'Bob', 'genre': 'Jazz', 'date': '2010'})
ff('later/First/03.flac', 770, {'title': 'Song 3', 'artist': 'Dave', 'album': 'First Light', 'genre': 'Rock',
                                'date': '1999', 'track': '3'})
ff('later/loose two.flac', 880, {'title': 'Loose Two', 'artist': 'Bob', 'genre': 'Jazz'})
)PY";

fs::path deferred_indexing_fixture() {
    static const auto made = test::cached_fixture("scan-deferred-indexing", kDeferredIndexingScript,
                                                  [](const fs::path& dir) {
                                                      return test::run_tool(
                                                          {"/usr/bin/python3", "-c", kDeferredIndexingScript}, dir);
                                                  });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made : fs::path{};
}

// Every table the row triggers keep, read in one fixed order.
constexpr std::string_view kKeptTables[] = {
    "SELECT rowid, title, album_title, artist_name, pinyin FROM {}track_fts",
    "SELECT * FROM {}album_track_sums",
    "SELECT * FROM {}year_album_sums",
    "SELECT * FROM {}artist_credit_sums",
    "SELECT * FROM {}artist_credit_totals",
    "SELECT * FROM {}genre_track_sums",
};

std::string in_schema(std::string_view sql, std::string_view schema) {
    std::string out(sql);
    out.replace(out.find("{}"), 2, schema);
    return out;
}

std::int64_t count_of(db::SqliteConnection& conn, const std::string& sql) {
    auto stmt = conn.prepare(sql);
    EXPECT_TRUE(stmt) << sql << ": " << (stmt ? "" : stmt.error().message);
    if (!stmt) return -1;
    auto row = stmt->step();
    EXPECT_TRUE(row && *row) << sql;
    return stmt->column_int64(0);
}

void expect_ok(const tl::expected<void, DatabaseError>& done, std::string_view what) {
    EXPECT_TRUE(done) << what << ": " << (done ? "" : done.error().message);
}

// Copies the rows the triggers read from the scanned database into `copy`, the
// tracks one at a time in id order, each followed by its credits and genres.
void copy_row_by_row(db::SqliteConnection& conn, const fs::path& copy) {
    expect_ok(conn.execute("ATTACH DATABASE ? AS copy", copy.string()), "attach");
    expect_ok(conn.exec("PRAGMA foreign_keys = OFF"), "foreign keys");
    for (std::string_view table : {"library", "library_folder", "artist", "album", "genre"}) {
        const std::string name(table);
        expect_ok(conn.exec("DELETE FROM copy." + name + "; INSERT INTO copy." + name + " SELECT * FROM main." + name),
                  name);
    }
    auto ids = conn.prepare("SELECT id FROM main.track ORDER BY id");
    ASSERT_TRUE(ids);
    for (;;) {
        auto row = ids->step();
        ASSERT_TRUE(row);
        if (!*row) break;
        const std::int64_t id = ids->column_int64(0);
        expect_ok(conn.execute("INSERT INTO copy.track SELECT * FROM main.track WHERE id = ?", id), "track");
        expect_ok(conn.execute("INSERT INTO copy.track_artist SELECT * FROM main.track_artist WHERE track_id = ?", id),
                  "credits");
        expect_ok(conn.execute("INSERT INTO copy.track_genre SELECT * FROM main.track_genre WHERE track_id = ?", id),
                  "genres");
    }
}

TEST(DeferredIndexingTest, ScannedIndexAndSumsEqualTheRowTriggersOverTheSameRows) {
    test::ProfileDb db;
    test::ProfileDb copy;
    test::TempDir music;
    test::TempDir artwork;
    const fs::path fixture = deferred_indexing_fixture();
    fs::copy(fixture / "first", music.path(), fs::copy_options::recursive);
    const std::int64_t folder = db.folder(db.library("Music"), music.path().string());

    ASSERT_TRUE(scan_one_folder(db.pool(), artwork.path(), folder, nullptr, false));
    fs::copy(fixture / "later", music.path(), fs::copy_options::recursive | fs::copy_options::skip_existing);
    fs::remove(music.path() / "Other" / "01.flac");
    ASSERT_TRUE(scan_one_folder(db.pool(), artwork.path(), folder, nullptr, false));

    // The scan's own deferral never reaches another connection.
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM index_deferral"), 0);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM index_deferred_track"), 0);
    // The second scan did what the comparison relies on.
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM track WHERE is_available = 1"), 5);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM track WHERE is_available = 0"), 1);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM track t JOIN album a ON a.id = t.album_id WHERE a.title = 'First Light'"),
              3);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM track WHERE album_id IS NULL"), 2);

    auto conn = db.pool().acquire();
    ASSERT_TRUE(conn);
    copy_row_by_row(**conn, copy.dir() / "data.db");
    for (std::string_view table : kKeptTables) {
        const std::string scanned = in_schema(table, "main.");
        const std::string by_row = in_schema(table, "copy.");
        EXPECT_GT(count_of(**conn, "SELECT COUNT(*) FROM (" + scanned + ")"), 0) << scanned;
        EXPECT_EQ(count_of(**conn, "SELECT COUNT(*) FROM (" + scanned + ")"),
                  count_of(**conn, "SELECT COUNT(*) FROM (" + by_row + ")"))
            << scanned;
        EXPECT_EQ(count_of(**conn, "SELECT COUNT(*) FROM (" + scanned + " EXCEPT " + by_row + ")"), 0) << scanned;
        EXPECT_EQ(count_of(**conn, "SELECT COUNT(*) FROM (" + by_row + " EXCEPT " + scanned + ")"), 0) << scanned;
    }
    expect_ok((*conn)->exec("PRAGMA foreign_keys = ON; DETACH DATABASE copy"), "detach");
}

}  // namespace
}  // namespace larkspin::scan::folder
