/*
 * Sets up a test application whose table holds the library, track, video, lyrics and related
 * commands, puts a folder watcher into the managed state and then activates a new profile. Tests
 * drive the commands through the table and check the results with small SQL helpers that go
 * straight to the profile's pool, so rows can be made and read without a command. The inserting
 * helpers go through run, the reading ones through value. Events sent by the commands gather in
 * the harness until events() takes them, so a test empties that list before the step it wants to
 * observe.
 */
#pragma once
// A real application state whose active profile (made by the profile commands
// and the program's migrations) is driven through the library's commands, with a
// folder watcher in the managed state and readers of the profile database.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/library/library_commands.hpp"
#include "app/profiles/fixture.hpp"
#include "app/state/activation.hpp"
#include "app/watcher/folder_watcher.hpp"
#include "core/db/pool.hpp"
#include "support/scoped_env.hpp"
#include "app/commands/clip/clip_commands.hpp"
#include "app/commands/duplicate/duplicate_commands.hpp"
#include "app/commands/folder/folder_commands.hpp"
#include "app/commands/import/import_commands.hpp"
#include "app/commands/lyrics/lyrics_commands.hpp"
#include "app/commands/track/track_commands.hpp"
#include "app/commands/video/video_commands.hpp"

namespace larkspin::test {

class LibraryCommandsFixture : public ProfilesFixture {
protected:
    void SetUp() override {
        set_up_with_profile("Ann", profile_id);
        // A fatal assertion inside a helper leaves only that helper, so without this check the
        // setup would go on with a profile that was not made.
        if (HasFatalFailure()) return;
        commands::register_desktop_lyrics_commands(h.table);
        commands::register_dropped_import_commands(h.table);
        commands::register_duplicate_commands(h.table);
        commands::register_library_edit_commands(h.table);
        commands::register_library_folder_commands(h.table);
        commands::register_library_folder_list_commands(h.table);
        commands::register_library_import_commands(h.table);
        commands::register_library_media_commands(h.table);
        commands::register_track_trash_commands(h.table);
        commands::register_video_commands(h.table);
        watcher = std::make_shared<watcher::FolderWatcher>(watcher::WatcherOptions{});
        // The member keeps its share of the watcher, so a test can arm a folder and read its state
        // on the same object that the commands reach.
        h.app->state->manage(watcher);
        ASSERT_TRUE(state::activate_profile(*state, profile_id));
    }
    void TearDown() override { watcher->stop_all(); }

    // Looked up anew on each call instead of being kept, and meant for use while a profile is
    // active.
    db::Pool& pool() { return *state->profile_pool()->pool; }

    // Runs one statement and answers the last inserted row id. SQLite keeps that id per
    // connection, so it is read before conn goes back to the pool. After an UPDATE, DELETE or
    // CREATE TRIGGER the answer has no meaning and callers drop it.
    template <class... Values>
    std::int64_t run(std::string_view sql, const Values&... values) {
        auto conn = pool().acquire();
        EXPECT_TRUE(conn);
        if (!conn) return 0;
        auto done = (*conn)->execute(sql, values...);
        EXPECT_TRUE(done) << done.error().message << " in " << sql;
        return (*conn)->last_insert_rowid();
    }

    // The first column of the first row as text ("NULL" for NULL, none for no row).
    template <class... Values>
    std::optional<std::string> value(std::string_view sql, const Values&... values) {
        auto conn = pool().acquire();
        if (!conn) return std::nullopt;
        auto stmt = (*conn)->prepare(sql);
        EXPECT_TRUE(stmt) << stmt.error().message;
        if (!stmt || !stmt->bind_all(values...)) return std::nullopt;
        auto row = stmt->step();
        // A failed step and an empty result both answer none, so a broken query shows up in the
        // caller's comparison.
        if (!row || !*row) return std::nullopt;
        return stmt->column_is_null(0) ? std::string("NULL") : stmt->column_text(0).value_or("");
    }
    template <class... Values>
    std::int64_t count(std::string_view sql, const Values&... values) {
        // No row gives -1, which cannot be mistaken for a real count of 0. The first column must
        // be a number, because std::stoll throws on other text.
        const auto v = value(sql, values...);
        return v ? std::stoll(*v) : -1;
    }

    std::int64_t library(std::string_view name, std::int64_t updated_at = 1) {
        return run("INSERT INTO library (name, created_at, updated_at) VALUES (?, ?, ?)", name, updated_at, updated_at);
    }
    std::int64_t folder(std::int64_t library_id, std::string_view path) {
        return run("INSERT INTO library_folder (library_id, path) VALUES (?, ?)", library_id, path);
    }
    // Without a folder_id the track belongs to its library alone. Hash, size and title are the
    // same for each track, so tests tell tracks apart by id.
    std::int64_t track(std::int64_t library_id, std::optional<std::int64_t> folder_id, std::string_view path,
                       bool available = true) {
        return run(
            "INSERT INTO track (library_id, folder_id, file_path, file_hash, file_size, file_modified, title,"
            " duration_ms, added_at, is_available) VALUES (?, ?, ?, 'h', 1000, 1, 't', 1000, 1, ?)",
            library_id, folder_id, path, std::int64_t{available ? 1 : 0});
    }
    // Both times are 5, so a later stamp can be recognised by updated_at > 5.
    std::int64_t playlist(std::string_view name) {
        return run("INSERT INTO playlist (name, created_at, updated_at) VALUES (?, 5, 5)", name);
    }
    void add_to_playlist(std::int64_t playlist_id, std::int64_t track_id, std::int64_t position) {
        run("INSERT INTO playlist_track (playlist_id, track_id, position, added_at) VALUES (?, ?, ?, 5)", playlist_id,
            track_id, position);
    }

    // Names and payloads of the events sent since the last call.
    std::vector<std::string> events() {
        std::vector<std::string> out;
        for (const auto& e : h.take_events()) {
            // These two are left out so that a test can compare the whole list exactly, however
            // many of them a command sends.
            if (e.name == "tasks:changed" || e.name == "scan:progress") continue;
            out.push_back(e.name + " " + e.payload_json);
        }
        return out;
    }

    std::shared_ptr<watcher::FolderWatcher> watcher;
    std::int64_t profile_id = 0;
};

}  // namespace larkspin::test
