// What the application migrations do to data: seeded rows, rows kept across
// renames and rebuilds, and the constraints the final schema enforces.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/db/sqlite.hpp"
#include "support/migration_folder.hpp"
#include "support/temp_dir.hpp"
#include "support/wall_clock.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

using test::wall_clock_ms;

// Applies the application's migration files to a new database and checks the resulting rows and
// constraints with plain SQL. The fixture can apply a slice of the migrations, so a test can stop
// at an old schema, insert rows, apply the rest and see what became of them. Schema changes must
// come before the statements that rely on them, since every step runs on the one connection the
// fixture opens. Query results come back as lists of strings, which lets a test compare whole rows
// by joining their columns in SQL.
class AppMigrations : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = db::SqliteConnection::open(dir_.path() / "app.db");
        ASSERT_TRUE(opened) << opened.error().message;
        conn_ = std::move(*opened);
    }

    // Applies the migrations whose versions lie in [from, to), as an older
    // database would have received them.
    void apply_versions(std::string_view from, std::string_view to) {
        // Each call gets its own folder, "set-1", then "set-2", so a later slice never contains
        // the files copied for an earlier one.
        const fs::path part = dir_.path() / ("set-" + std::to_string(++parts_));
        fs::create_directories(part);
        for (const auto& entry : fs::directory_iterator(test::app_migrations_dir())) {
            const std::string name = entry.path().filename().string();
            // File names are compared as plain text, so the order rests on the version at the
            // start of the name. A name that begins with the bound and continues sorts after it:
            // with the bound "20260427000000", that file is left out of the slice ending there and
            // falls into the slice starting there. Two calls sharing a bound thus neither skip nor
            // repeat a file.
            if (name >= from && name < to) fs::copy_file(entry.path(), part / name);
        }
        auto applied = test::apply_migration_folder(*conn_, part);
        // A fatal failure leaves only this helper; the calling test carries on, so later failures
        // may just follow from this one.
        ASSERT_TRUE(applied) << applied.error();
    }
    // The empty string sorts before every name, and "~" after ASCII digits and letters, so the
    // range takes in the whole folder.
    void apply_all() { apply_versions("", "~"); }

    void exec(std::string_view sql) {
        auto ran = conn_->exec(sql);
        ASSERT_TRUE(ran) << ran.error().message << "\n" << sql;
    }

    // Every row of a one-column query, NULL read as "NULL".
    std::vector<std::string> column(std::string_view sql) {
        std::vector<std::string> out;
        auto stmt = conn_->prepare(sql);
        // ASSERT_TRUE cannot be used in a function that returns a value, so the failure is
        // recorded here and the return below keeps the bad statement from being stepped.
        EXPECT_TRUE(stmt) << stmt.error().message;
        if (!stmt) return out;
        while (true) {
            auto row = stmt->step();
            EXPECT_TRUE(row) << row.error().message;
            // Ends on the last row and on an error alike. After an error the caller gets the rows
            // read so far, with the failure already recorded.
            if (!row || !*row) break;
            // Only the first column is read, so tests join several columns with ||. In SQL one
            // NULL operand makes the whole joined text NULL, which is why columns that may be NULL
            // are wrapped in quote().
            out.push_back(stmt->column_text(0).value_or("NULL"));
        }
        return out;
    }

    test::TempDir dir_;
    // Declared after dir_, so it is destroyed first and the database is closed before the folder
    // object goes.
    std::unique_ptr<db::SqliteConnection> conn_;
    int parts_ = 0;
};

TEST_F(AppMigrations, FreshDatabaseHoldsTheSeededSettingsAndDigestCounter) {
    // Rounded down to the second because the stamps are too. If the clock read 5750 ms, a
    // migration in that same second would stamp 5000, which is below 5750 but not below the
    // rounded 5000.
    const std::int64_t before = wall_clock_ms() / 1000 * 1000;
    apply_all();
    const std::int64_t after = wall_clock_ms();

    EXPECT_EQ(column("SELECT key || '=' || value || ':' || value_type FROM app_setting ORDER BY key"),
              (std::vector<std::string>{"app.auto_start=false:bool", "app.minimize_to_tray=true:bool",
                                        "app.scan_on_start=false:bool", "ui.language=fr:string",
                                        "ui.theme=system:string"}));
    // Stamped with the migration time in whole seconds.
    for (const auto& stamp : column("SELECT updated_at FROM app_setting")) {
        const std::int64_t ms = std::stoll(stamp);
        EXPECT_EQ(ms % 1000, 0) << stamp;
        EXPECT_GE(ms, before);
        EXPECT_LE(ms, after);
    }
    EXPECT_EQ(column("SELECT entity || '=' || version FROM metadata_digest_version"),
              std::vector<std::string>{"profile=0"});
    // No profile is seeded; a fresh database starts without one.
    EXPECT_TRUE(column("SELECT id FROM profile").empty());
}

