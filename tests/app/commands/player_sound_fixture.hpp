/*
 * Builds the state the setting commands need and gives tests ways to look at each effect of a
 * call. SetUp registers the commands and hands the harness an application state and an engine; no
 * profile is active until a test calls activate. A command called through the harness may then
 * write rows, which row and sound_rows read back, queue decoder commands, which sent drains,
 * change the playback state behind shared, or raise events, which events_named counts. The
 * database helpers look profiles up in the pools map, so activate has to come before them for a
 * given id.
 */
#pragma once
// The player's setting commands driven through their table entries, with a real
// application state whose profiles are real profile databases (made by the
// program's own migrations) and an engine over a real command channel whose
// receiving end the test reads in place of the decoder thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/player/player_commands.hpp"
#include "app/db/profile_db_open.hpp"
#include "app/state/app_state.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/db/pool.hpp"
#include "harness.hpp"
#include "support/first_start.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {

// One profile_setting row as row() returns it. Equality covers updated_at as well, so a comparison
// also pins the time of the write.
struct StoredSetting {
    std::string value;
    std::string value_type;
    std::int64_t updated_at = 0;
    bool operator==(const StoredSetting&) const = default;
};

// Lets a failed comparison print the row in readable form.
inline std::ostream& operator<<(std::ostream& os, const StoredSetting& s) {
    return os << s.value << " (" << s.value_type << ", " << s.updated_at << ")";
}

