// The tray's transport items and the quit path as the player sees them: each item
// becomes its player action on a real engine channel, and once the user quits, the
// main window's destruction tells the decoder to leave.
#include "app/audio/sources/library_load.hpp"
#include "app/startup/tray.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/player_actions/fixture.hpp"
#include "app/startup/quit_gate.hpp"
#include "app/startup/run_events.hpp"

namespace larkspin::test {
namespace {

using startup::CloseAction;
using startup::WindowEvent;

class TrayPlayer : public PlayerActionsTest {
protected:
    void SetUp() override {
        PlayerActionsTest::SetUp();
        gate = std::make_shared<QuitGate>();
        app.state->manage(gate);
    }

    std::vector<std::string> commands() {
        std::vector<std::string> out;
        for (const auto& cmd : sent()) {
            if (cmd.as<audio::AudioCmd::Pause>()) out.push_back("pause");
            else if (cmd.as<audio::AudioCmd::Resume>()) out.push_back("resume");
            else if (cmd.as<audio::AudioCmd::Shutdown>()) out.push_back("shutdown");
            else if (const auto load = test::as_library_load(cmd)) out.push_back("load " + std::to_string(load->track_id));
            else out.push_back("other");
        }
        return out;
    }

    std::shared_ptr<QuitGate> gate;
};

TEST_F(TrayPlayer, TransportItemsDriveThePlayer) {
    library_queue(3);
    set_cursor(0);
    struct Case {
        const char* id;
        audio::PlayerState state;
        std::int64_t position_ms;
        std::vector<std::string> commands;
        const char* cursor;
    };
    const Case cases[] = {
        {"play_pause", audio::PlayerState::Playing, 0, {"pause"}, "0"},
        {"play_pause", audio::PlayerState::Paused, 0, {"resume"}, "0"},
        {"next", audio::PlayerState::Playing, 0, {"load 2"}, "1"},
        {"next", audio::PlayerState::Playing, 0, {"load 3"}, "2"},
        {"previous", audio::PlayerState::Playing, 1'000, {"load 2"}, "1"},
        {"no_such_item", audio::PlayerState::Playing, 0, {}, "1"},
    };
    for (const auto& c : cases) {
        set_player(c.state);
        set_position(c.position_ms);
        tray::on_menu_event(app, c.id);
        EXPECT_EQ(commands(), c.commands) << c.id;
        EXPECT_EQ(cursor(), c.cursor) << c.id;
    }
}

// The record names the stage that failed and the tray as the surface that asked.
TEST_F(TrayPlayer, AFailedSkipIsLoggedUnderTheTray) {
    library_queue(2);
    set_cursor(0);
    set_player(audio::PlayerState::Playing);
    auto closed = state->profile_slot().replace(std::nullopt);
    const auto before = logged("player action: no profile pool");
    tray::on_menu_event(app, "next");
    EXPECT_EQ(logged("player action: no profile pool"), before + 1);
    const std::string all = LogCapture::instance().text();
    const auto line_start = all.rfind("player action: no profile pool");
    ASSERT_NE(line_start, std::string::npos);
    EXPECT_NE(all.substr(line_start, all.find('\n', line_start) - line_start).find("surface=tray"), std::string::npos);
    EXPECT_TRUE(sent().empty());
}

TEST_F(TrayPlayer, DestroyingMainStopsTheAudioOnlyOnceTheUserQuits) {
    set_player(audio::PlayerState::Playing);
    // Hidden to the tray, or any other window going away: the music plays on.
    EXPECT_EQ(startup::on_window_event(app, "main", WindowEvent::Destroyed), CloseAction::Proceed);
    EXPECT_TRUE(commands().empty());
    EXPECT_FALSE(engine->state().mixing.load());

    tray::on_menu_event(app, "quit");
    EXPECT_TRUE(gate->quitting.load());
    EXPECT_EQ(startup::on_window_event(app, "mini", WindowEvent::Destroyed), CloseAction::Proceed);
    EXPECT_TRUE(commands().empty());

    EXPECT_EQ(startup::on_window_event(app, "main", WindowEvent::Destroyed), CloseAction::Proceed);
    EXPECT_EQ(commands(), std::vector<std::string>{"shutdown"});
    EXPECT_TRUE(engine->state().mixing.load());  // no next track is taken any more

    // The exit's own shutdown may follow on a channel nobody reads: harmless.
    close_decoder();
    EXPECT_EQ(startup::on_window_event(app, "main", WindowEvent::Destroyed), CloseAction::Proceed);
}

}  // namespace
}  // namespace larkspin::test
