/*
 * Sets up a profile database for each test and gives short helpers for filling and reading it.
 * SetUp activates the profile, keeps its pool and inserts one library; exec and insert then run
 * SQL through that pool, and the artist, album, artwork, track and credit helpers build on them.
 * Artists, albums and artwork come before the tracks that use them, because their returned ids go
 * into SeedTrack. Tests then call commands through the harness and read the answers with ok_json.
 */
#pragma once
// A real application state with an active profile (made by the profile
// commands and the migrations) and the track commands registered, plus small
// writers of library rows into the active profile's database.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/json_value.hpp"

#include "app/commands/track/track_commands.hpp"
#include "app/profiles/fixture.hpp"
#include "app/state/activation.hpp"
#include "core/db/pool.hpp"
#include "app/commands/library/library_commands.hpp"

namespace larkspin::test {

// Meant for designated initializers, which must name the fields in the order declared here, so
// moving a field breaks callers. An optional left unset is stored as NULL, except file_path.
struct SeedTrack {
    // 0 stands for the library made in SetUp.
    std::int64_t library_id = 0;
    std::string title;
    std::optional<std::int64_t> album_id;
    std::optional<std::int64_t> artist_id;  // primary artist, credited at position 0
    std::optional<std::int64_t> disc_number;
    std::optional<std::int64_t> track_number;
    std::optional<std::int64_t> year;
    std::optional<std::int64_t> rating;
    std::int64_t duration_ms = 200'000;
    std::int64_t added_at = 1'000;
    bool available = true;
    // When unset, track() makes up a numbered path under /music.
    std::optional<std::string> file_path;
    std::optional<std::int64_t> artwork_id;
    std::optional<std::string> codec;
    std::optional<std::int64_t> sample_rate;
    std::optional<std::int64_t> bit_depth;
};

class TrackCommandTest : public ProfilesFixture {
protected:
    void SetUp() override {
        set_up_with_profile("Ann", profile);
        // A fatal failure inside a called function only leaves that function, so SetUp has to
        // check for it before going on.
        if (HasFatalFailure()) return;
        commands::register_library_track_commands(h.table);
        commands::register_track_commands(h.table);
        // The profile's pool is asked for only after activation, and the asserts stop the setup
        // before a missing pool is used.
        ASSERT_TRUE(state::activate_profile(*state, profile));
        auto leased = state->profile_pool();
        ASSERT_TRUE(leased);
        // Shared ownership keeps the pool usable after the lease ends with this function.
        pool = leased->pool;
        library = insert("INSERT INTO library (name, created_at, updated_at) VALUES ('Music', 1, 1)");
    }

    // Returns nothing because ASSERT needs a void function. A failure ends only this call and
    // marks the test failed; the caller carries on.
    template <class... Values>
    void exec(std::string_view sql, const Values&... values) {
        auto done = pool->with_connection([&](db::SqliteConnection& c) { return c.execute(sql, values...); });
        ASSERT_TRUE(done) << done.error().message << " in " << sql;
    }
    template <class... Values>
    std::int64_t insert(std::string_view sql, const Values&... values) {
        std::int64_t id = 0;
        auto done = pool->with_connection([&](db::SqliteConnection& c) -> tl::expected<void, DatabaseError> {
            auto r = c.execute(sql, values...);
            // Read inside the same callback because SQLite keeps the last row id per connection;
            // another connection from the pool could give a different one.
            id = c.last_insert_rowid();
            return r;
        });
        // EXPECT is used because the function returns a value. After a failed insert the id is not
        // that of a new row.
        EXPECT_TRUE(done) << done.error().message << " in " << sql;
        return id;
    }
    // Reads the first column of the first row. No row, a NULL and a failed query all come back as
    // nullopt, but only the failed query also fails the test.
    template <class... Values>
    std::optional<std::int64_t> integer(std::string_view sql, const Values&... values) {
        auto v = pool->with_connection([&](db::SqliteConnection& c) -> tl::expected<std::optional<std::int64_t>, DatabaseError> {
            auto stmt = c.bound(sql, values...);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row || (*stmt)->column_is_null(0)) return std::optional<std::int64_t>{};
            return std::optional<std::int64_t>((*stmt)->column_int64(0));
        });
        EXPECT_TRUE(v) << v.error().message;
        return v ? *v : std::nullopt;
    }