class PlayerSettingCommands : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::instance();
        commands::register_player_sound_commands(h.table);
        commands::register_player_transition_commands(h.table);
        // The data root has to be seeded before AppState::build, which opens the same path.
        auto seeded = test::seed_data_root(tmp.path() / "data", test::FirstStart::AppDatabase);
        ASSERT_TRUE(seeded) << seeded.error();
        auto built = AppState::build(AppPaths::create(tmp.path() / "data"));
        ASSERT_TRUE(built) << built.error().to_string();
        state = std::move(*built);
        h.app->state->manage(state);
        // The sending half goes to the engine and the receiving half stays here, so commands wait
        // in the channel until sent() reads them.
        auto [tx, rx] = audio::command_channel();
        decoder_rx = std::make_unique<audio::CommandReceiver>(std::move(rx));
        // The harness manages this same engine object, so what a command changes in it is visible
        // through shared().
        engine = std::make_shared<audio::AudioEngine>(std::move(tx), std::make_shared<audio::PlaybackState>(),
                                                      audio::EngineHooks{});
        h.app->state->manage(engine);
    }
    void TearDown() override {
        // Unlike deactivate(), this closes the profile it takes out of the slot, as no later
        // activate will need its pool.
        if (auto old = state->profile_slot().replace(std::nullopt)) old->close();
    }

    // Makes `id` the active profile, creating its database on first use.
    void activate(std::int64_t id) {
        // A known id reuses its pool, so rows written earlier are still there when a test
        // deactivates a profile and activates it again.
        if (!pools.contains(id)) {
            ASSERT_TRUE(state->paths().ensure_profile_dirs(id));
            if (!std::filesystem::exists(state->paths().profile_db_path(id))) {
                auto placed = test::place_new_profile_db(state->paths().profile_db_path(id));
                ASSERT_TRUE(placed) << placed.error();
            }
            auto opened = profile_db::open(state->paths().profile_db_path(id), state->paths().app_db_path());
            ASSERT_TRUE(opened) << opened.error().to_string();
            // Ends the background backfill that came with opening, so it does not run alongside
            // the test's own reads and writes.
            opened->backfill.stop_and_wait();
            pools[id] = opened->pool;
        }
        state->profile_slot().replace(ActiveProfile::make(id, pools[id]));
    }
    // Empties the slot without closing the old profile; its pool stays in the map, so rows can
    // still be read and the id activated again.
    void deactivate() { state->profile_slot().replace(std::nullopt); }

    // Throws through pools.at if the profile was never activated.
    void sql(std::int64_t profile, const std::string& text) {
        auto done = pools.at(profile)->with_connection([&](db::SqliteConnection& c) { return c.exec(text); });
        ASSERT_TRUE(done) << done.error().message;
    }
    // Stores the type 'string' and the time 1 whatever the key, replacing an existing row. A
    // setter's later write can thus be told apart by its type and time.
    void put(std::int64_t profile, const std::string& key, const std::string& value) {
        auto done = pools.at(profile)->with_connection([&](db::SqliteConnection& c) {
            return c.execute("INSERT OR REPLACE INTO profile_setting (key, value, value_type, updated_at) "
                             "VALUES (?, ?, 'string', 1)",
                             key, value);
        });
        ASSERT_TRUE(done) << done.error().message;
    }
    // Writes of one key fail from now on; other keys and reads still work.
    void refuse_writes_of(std::int64_t profile, const std::string& key) {
        // Two triggers are needed because a write may reach SQLite as an insert or as an update.
        // The names are fixed, so a database takes one refused key, and the key is spliced into
        // the SQL, so it must hold no single quote.
        sql(profile, "CREATE TRIGGER refuse_insert BEFORE INSERT ON profile_setting WHEN NEW.key = '" + key +
                         "' BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                         "CREATE TRIGGER refuse_update BEFORE UPDATE ON profile_setting WHEN NEW.key = '" + key +
                         "' BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    }

    // A missing row gives nullopt without a failure; a database error gives nullopt too but also
    // fails the test.
    std::optional<StoredSetting> row(std::int64_t profile, const std::string& key) {
        auto found = pools.at(profile)->with_connection(
            [&](db::SqliteConnection& c) -> tl::expected<std::optional<StoredSetting>, DatabaseError> {
                auto stmt = c.prepare("SELECT value, value_type, updated_at FROM profile_setting WHERE key = ?");
                if (!stmt) return tl::unexpected(stmt.error());
                if (auto b = stmt->bind(1, key); !b) return tl::unexpected(b.error());
                auto has = stmt->step();
                if (!has) return tl::unexpected(has.error());
                if (!*has) return std::nullopt;
                return StoredSetting{*stmt->column_text(0), *stmt->column_text(1), stmt->column_int64(2)};
            });
        EXPECT_TRUE(found) << found.error().message;
        return found ? *found : std::nullopt;
    }
    // Every row the setters may write, as "key=value:type" in key order.
    std::string sound_rows(std::int64_t profile) {
        auto all = pools.at(profile)->with_connection(
            [](db::SqliteConnection& c) -> tl::expected<std::string, DatabaseError> {
                auto stmt = c.prepare(
                    "SELECT group_concat(key || '=' || value || ':' || value_type, ' ') FROM "
                    "(SELECT * FROM profile_setting WHERE key LIKE 'audio.%' OR key LIKE 'ui.%' ORDER BY key)");
                if (!stmt) return tl::unexpected(stmt.error());
                auto has = stmt->step();
                if (!has) return tl::unexpected(has.error());
                // With no matching rows group_concat yields NULL, which becomes the empty string.
                return stmt->column_text(0).value_or("");
            });
        EXPECT_TRUE(all) << all.error().message;
        return all ? *all : "";
    }

    // The commands sent to the decoder so far, as their log texts.
    std::vector<std::string> sent() {
        // Reading empties the channel, so each call returns what was queued since the last one.
        // After close_decoder() the answer is an empty list.
        std::vector<std::string> out;
        if (!decoder_rx) return out;
        while (auto cmd = decoder_rx->try_recv()) out.push_back(audio::command_text(*cmd));
        return out;
    }
    // Dropping the receiver disconnects the channel, so the engine's next send fails.
    void close_decoder() { decoder_rx.reset(); }

    std::size_t events_named(const std::string& name) {
        std::size_t n = 0;
        // Takes the events of all names out of the harness, so a test counts one name per batch.
        for (const auto& e : h.take_events()) n += e.name == name ? 1 : 0;
        return n;
    }

    audio::PlaybackState& shared() { return engine->state(); }

    // Declared first and so destroyed last: the directory outlives the state and the pools whose
    // files lie in it.
    TempDir tmp;
    CommandHarness h;
    std::shared_ptr<AppState> state;
    std::shared_ptr<audio::AudioEngine> engine;
    std::unique_ptr<audio::CommandReceiver> decoder_rx;
    std::map<std::int64_t, std::shared_ptr<db::Pool>> pools;
};

}  // namespace larkspin::test
