// The running program on a desktop whose system bus has no login manager: the
// session's stand-ins (a desktop portal, a screen saver and a notification
// service that reads markup) are all it has. While music plays the portal keeps
// the machine awake, and each starting track shows a notification of its own,
// with the artist's name shown as written. A global shortcut
// with a key name the program does not know is refused, and its log says which
// names it knows.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/desktop_services.hpp"
#include "support/player_program.hpp"
#include "support/scoped_env.hpp"
#include "support/session_bus.hpp"
#include "support/tone_album.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

using namespace std::chrono_literals;

// Two tones by an artist whose name reads as markup to a notification service.
std::filesystem::path markup_artist_album() {
    static const auto made =
        made_tone_album("markup-artist-duets", {{440, 550}, 30, 48000, "Duet", "Tom & <b>Jerry</b>", "Duets"});
    if (made.empty()) ADD_FAILURE() << "the album could not be made";
    return made;
}

// The buses and their stand-ins come up before the program, which finds them
// through the environment it inherits.
struct SessionWithoutLogin {
    SessionBus bus;
    ScopedEnv system_bus{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()};
    DesktopServices services{bus.address(), {"no-login", "portal"}};
};

class SessionServicesProcess : protected SessionWithoutLogin, public PlayerProgram {
protected:
    void SetUp() override { start_with(markup_artist_album(), 2); }

    RunResult ask(const std::string& command, const std::string& args = "{}") {
        return call(dir.path(), command, args);
    }
    bool plays(std::int64_t track, const char* how = "playing") {
        const auto s = ask("player_get_state").out;
        return s.find(std::string(R"("state":")") + how + "\"") != std::string::npos &&
               s.find(R"("current_track":{"id":)" + std::to_string(track) + ",") != std::string::npos;
    }
    bool play_from(std::size_t index) {
        const auto played = ask("player_play_tracks", R"({"sourceType":"album","sourceId":1,"trackIds":[)" +
                                                          std::to_string(tracks[0]) + "," + std::to_string(tracks[1]) +
                                                          R"(],"startIndex":)" + std::to_string(index) + "}");
        return played.status == 0 && wait_until([&] { return plays(tracks[index]); }, 10s);
    }
};

TEST_F(SessionServicesProcess, ThePortalKeepsTheMachineAwakeWhileMusicPlays) {
    ASSERT_TRUE(play_from(0)) << ask("player_get_state").out;
    ASSERT_TRUE(services.wait_for("PortalInhibit", 1)) << program_logs(dir.path());
    EXPECT_EQ(member_or<std::int64_t>(services.calls_named("PortalInhibit")[0], "flags", -1), 4);
    EXPECT_TRUE(services.calls_named("Inhibit").empty());
    std::string told;
    const auto said = [&] {
        told = line_with(program_logs(dir.path()), "power: no login manager; the session keeps the machine awake");
        return !told.empty();
    };
    ASSERT_TRUE(wait_until(said, 5s)) << program_logs(dir.path());
    EXPECT_NE(told.find("inhibitor=portal"), std::string::npos) << told;
    EXPECT_EQ(line_with(program_logs(dir.path()), "power: could not inhibit sleep"), "");

    ASSERT_EQ(ask("player_pause").status, 0);
    EXPECT_TRUE(services.wait_for("PortalInhibitReleased", 1));
    ASSERT_EQ(ask("player_resume").status, 0);
    EXPECT_TRUE(services.wait_for("PortalInhibit", 2));
    ASSERT_EQ(ask("player_stop").status, 0);
    EXPECT_TRUE(services.wait_for("PortalInhibitReleased", 2));
}

TEST_F(SessionServicesProcess, EachTrackNotificationIsOneOfItsOwnAndShowsTheArtistAsWritten) {
    ASSERT_EQ(ask("set_notifications_track_change", R"({"enabled":true})").status, 0);
    ASSERT_TRUE(play_from(0)) << ask("player_get_state").out;
    ASSERT_TRUE(services.wait_for("Notify", 1));
    ASSERT_EQ(ask("player_next").status, 0);
    ASSERT_TRUE(services.wait_for("Notify", 2));
    const auto shown = services.calls_named("Notify");
    EXPECT_EQ(member_or<std::string>(shown[0], "summary", ""), "Duet 1");
    EXPECT_EQ(member_or<std::string>(shown[1], "summary", ""), "Duet 2");
    EXPECT_EQ(member_or<std::int64_t>(shown[0], "replaces", -1), 0);
    EXPECT_EQ(member_or<std::int64_t>(shown[1], "replaces", -1), 0);
    EXPECT_NE(member_or<std::int64_t>(shown[1], "id", -1), member_or<std::int64_t>(shown[0], "id", -2));
    for (const auto& n : shown) {
        EXPECT_EQ(member_or<std::string>(n, "body", ""), "Tom &amp; &lt;b&gt;Jerry&lt;/b&gt;");
        // The program sends no picture: the announcement carries none.
        EXPECT_EQ(member_or<std::vector<std::string>>(n, "hints", {"?"}), std::vector<std::string>{});
    }
    ASSERT_EQ(ask("player_stop").status, 0);
}

TEST_F(SessionServicesProcess, ARefusedShortcutKeyNameIsLoggedWithTheNamesThatAreValid) {
    const auto refused = ask("global_shortcuts_set", R"({"action":"next","combo":"Ctrl+Alt+Right"})");
    ASSERT_EQ(refused.status, 0) << refused.out << refused.err;
    EXPECT_NE(refused.out.find(R"("rejected":{"action":"next","combo":"Ctrl+Alt+Right",)"
                               R"("state":{"kind":"invalid","reason":"unsupportedKey"}})"),
              std::string::npos)
        << refused.out;
    std::string line;
    const auto logged = [&] {
        line = line_with(program_logs(dir.path()), "global shortcut not usable");
        return !line.empty();
    };
    ASSERT_TRUE(wait_until(logged, 5s)) << program_logs(dir.path());
    EXPECT_NE(line.find("Right is no key name (the key it names is ArrowRight); keys: A to Z"), std::string::npos)
        << line;
}

}  // namespace
}  // namespace larkspin::test