    // The name is bound twice, once as given and once lowered for the canonical column.
    std::int64_t artist(std::string_view name) {
        return insert("INSERT INTO artist (name, canonical_name) VALUES (?, lower(?))", name, name);
    }
    std::int64_t album(std::string_view title, std::optional<std::int64_t> artist_id,
                       std::optional<std::int64_t> artwork_id = std::nullopt) {
        return insert("INSERT INTO album (title, canonical_title, artist_id, artwork_id) VALUES (?, lower(?), ?, ?)",
                      title, title, artist_id, artwork_id);
    }
    std::int64_t artwork(std::string_view hash, std::string_view format = "jpg") {
        return insert("INSERT INTO artwork (hash, format, source, created_at) VALUES (?, ?, 'embedded', 0)", hash,
                      format);
    }
    std::int64_t track(const SeedTrack& t) {
        // The argument of value_or is evaluated even when file_path is set, so serial grows by one
        // for each track. A first track with its own path is thus followed by /music/2.flac.
        const std::string path = t.file_path.value_or("/music/" + std::to_string(++serial) + ".flac");
        // Values are bound by position and must stay in the order of the column list. Size, hash
        // and modification time are the same for each track, which is why answers show a file_size
        // of 1000.
        const std::int64_t id = insert(
            "INSERT INTO track (library_id, file_path, file_hash, file_size, file_modified, title, album_id,"
            " primary_artist, track_number, disc_number, year, duration_ms, added_at, is_available, rating,"
            " artwork_id, codec, sample_rate, bit_depth)"
            " VALUES (?, ?, 'h', 1000, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            t.library_id ? t.library_id : library, path, t.title, t.album_id, t.artist_id, t.track_number,
            t.disc_number, t.year, t.duration_ms, t.added_at, std::int64_t{t.available ? 1 : 0}, t.rating,
            t.artwork_id, t.codec, t.sample_rate, t.bit_depth);
        // The primary artist is stored both on the track and as a credit at position 0, so further
        // credits should start at 1.
        if (t.artist_id) credit(id, *t.artist_id, 0);
        return id;
    }
    void credit(std::int64_t track_id, std::int64_t artist_id, std::int64_t position) {
        exec("INSERT INTO track_artist (track_id, artist_id, role, position) VALUES (?, ?, 'main', ?)", track_id,
             artist_id, position);
    }

    std::filesystem::path artwork_dir() const { return state->paths().profile_artwork_dir(profile); }
    void touch_artwork_file(const std::string& name) {
        // The folder may not exist yet, and opening the stream would not create it.
        std::filesystem::create_directories(artwork_dir());
        // The temporary stream closes at the end of the statement, so the file is on disk before
        // the next command runs.
        std::ofstream(artwork_dir() / name) << "x";
    }

    // The answer parsed; fails the test when the call failed.
    wire::Value ok_json(const std::string& name, const std::string& args = "{}") {
        const auto a = h.call(name, args);
        EXPECT_TRUE(a.ok) << name << " " << args << ": " << a.json;
        // After a failed call an empty value is returned and the test continues, already marked as
        // failed.
        return a.ok ? test::parse_json(a.json) : wire::Value();
    }

    // The "title" of every item of a page (or of an array answer).
    static std::vector<std::string> titles(const wire::Value& answer) {
        // Takes either a bare array or a page object with its rows under "items".
        const auto& items = answer.is_array() ? answer : answer["items"];
        std::vector<std::string> out;
        for (const auto& item : items.elements()) out.push_back(test::as<std::string>(item["title"]));
        return out;
    }

    std::int64_t profile = 0;
    std::int64_t library = 0;
    std::shared_ptr<db::Pool> pool;
    // Counts the tracks made in one test; each test gets a new fixture object, so it starts again
    // at 0.
    int serial = 0;
};

}  // namespace larkspin::test
