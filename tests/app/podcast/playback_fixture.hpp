/*
 * Wires a PlaybackServices to the profile state, an engine, a podcast queue and an event bus, so
 * that playback code runs without a decoder. Commands leave through the engine and wait in
 * decoder_rx until sent() drains them; loads() drains the same channel and keeps the episode
 * loads. Events gather under a mutex until taken_events() takes them. Rows go in through
 * add_channel and then add_episode, which needs the channel's id, and number() reads the results
 * back.
 */
#pragma once
// Episode playback over a real profile database and an engine whose command
// channel the test reads: channels and episodes put in by SQL, the events the
// playback sends captured.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/podcast/playback_services.hpp"
#include "app/queue/detached_queues.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/audio/engine/engine.hpp"
#include "core/db/sqlite.hpp"
#include "platform/framework/event_bus.hpp"
#include "support/active_profile.hpp"

namespace larkspin::test {

class PlaybackTest : public ActiveProfileTest {
protected:
    // The base class goes first, because the services below take its state and the last step
    // writes to its profile database.
    void SetUp() override {
        ActiveProfileTest::SetUp();
        auto [tx, rx] = audio::command_channel();
        decoder_rx = std::make_unique<audio::CommandReceiver>(std::move(rx));
        engine = std::make_shared<audio::AudioEngine>(std::move(tx), std::make_shared<audio::PlaybackState>(),
                                                      audio::EngineHooks{});
        services = std::make_shared<podcast::PlaybackServices>();
        services->state = state;
        services->engine = engine;
        services->app.events = framework::EventBus::create();
        services->queue = queues.podcast_session;
        // The podcast queue is left out: it is the one playback is about to fill.
        services->clear_other_queues = [this] {
            queues.remote_session->clear();
            queues.external_session->clear();
        };
        services->track_ids = std::make_shared<external_playback::SyntheticTrackIds>();
        // The flag is read at the call, so a test can go offline after SetUp.
        services->is_offline = [this] { return offline; };
        // An event is kept as its name, a space and its payload, for example podcast:updated
        // {"channel_id":1}. The lock is there because code under test may emit from another
        // thread.
        subscription = services->app.events->listen("", [this](const framework::Event& e) {
            std::lock_guard lock(events_mutex);
            events.push_back(std::string(e.name) + " " + e.payload_json);
        });
        // The upsert turns podcasts on whether or not the profile already has a row for the
        // setting.
        put("INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES ('podcasts.enabled', '1', 'string', 0)"
            " ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    }

    std::int64_t add_channel(const std::string& title, std::optional<double> speed = std::nullopt) {
        put("INSERT INTO podcast_channel (feed_key, feed_url, title, playback_speed, created_at, updated_at)"
            " VALUES (?, ?, ?, ?, 1, 1)",
            "key-" + title, "https://feeds.example.com/" + title + ".xml", title, speed);
        return last_id("podcast_channel");
    }
    // The defaults describe a fresh episode with a media address, not downloaded, played or
    // deleted, so a test names just the fields it cares about.
    struct EpisodeRow {
        std::string title = "Episode";
        std::optional<std::int64_t> published_at;
        std::optional<std::int64_t> duration_ms;
        std::int64_t position_ms = 0;
        std::optional<std::int64_t> played_at;
        std::optional<std::string> enclosure = std::string("https://media.example.com/ep.mp3");
        std::optional<std::string> download_file;
        bool deleted = false;
    };
    std::int64_t add_episode(std::int64_t channel, const EpisodeRow& e) {
        // The counter is shared by the tests of one process, so two episodes with the same title
        // still get different item keys.
        static int key = 0;
        put("INSERT INTO podcast_episode (channel_id, item_key, title, published_at, duration_ms, position_ms,"
            " played_at, enclosure_url, enclosure_type, download_file, deleted_at, first_seen_at, updated_at)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'audio/mpeg', ?, ?, 1, 1)",
            channel, "item-" + std::to_string(++key), e.title, e.published_at, e.duration_ms, e.position_ms,
            e.played_at, e.enclosure, e.download_file, e.deleted ? std::optional<std::int64_t>(5) : std::nullopt);
        return last_id("podcast_episode");
    }
    // MAX over an empty table yields one row holding NULL, which number() turns into nullopt and
    // this into 0.
    std::int64_t last_id(const std::string& table) { return number("SELECT MAX(id) FROM " + table).value_or(0); }
    // No row and a NULL value both come back as nullopt. A failing statement does too, but also
    // fails the test and prints its SQL.
    std::optional<std::int64_t> number(const std::string& sql) {
        auto pool = state->profile_pool();
        auto got = (*pool)->with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::optional<std::int64_t>, DatabaseError> {
            auto stmt = conn.prepare(sql);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = stmt->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row || stmt->column_is_null(0)) return std::optional<std::int64_t>{};
            return std::optional<std::int64_t>(stmt->column_int64(0));
        });
        EXPECT_TRUE(got) << sql;
        return got ? *got : std::nullopt;
    }

    // Takes what is waiting and does not block, so the command must have been sent before the
    // call. What is returned here is gone for the next look.
    std::vector<audio::AudioCmd> sent() {
        std::vector<audio::AudioCmd> out;
        while (auto cmd = decoder_rx->try_recv()) out.push_back(std::move(*cmd));
        return out;
    }
    // The loads among the commands sent since the last look.
    std::vector<audio::EpisodeLoad> loads() {
        std::vector<audio::EpisodeLoad> out;
        // Commands other than loads are dropped by this pass; a test that wants them too has to
        // use sent() alone.
        for (auto& cmd : sent())
            if (const auto* episode = audio::episode_of(cmd)) out.push_back(episode->episode());
        return out;
    }
    std::vector<std::string> taken_events() {
        std::lock_guard lock(events_mutex);
        // Swapping in an empty vector under the lock means an event arriving meanwhile lands in
        // this batch or the next, and is not lost.
        return std::exchange(events, {});
    }
    std::vector<std::int64_t> queued_episode_ids() {
        std::vector<std::int64_t> out;
        // Server-held entries have no local id and are skipped, so the result can be shorter than
        // the queue.
        if (const auto snap = queues.podcast_session->snapshot())
            for (const auto& item : snap->items)
                if (const auto* local = item.home.local()) out.push_back(local->episode_id);
        return out;
    }

    bool offline = false;
    // services->queue shares this object's podcast session, so what playback installs can be read
    // here.
    queue::DetachedQueues queues;
    std::unique_ptr<audio::CommandReceiver> decoder_rx;
    std::shared_ptr<audio::AudioEngine> engine;
    std::shared_ptr<podcast::PlaybackServices> services;
    framework::Subscription subscription;
    std::mutex events_mutex;
    std::vector<std::string> events;
};

}  // namespace larkspin::test