TEST_F(AppMigrations, RowsWrittenByEarlierVersionsSurviveTheLaterOnes) {
    // A database as the second migration left it, with data in every table.
    apply_versions("", "20260427000000");
    // The rows go into the deezer_ tables of the old schema and are read back below from the
    // metadata_ tables.
    exec(R"sql(
        INSERT INTO profile (id, name, data_dir, created_at, last_used_at) VALUES (1, 'Ana', 'profiles/1', 10, 20);
        INSERT INTO app_setting (key, value, value_type, updated_at)
            VALUES ('app.spotify_client_id', 'abc', 'string', 5), ('ui.theme_custom', 'x', 'string', 5);
        UPDATE app_setting SET value = 'dark' WHERE key = 'ui.theme';
        INSERT INTO deezer_artist (deezer_id, name, bio_short, fetched_at, expires_at) VALUES (7, 'Nina', 'bio', 1, 2);
        INSERT INTO deezer_album (deezer_id, title, artist_deezer_id, fetched_at, expires_at) VALUES (8, 'Live', 7, 1, 2);
        INSERT INTO lyrics (file_hash, content, format, source, language, fetched_at)
            VALUES ('h1', '[00:01]la', 'lrc', 'lrc_file', 'en', 3), ('h2', '', 'plain', 'api', NULL, 4);
    )sql");
    apply_versions("20260427000000", "~");

    // The last three columns were not given by the old insert and must read as NULL: 7, Nina, bio,
    // then NULL three times.
    EXPECT_EQ(column("SELECT deezer_id || name || bio_short || quote(bio_source) || quote(background_url) || "
                     "quote(background_urls) FROM metadata_artist"),
              std::vector<std::string>{"7NinabioNULLNULLNULL"});
    EXPECT_EQ(column("SELECT deezer_id || title || artist_deezer_id FROM metadata_album"),
              std::vector<std::string>{"8Live7"});
    // quote() also puts text in single quotes, hence 'en' in the first row: h1, [00:01]la, lrc,
    // lrc_file, 'en', 3, then NULL for provider and retry_after.
    EXPECT_EQ(column("SELECT file_hash || content || format || source || quote(language) || fetched_at || "
                     "quote(provider) || quote(retry_after) FROM lyrics ORDER BY file_hash"),
              (std::vector<std::string>{"h1[00:01]lalrclrc_file'en'3NULLNULL", "h2plainapiNULL4NULLNULL"}));
    // The sync columns start empty on existing profiles: the start-up backfill
    // gives canonical ids, no migration does.
    EXPECT_EQ(column("SELECT name || quote(canonical_id) || hlc_wall || hlc_logical || quote(origin_device_id) || "
                     "quote(payload_hash) FROM profile"),
              std::vector<std::string>{"AnaNULL00NULLNULL"});
    // Only the Spotify client id goes; a user's change to a seeded row stays.
    EXPECT_EQ(column("SELECT key || '=' || value FROM app_setting WHERE key IN "
                     "('app.spotify_client_id', 'ui.theme', 'ui.theme_custom') ORDER BY key"),
              (std::vector<std::string>{"ui.theme=dark", "ui.theme_custom=x"}));
    // The rebuilt lyrics table takes the new format.
    exec("INSERT INTO lyrics (file_hash, content, format, source, fetched_at) VALUES ('h3', '<tt/>', 'ttml', 'api', 1)");
}

