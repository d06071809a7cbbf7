// The shared queue operations: edits under the engine's action lock and the MPD
// move.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/audio/next_track/locked.hpp"
#include "app/mpd/cmd_move.hpp"
#include "core/audio/engine/channel.hpp"
#include "core/audio/playback_state.hpp"
#include "queue_db.hpp"

namespace larkspin {
namespace {

class QueueOps : public test::QueueDb {
protected:
    QueueOps() {
        auto [tx, rx] = audio::command_channel();
        decoder_rx = std::move(rx);
        engine = std::make_shared<audio::AudioEngine>(std::move(tx), std::make_shared<audio::PlaybackState>(),
                                                      audio::EngineHooks{});
    }
    audio::CommandReceiver decoder_rx;
    std::shared_ptr<audio::AudioEngine> engine;
};

TEST_F(QueueOps, LockedRunsTheEditUnderTheActionLock) {
    fill("abcde", 0);
    std::atomic<bool> other_ran{false};
    std::thread other;
    auto answer = next_track::locked(*engine, [&] {
        // A player action that starts now waits until the edit is over.
        other = std::thread([&] {
            auto guard = engine->action_lock();
            other_ran = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(other_ran.load());
        return mpd::cmd_move(pool(), 4, 0);
    });
    other.join();
    EXPECT_TRUE(other_ran.load());
    EXPECT_TRUE(answer);
    EXPECT_EQ(order(), "eabcd");
    EXPECT_EQ(cursor(), "1");
}

TEST_F(QueueOps, MpdMoveBounds) {
    fill("abcde", 0);
    EXPECT_EQ(mpd::cmd_move(pool(), 0, 5).error(), (mpd::AckError{2, "move", "Bad song index"}));
    EXPECT_TRUE(mpd::cmd_move(pool(), 0, 4));
    EXPECT_EQ(order(), "bcdea");
    // A count that fails counts as an empty queue.
    db.exec("ALTER TABLE queue_item RENAME TO queue_item_gone");
    EXPECT_EQ(mpd::cmd_move(pool(), 0, 1).error().message, "Bad song index");
}

}  // namespace
}  // namespace larkspin
