/*
 * Builds a started application around a freshly seeded profile, so that tests can drive the
 * analytics code and read its effects back from the database, the command channel and the event
 * bus. SetUp makes the state from the seeded root, takes the profile's pool from it, then creates
 * the engine on a channel whose receiving end stays with the fixture. Tests write rows through
 * sql() and the helpers over it, pass context() to the code under test, and look at the outcome
 * with one(), sent() and emitted(). Event names arrive through a listener and share events_mutex
 * with the methods that read them.
 */
#pragma once
// A real data root with an active profile (made by the program's own start-up and
// migrations), library rows written straight into its database, and an engine
// whose decoder end is captured by the test instead of a decoder thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../state/state_fixture.hpp"
#include "app/audio/analytics/handle_event.hpp"
#include "app/state/app_state.hpp"
#include "app/state/app_state_init.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/audio/engine/engine.hpp"
#include "platform/framework/app_handle.hpp"
#include "support/first_start.hpp"

namespace larkspin::test {

// Filled with designated initialisers in the tests. An empty album_id is written as SQL NULL and
// creates no album row.
struct TrackRow {
    std::int64_t id = 0;
    std::int64_t duration_ms = 200'000;
    std::optional<std::int64_t> album_id;
};

class AnalyticsProfile : public ::testing::Test {
protected:
    void SetUp() override {
        auto seeded = test::seed_data_root(root.paths.data_root(), test::FirstStart::ActiveProfile);
        ASSERT_TRUE(seeded) << seeded.error();
        auto built = state::app_state_init(root.paths);
        ASSERT_TRUE(built) << built.error().to_string();
        state = *built;
        auto leased = state->profile_pool();
        ASSERT_TRUE(leased) << leased.error().to_string();
        // The lease is a local and ends with SetUp; the shared pointer taken here is what the
        // helpers use afterwards.
        pool = leased->pool;
        app.state = std::make_shared<framework::ManagedState>();
        app.events = framework::EventBus::create();
        app.state->manage(state);
        auto [tx, rx] = audio::command_channel();
        decoder_rx = std::move(rx);
        // Copied before the next statement moves tx into the engine. Both senders feed the same
        // channel, so decoder_rx receives what the engine sends as well as what the task sends.
        decoder_tx = tx;
        engine = std::make_shared<audio::AudioEngine>(std::move(tx), std::make_shared<audio::PlaybackState>(),
                                                      audio::EngineHooks{});
        // Registered after the state, so release_all() lets go of the engine before the state.
        app.state->manage(engine);
        events_sub = app.events->listen("", [this](const framework::Event& e) {
            // The name list is shared with clear_events() and emitted(), and an event may be
            // emitted from a thread other than the test's.
            std::lock_guard lock(events_mutex);
            events.push_back(e.name);
        });
        // add_track() writes library 1 and primary artist 1 into its rows, so both must exist
        // before the first track.
        sql("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Main', 0, 0)");
        sql("INSERT INTO artist (id, name, canonical_name) VALUES (1, 'The Band', 'the band')");
    }

    // As the program's orderly exit ends: the state lets go of every managed
    // object, the last registered first, the profile with its background threads
    // among them.
    ~AnalyticsProfile() override {
        // A failed ASSERT leaves SetUp early, in which case app.state may still be null here.
        if (app.state) app.state->release_all();
    }

    void sql(const std::string& text) { run_sql(*pool, text); }
    std::string one(const std::string& query) { return text_of(*pool, query).value_or("<none>"); }

    void add_track(const TrackRow& t) {
        const std::string album = t.album_id ? std::to_string(*t.album_id) : "NULL";
        // OR IGNORE lets several tracks name the same album: the first one creates it and later
        // ones leave the row as it is.
        if (t.album_id)
            sql("INSERT OR IGNORE INTO album (id, title, canonical_title) VALUES (" + album + ", 'Album " + album +
                "', 'album " + album + "')");
        // Path, hash and title derive from the id: track 7 becomes /music/7.flac, hash7 and Song
        // 7. The snapshot test expects exactly these texts, so the two change together.
        sql("INSERT INTO track (id, library_id, file_path, file_hash, file_size, file_modified, title, album_id, "
            "primary_artist, duration_ms, added_at) VALUES (" +
            std::to_string(t.id) + ", 1, '/music/" + std::to_string(t.id) + ".flac', 'hash" + std::to_string(t.id) +
            "', 1000, 0, 'Song " + std::to_string(t.id) + "', " + album + ", 1, " + std::to_string(t.duration_ms) +
            ", 0)");
    }

    // Queue rows at positions 0.. in order, each (track id, source type, source id).
    void queue(const std::vector<std::tuple<std::int64_t, std::string, std::optional<std::int64_t>>>& rows) {
        // Positions restart at 0 with each call, so one call should carry the whole queue of a
        // test.
        std::int64_t pos = 0;
        for (const auto& [track, type, id] : rows) {
            sql("INSERT INTO queue_item (track_id, position, source_type, source_id, added_at) VALUES (" +
                std::to_string(track) + ", " + std::to_string(pos++) + ", '" + type + "', " +
                (id ? std::to_string(*id) : "NULL") + ", 0)");
        }
    }

    void set_cursor(std::int64_t index) {
        // An UPDATE without an insert: it relies on the profile already having this key and
        // changes nothing if the row is absent.
        sql("UPDATE profile_setting SET value = '" + std::to_string(index) + "' WHERE key = 'queue.current_index'");
    }
    std::string cursor() { return one("SELECT value FROM profile_setting WHERE key = 'queue.current_index'"); }
    void set_repeat(const std::string& mode) {
        sql("UPDATE profile_setting SET value = '" + mode + "' WHERE key = 'player.repeat_mode'");
    }
    std::string count(const std::string& table) { return one("SELECT COUNT(*) FROM " + table); }

    // Commands the task sent to the decoder, without waiting.
    std::vector<audio::AudioCmd> sent() {
        // Reading drains the channel, so a second call returns just the commands that arrived
        // after the first.
        std::vector<audio::AudioCmd> out;
        while (auto cmd = decoder_rx.try_recv()) out.push_back(std::move(*cmd));
        return out;
    }

    void clear_events() {
        std::lock_guard lock(events_mutex);
        events.clear();
    }
    bool emitted(const std::string& name) {
        std::lock_guard lock(events_mutex);
        return std::find(events.begin(), events.end(), name) != events.end();
    }

    analytics::TaskContext context(analytics::Services services = {}) {
        // The task gets a sender for the fixture's own channel, which is why its commands turn up
        // in sent().
        return analytics::TaskContext{app, decoder_tx, std::move(services)};
    }

    DataRoot root;
    std::shared_ptr<AppState> state;
    std::shared_ptr<db::Pool> pool;
    framework::AppHandle app;
    std::shared_ptr<audio::AudioEngine> engine;
    audio::CommandSender decoder_tx;
    audio::CommandReceiver decoder_rx;
    std::mutex events_mutex;
    std::vector<std::string> events;
    // Declared last and therefore destroyed first, before the mutex and the vector that its
    // callback uses.
    framework::Subscription events_sub;
};

}  // namespace larkspin::test