TEST_F(AppMigrations, FinalSchemaRefusesWhatItsConstraintsForbid) {
    apply_all();
    // These valid rows are what the duplicates below collide with. Ben and Cy both have a NULL
    // canonical id, so uniqueness there must apply only to ids that are set.
    exec(R"sql(
        INSERT INTO profile (id, name, data_dir, created_at, last_used_at, canonical_id)
            VALUES (1, 'Ana', '', 1, 1, 'c-1'), (2, 'Ben', '', 1, 1, NULL), (3, 'Cy', '', 1, 1, NULL);
        INSERT INTO lyrics (file_hash, content, format, source, fetched_at) VALUES ('h', 'x', 'plain', 'api', 1);
        INSERT INTO lyrics_associated (file_hash, kind, language, content, format, fetched_at)
            VALUES ('h', 'pronunciation', NULL, 'p', 'plain', 1);
        INSERT INTO radio_lyrics (artist_title_key, artist, title, content, format, source, fetched_at)
            VALUES ('k', 'A', 'T', 'x', 'plain', 'api', 1);
        INSERT INTO radio_lyrics_associated (artist_title_key, kind, language, content, format, fetched_at)
            VALUES ('k', 'translation', 'de', 't', 'plain', 1);
    )sql");
    // Each statement is meant to break one rule only. The unknown kind, for example, names the
    // existing file 'h', so a missing parent cannot be the cause, and 'Dee' is a new name, so only
    // the canonical id 'c-1' collides. The second pronunciation needs more than a plain UNIQUE
    // over a nullable column, because SQLite treats NULLs there as distinct.
    const std::pair<const char*, const char*> refused[] = {
        {"lyrics format outside its list",
         "INSERT INTO lyrics (file_hash, content, format, source, fetched_at) VALUES ('v', '', 'vtt', 'api', 1)"},
        {"lyrics source outside its list",
         "INSERT INTO lyrics (file_hash, content, format, source, fetched_at) VALUES ('v', '', 'lrc', 'web', 1)"},
        {"setting value type outside its list",
         "INSERT INTO app_setting (key, value, value_type, updated_at) VALUES ('k', 'v', 'xml', 1)"},
        {"similar-artist source outside its list",
         "INSERT INTO lastfm_similar (name_canonical, payload, source, fetched_at, expires_at) "
         "VALUES ('a', '[]', 'spotify', 1, 1)"},
        {"radio lyrics source that is not online or manual",
         "INSERT INTO radio_lyrics (artist_title_key, artist, title, content, format, source, fetched_at) "
         "VALUES ('z', 'A', 'T', '', 'plain', 'embedded', 1)"},
        {"associated kind outside its list",
         "INSERT INTO lyrics_associated (file_hash, kind, content, format, fetched_at) "
         "VALUES ('h', 'summary', 'x', 'plain', 1)"},
        {"second profile with an existing name",
         "INSERT INTO profile (name, data_dir, created_at, last_used_at) VALUES ('Ana', '', 1, 1)"},
        {"second profile with an existing canonical id",
         "INSERT INTO profile (name, data_dir, created_at, last_used_at, canonical_id) VALUES ('Dee', '', 1, 1, 'c-1')"},
        {"second pronunciation without a language for one file",
         "INSERT INTO lyrics_associated (file_hash, kind, language, content, format, fetched_at) "
         "VALUES ('h', 'pronunciation', NULL, 'q', 'plain', 1)"},
        {"second translation in one language for one radio song",
         "INSERT INTO radio_lyrics_associated (artist_title_key, kind, language, content, format, fetched_at) "
         "VALUES ('k', 'translation', 'de', 'u', 'plain', 1)"},
        {"associated document of lyrics that do not exist",
         "INSERT INTO lyrics_associated (file_hash, kind, content, format, fetched_at) "
         "VALUES ('none', 'translation', 'x', 'plain', 1)"},
    };
    // This sees that a statement failed, not why. A misspelt column would pass as well, so a new
    // case must be valid in everything except the rule it names.
    for (const auto& [what, sql] : refused) EXPECT_FALSE(conn_->exec(sql)) << what;

    // A translation in another language, or one with none, takes its own slot.
    exec("INSERT INTO lyrics_associated (file_hash, kind, language, content, format, fetched_at) "
         "VALUES ('h', 'translation', 'de', 't', 'plain', 1), ('h', 'translation', NULL, 't', 'plain', 1)");
    // File 'h' has three associated rows by now, one pronunciation and two translations. Nothing
    // here deletes them directly, so the schema must remove them along with their parent.
    exec("DELETE FROM lyrics WHERE file_hash = 'h'");
    exec("DELETE FROM radio_lyrics WHERE artist_title_key = 'k'");
    EXPECT_EQ(column("SELECT count(*) FROM lyrics_associated"), std::vector<std::string>{"0"});
    EXPECT_EQ(column("SELECT count(*) FROM radio_lyrics_associated"), std::vector<std::string>{"0"});
}

TEST_F(AppMigrations, RadioCatalogueIsSearchedThroughItsContentlessIndex) {
    apply_all();
    // The index is filled separately from the table, and each rowid must equal the station's id,
    // since that is the only link between them.
    exec(R"sql(
        INSERT INTO radio_station (id, stationuuid, name, stream_url, country, tags, votes)
            VALUES (5, 'u5', 'Jazz Lounge', 'http://a', 'France', 'jazz,smooth', 9),
                   (6, 'u6', 'Rock Box', 'http://b', 'Germany', 'rock', 3);
        INSERT INTO radio_station_fts (rowid, name, tags, country)
            VALUES (5, 'Jazz Lounge', 'jazz,smooth', 'France'), (6, 'Rock Box', 'rock', 'Germany');
    )sql");
    // A contentless index can be matched but does not give back the text of its columns, so the
    // name comes from radio_station through the rowid. "smooth" is found inside "jazz,smooth"
    // because the comma separates words.
    EXPECT_EQ(column("SELECT s.name FROM radio_station_fts f JOIN radio_station s ON s.id = f.rowid "
                     "WHERE radio_station_fts MATCH 'smooth' ORDER BY s.votes DESC"),
              std::vector<std::string>{"Jazz Lounge"});
    // The insert gave no country code. The result "|3" shows that it defaults to empty text; a
    // NULL would have turned the whole joined value into NULL.
    EXPECT_EQ(column("SELECT country_code || '|' || votes FROM radio_station WHERE id = 6"),
              std::vector<std::string>{"|3"});

    // A full re-download clears the catalogue and its index before refilling.
    exec("DELETE FROM radio_station; INSERT INTO radio_station_fts (radio_station_fts) VALUES ('delete-all')");
    // Asks the index alone. Joined to the emptied radio_station, the query would return nothing
    // even if the old entry for station 6 were still there. 'delete-all' is an FTS5 command,
    // passed by inserting it into the column named after the table.
    EXPECT_TRUE(column("SELECT rowid FROM radio_station_fts WHERE radio_station_fts MATCH 'rock'").empty());
}

}  // namespace
}  // namespace larkspin
