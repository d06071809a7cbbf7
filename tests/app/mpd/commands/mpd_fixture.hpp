#pragma once
// The MPD command set against the real application: a data root with an active
// profile made by the program's own start-up and migrations, library and queue
// rows written straight into its database, an engine over a real command channel
// whose receiving end the test reads, the player actions' state, and an MPD
// server context whose change channel the test listens on. Commands are parsed
// from their text by the real parser and run through the real dispatcher.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../../state/queue_rows.hpp"
#include "../../state/state_fixture.hpp"
#include "app/mpd/commands/execute.hpp"
#include "app/mpd/mpd_context.hpp"
#include "app/mpd/protocol/parse_line.hpp"
#include "app/player_actions/action_state.hpp"
#include "app/player_actions/collaborators.hpp"
#include "app/queue/queue_track.hpp"
#include "app/state/activation.hpp"
#include "app/state/app_state.hpp"
#include "app/state/app_state_init.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/audio/engine/engine.hpp"
#include "platform/framework/app_handle.hpp"
#include "support/first_start.hpp"
#include "support/log_capture.hpp"

namespace larkspin::test {

class MpdCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::instance();
        auto seeded = test::seed_data_root(root.paths.data_root(), test::FirstStart::ActiveProfile);
        ASSERT_TRUE(seeded) << seeded.error();
        auto built = state::app_state_init(root.paths);
        ASSERT_TRUE(built) << built.error().to_string();
        state = *built;
        auto leased = state->profile_pool();
        ASSERT_TRUE(leased) << leased.error().to_string();
        pool = leased->pool;
        profile_id = *state->active_profile_id();
        context.app.state = std::make_shared<framework::ManagedState>();
        context.app.events = framework::EventBus::create();
        context.app.state->manage(state);
        auto [tx, rx] = audio::command_channel();
        decoder_rx = std::make_unique<audio::CommandReceiver>(std::move(rx));
        engine = std::make_shared<audio::AudioEngine>(std::move(tx), std::make_shared<audio::PlaybackState>(),
                                                      audio::EngineHooks{});
        context.app.state->manage(engine);
        context.app.state->manage(std::make_shared<player_actions::ActionState>());
        auto others = std::make_shared<player_actions::Collaborators>();
        context.app.state->manage(others);
        context.changes = std::make_shared<mpd::idle::ChangeChannel>();
        changes = context.changes->subscribe();
        events_sub = context.app.events->listen("", [this](const framework::Event& e) {
            std::lock_guard lock(events_mutex);
            // The queue version at the moment of each event shows the order of the
            // interface's event and the idle clients' announcement.
            timeline.push_back(e.name + "@" + std::to_string(context.changes->queue_version()));
        });
        sql("INSERT INTO library (id, name, created_at, updated_at) VALUES (1, 'Main', 0, 0)");
    }

    // Parses `line` and runs it with the connection's flag (authorised unless told).
    // What the command wrote ahead of its pairs is left in `streamed`.
    mpd::connection::CommandAnswer run(const std::string& line, std::string* streamed = nullptr) {
        auto parsed = mpd::protocol::parse_line(line);
        EXPECT_TRUE(parsed) << line;
        if (!parsed) return tl::make_unexpected(mpd::AckError());
        mpd::connection::AnswerWriter out(nullptr);
        auto answer = mpd::commands::execute(*parsed, context, authorised, out);
        if (streamed != nullptr) *streamed = std::move(out.text());
        return answer;
    }
    // The answer as the wire carries it (without the closing "OK").
    std::string wire(const std::string& line) {
        std::string streamed;
        auto answer = run(line, &streamed);
        return answer ? streamed + mpd::format_pairs(*answer) : mpd::ack_line(answer.error());
    }
    // The value of the first pair with `key` in a successful answer; none otherwise.
    std::optional<std::string> value_of(const std::string& line, const std::string& key) {
        auto answer = run(line);
        if (!answer) return std::nullopt;
        for (const auto& [k, v] : *answer)
            if (k == key) return v;
        return std::nullopt;
    }
    // The keys of a successful answer, joined with ",".
    std::string keys_of(const std::string& line) {
        auto answer = run(line);
        if (!answer) return "ACK " + answer.error().message;
        std::string out;
        for (const auto& [k, v] : *answer) out += (out.empty() ? "" : ",") + k;
        return out;
    }

    void sql(const std::string& text) { run_sql(*pool, text); }
    std::string one(const std::string& query) { return text_of(*pool, query).value_or("<none>"); }

    // A library track "Song <id>" at "/music/<id>.flac" unless given another path.
    void add_track(std::int64_t id, std::int64_t duration_ms = 200'000, bool available = true,
                   const std::string& path = "") {
        queue_rows::add_track(*pool, id, duration_ms, available, path);
    }
    void queue(const std::vector<std::int64_t>& tracks) { queue_rows::queue(*pool, tracks); }
    void library_queue(std::int64_t n) { queue_rows::library_queue(*pool, n); }

    // Writes the row, creating it when the migrations did not seed it.
    void set_setting(const std::string& key, const std::string& value) {
        sql("INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES ('" + key + "', '" + value +
            "', 'string', 0) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    }
    std::string setting(const std::string& key) {
        return one("SELECT value FROM profile_setting WHERE key = '" + key + "'");
    }
    void set_cursor(std::int64_t index) { set_setting("queue.current_index", std::to_string(index)); }
    std::string cursor() { return setting("queue.current_index"); }
    // "track@position" in queue order.
    std::string queue_rows() {
        return one("SELECT group_concat(track_id || '@' || position, ',') FROM "
                   "(SELECT track_id, position FROM queue_item ORDER BY position)");
    }
    std::string queue_tracks() {
        return one("SELECT group_concat(track_id, ',') FROM (SELECT track_id FROM queue_item ORDER BY position)");
    }

    void set_player(audio::PlayerState s) { engine->state().player_state.store(static_cast<std::uint8_t>(s)); }
    // The engine stands on library track `id` (as after its load).
    void set_current_track(std::int64_t id) { engine->state().clock_track_id.store(id); }
    void set_position(std::int64_t ms) {
        std::lock_guard lock(engine->state().clock_lock);
        engine->state().rebase_clock(ms);
    }

    // Commands sent to the decoder so far, without waiting.
    std::vector<audio::AudioCmd> sent() {
        std::vector<audio::AudioCmd> out;
        while (auto cmd = decoder_rx->try_recv()) out.push_back(std::move(*cmd));
        return out;
    }

    // The change codes sent since the last call, as "player", "playlist", ...
    std::vector<std::string> announced() {
        std::vector<std::string> out;
        for (auto got = changes->try_receive(); got.status == mpd::idle::ChangeReceiver::Status::Code;
             got = changes->try_receive())
            out.emplace_back(mpd::idle::subsystem_name(got.code));
        return out;
    }
    // Interface events since the last call, each as "name@queue version".
    std::vector<std::string> take_timeline() {
        std::lock_guard lock(events_mutex);
        return std::exchange(timeline, {});
    }

    void close_profile() { state::deactivate(*state); }

    DataRoot root;
    std::shared_ptr<AppState> state;
    std::shared_ptr<db::Pool> pool;
    std::int64_t profile_id = 0;
    std::shared_ptr<audio::AudioEngine> engine;
    std::unique_ptr<audio::CommandReceiver> decoder_rx;
    mpd::MpdContext context;
    std::unique_ptr<mpd::idle::ChangeReceiver> changes;
    bool authorised = true;
    std::mutex events_mutex;
    std::vector<std::string> timeline;
    framework::Subscription events_sub;
};

}  // namespace larkspin::test
