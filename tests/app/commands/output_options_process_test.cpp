// The output options through the running program: both switches are stored in
// the active profile and carried by the engine, and a restart brings them back;
// the exclusive-output readers and the external-files queue answer from the
// engine and the queue the program runs with.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>

#include "platform/pulse/pulse_daemon.hpp"
#include "support/program.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

using namespace std::chrono_literals;
using test::call;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Waits until the program answers with an active profile and its engine running.
bool ready(test::Program& program, const std::filesystem::path& home) {
    if (program.wait_for_address().empty()) return false;
    return test::wait_until(
        [&] { return call(home, "get_profile_setting", R"({"key":"player.volume"})").status == 0; }, 20s);
}

TEST(OutputOptionsProcess, BothSwitchesSurviveARestart) {
    test::PulseDaemon daemon({{"options", "Options"}});
    test::TempDir home;
    {
        test::Program program(home.path());
        ASSERT_TRUE(ready(program, home.path())) << program.report();
        const auto before = call(home.path(), "player_get_audio_settings").out;
        EXPECT_TRUE(has(before, R"("match_source_rate":false,"pause_on_device_loss":true)")) << before;

        EXPECT_EQ(call(home.path(), "player_set_match_source_rate", R"({"enabled":true})").out, "null");
        const auto paused = call(home.path(), "player_set_pause_on_device_loss",
                                 R"({"enabled":false,"expectedProfileId":1})");
        EXPECT_EQ(paused.out, "null") << paused.err;
        const auto stale = call(home.path(), "player_set_pause_on_device_loss",
                                R"({"enabled":true,"expectedProfileId":2})");
        EXPECT_EQ(stale.status, 1);
        EXPECT_EQ(stale.out, R"x("active profile changed (expected id=2, active id=Some(1))")x");
        const auto after = call(home.path(), "player_get_audio_settings").out;
        EXPECT_TRUE(has(after, R"("match_source_rate":true,"pause_on_device_loss":false)")) << after;

        // A shared output on the sound server: nothing exclusive, nothing refused.
        EXPECT_EQ(call(home.path(), "player_get_exclusive_output").out, "false");
        EXPECT_EQ(call(home.path(), "player_get_exclusive_output_state").out,
                  R"({"requested":false,"engaged":false,"refusal":null})");
        EXPECT_EQ(call(home.path(), "player_get_external_queue").out, "null");
        EXPECT_EQ(program.stop(SIGTERM), 0) << program.report();
    }
    test::Program again(home.path());
    ASSERT_TRUE(ready(again, home.path())) << again.report();
    const auto restored = call(home.path(), "player_get_audio_settings").out;
    EXPECT_TRUE(has(restored, R"("match_source_rate":true,"pause_on_device_loss":false)")) << restored;
    EXPECT_EQ(again.stop(SIGTERM), 0) << again.report();
}

}  // namespace
}  // namespace larkspin
