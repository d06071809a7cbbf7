#pragma once
// A real application state with its active profile (made by the program's own
// start-up and migrations) and an engine over a real command channel whose
// receiving end the test reads, for the player's setting commands.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../state/state_fixture.hpp"
#include "app/state/activation.hpp"
#include "app/state/app_state.hpp"
#include "app/state/app_state_init.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/audio/engine/engine.hpp"
#include "harness.hpp"
#include "support/first_start.hpp"

namespace larkspin::test {

class PlayerEngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto seeded = test::seed_data_root(root.paths.data_root(), test::FirstStart::ActiveProfile);
        ASSERT_TRUE(seeded) << seeded.error();
        auto built = state::app_state_init(root.paths);
        ASSERT_TRUE(built) << built.error().to_string();
        state = *built;
        auto leased = state->profile_pool();
        ASSERT_TRUE(leased) << leased.error().to_string();
        profile_id = *state->active_profile_id();
        h.app->state->manage(state);
        auto [tx, rx] = audio::command_channel();
        decoder_rx = std::make_unique<audio::CommandReceiver>(std::move(rx));
        engine = std::make_shared<audio::AudioEngine>(std::move(tx), std::make_shared<audio::PlaybackState>(),
                                                      audio::EngineHooks{});
        h.app->state->manage(engine);
    }

    // "value|value_type" of a stored setting; none when the row is missing.
    std::optional<std::string> setting(const std::string& key) {
        auto leased = state->profile_pool();
        EXPECT_TRUE(leased) << "no active profile to read " << key;
        if (!leased) return std::nullopt;
        return text_of(*leased->pool,
                       "SELECT value || '|' || value_type FROM profile_setting WHERE key = '" + key + "'");
    }

    // Closes the active profile; `reopen` makes it active again without loading its
    // settings into the engine.
    void close_profile() { state::deactivate(*state); }
    void reopen_profile() { ASSERT_TRUE(state::activate_profile(*state, profile_id)); }

    // Makes every later write of `key` fail inside the database.
    void refuse_writes_of(const std::string& key) {
        for (const char* op : {"INSERT", "UPDATE"})
            run_sql(*state->profile_pool()->pool,
                    std::string("CREATE TRIGGER refuse_") + op + "_" + std::to_string(triggers++) +
                        " BEFORE " + op + " ON profile_setting WHEN NEW.key = '" + key +
                        "' BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
    }

    // Commands sent to the decoder so far, without waiting.
    std::vector<audio::AudioCmd> sent() {
        std::vector<audio::AudioCmd> out;
        while (auto cmd = decoder_rx->try_recv()) out.push_back(std::move(*cmd));
        return out;
    }
    void close_decoder() { decoder_rx.reset(); }

    std::vector<std::string> payloads_of(const std::string& event) {
        std::vector<std::string> out;
        for (const auto& e : h.take_events())
            if (e.name == event) out.push_back(e.payload_json);
        return out;
    }

    DataRoot root;
    CommandHarness h;
    std::shared_ptr<AppState> state;
    std::int64_t profile_id = 0;
    std::shared_ptr<audio::AudioEngine> engine;
    std::unique_ptr<audio::CommandReceiver> decoder_rx;
    int triggers = 0;
};

}  // namespace larkspin::test
