// The running program as the desktop's media keys see it: an MPRIS player on a
// private session bus, read and driven with busctl and playerctl, its signals
// counted by dbus-monitor, while a private sound server plays a scanned library.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/audio_fixture.hpp"
#include "support/fixture_cache.hpp"
#include "support/occurrences.hpp"
#include "support/player_program.hpp"
#include "support/program.hpp"
#include "support/session_bus.hpp"
#include "support/temp_dir.hpp"
#include "support/tone_album.hpp"
#include "support/wait.hpp"
#include "support/shell_quote.hpp"

namespace larkspin::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPlainName = "org.mpris.MediaPlayer2.larkspin";
constexpr const char* kRoot = "org.mpris.MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";

// One tagged file of its own, outside any library.
constexpr const char* kOutsideFileScript = R"PY(
import subprocess
subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'sine=frequency=330:duration=30:sample_rate=48000',
                '-ac', '2', '-metadata', 'title=Stranger', '-metadata', 'artist=Visitor', 'stranger.flac'],
               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
)PY";

std::filesystem::path outside_file() {
    static const auto made = cached_fixture("mpris-outside-file", kOutsideFileScript, [](const std::filesystem::path& dir) {
        return run_tool({"/usr/bin/python3", "-c", kOutsideFileScript}, dir);
    });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made / "stranger.flac" : std::filesystem::path{};
}

std::string trimmed(std::optional<std::string> text) {
    if (!text) return "(failed)";
    while (!text->empty() && text->back() == '\n') text->pop_back();
    return *text;
}

// A property as busctl prints it ("b true", "d 0.5", "s \"Playing\"").
std::string property(const char* interface, const std::string& name, const std::string& bus_name = kPlainName) {
    return trimmed(shell_output("busctl --user get-property " + bus_name + " /org/mpris/MediaPlayer2 " + interface +
                                " " + name + " 2>&1"));
}

std::string playerctl(const std::string& args) {
    return trimmed(shell_output("playerctl -p larkspin " + args + " 2>&1"));
}

bool call_player(const std::string& method_and_args) {
    return shell_output(std::string("busctl --user call ") + kPlainName + " /org/mpris/MediaPlayer2 " + kPlayer + " " +
                        method_and_args + " 2>/dev/null")
        .has_value();
}

// The bus comes before the program, so that the program finds it in its environment.
struct BusFirst {
    SessionBus bus;
};

class MprisProcess : public BusFirst, public PlayerProgram {
protected:
    void SetUp() override {
        start_with(tone_album(), 3);
        ASSERT_TRUE(wait_until([] { return property(kRoot, "Identity") == "s \"Larkspin\""; }, 10s))
            << program.report();
    }

    std::string state() { return call(dir.path(), "player_get_state").out; }
    bool plays(std::size_t index, const char* how = "playing") {
        const auto s = state();
        return s.find(std::string(R"("state":")") + how + "\"") != std::string::npos &&
               s.find(R"("current_track":{"id":)" + std::to_string(tracks[index]) + ",") != std::string::npos;
    }
    void play_album_from(std::size_t index) {
        std::string ids;
        for (auto id : tracks) ids += (ids.empty() ? "" : ",") + std::to_string(id);
        ASSERT_EQ(call(dir.path(), "player_play_tracks",
                       R"({"sourceType":"album","sourceId":1,"trackIds":[)" + ids +
                           R"(],"startIndex":)" + std::to_string(index) + "}")
                      .status,
                  0);
        ASSERT_TRUE(wait_until([&] { return plays(index); }, 10s)) << state();
    }
    // Waits for the property to read `expected`; what it read last otherwise.
    ::testing::AssertionResult reads(const char* interface, const std::string& name, const std::string& expected) {
        std::string last;
        if (wait_until([&] { return (last = property(interface, name)) == expected; }, 5s))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << name << " reads " << last << ", not " << expected;
    }
};

// What the desktop reads follows what the player can do and how it plays; a
// volume it writes changes nothing in the player.
TEST_F(MprisProcess, PropertiesFollowThePlayerAndItsQueue) {
    struct Read {
        const char* interface;
        const char* name;
        const char* value;
    };
    const auto expect_all = [&](const char* stage, std::initializer_list<Read> expected) {
        for (const auto& r : expected) EXPECT_TRUE(reads(r.interface, r.name, r.value)) << stage;
    };
    // Nothing queued, nothing to resume.
    expect_all("fresh", {{kPlayer, "CanPlay", "b false"},
                         {kPlayer, "CanPause", "b false"},
                         {kPlayer, "CanSeek", "b false"},
                         {kPlayer, "CanGoNext", "b false"},
                         {kPlayer, "CanGoPrevious", "b false"},
                         {kPlayer, "CanControl", "b true"},
                         {kPlayer, "Volume", "d 0.8"},  // a new profile's volume
                         {kPlayer, "Rate", "d 1"},
                         {kPlayer, "MinimumRate", "d 0.5"},
                         {kPlayer, "MaximumRate", "d 2"},
                         {kRoot, "CanRaise", "b false"}});

    play_album_from(0);
    expect_all("first of three", {{kPlayer, "PlaybackStatus", "s \"Playing\""},
                                  {kPlayer, "CanPlay", "b true"},
                                  {kPlayer, "CanPause", "b true"},
                                  {kPlayer, "CanSeek", "b true"},
                                  {kPlayer, "CanGoNext", "b true"},
                                  {kPlayer, "CanGoPrevious", "b false"}});

    // The desktop's volume write is taken and ignored: the player, its stored
    // volume and the property keep the player's own; the player's own changes
    // still show.
    const auto stored_volume = [&] {
        return sqlite_answer(db, "SELECT value FROM profile_setting WHERE key = 'player.volume';");
    };
    const auto stored_before = stored_volume();
    EXPECT_EQ(playerctl("volume 0.3"), "");
    EXPECT_FALSE(wait_until([&] { return state().find(R"("volume":0.8,)") == std::string::npos; }, 1500ms))
        << state();
    EXPECT_EQ(property(kPlayer, "Volume"), "d 0.8");
    EXPECT_EQ(stored_volume(), stored_before);
    ASSERT_EQ(call(dir.path(), "player_set_volume", R"({"value":0.6})").status, 0);
    EXPECT_TRUE(reads(kPlayer, "Volume", "d 0.6"));
    ASSERT_EQ(call(dir.path(), "player_set_speed", R"({"value":1.5})").status, 0);
    EXPECT_TRUE(reads(kPlayer, "Rate", "d 1.5"));

    ASSERT_EQ(call(dir.path(), "player_jump_to_index", R"({"position":2})").status, 0);
    ASSERT_TRUE(wait_until([&] { return plays(2); }, 10s)) << state();
    expect_all("last of three", {{kPlayer, "CanGoNext", "b false"}, {kPlayer, "CanGoPrevious", "b true"}});
    ASSERT_EQ(call(dir.path(), "player_cycle_repeat").status, 0);  // off -> all
    expect_all("last under repeat all", {{kPlayer, "CanGoNext", "b true"}});

    // Stopped stays stopped however often the player's state is read; play
    // would resume, but there is nothing to pause or seek in.
    ASSERT_TRUE(call_player("Stop"));
    ASSERT_TRUE(wait_until([&] { return state().find(R"("state":"idle")") != std::string::npos; }, 5s)) << state();
    for (int i = 0; i < 3; ++i) EXPECT_NE(state().find(R"("current_track":{)"), std::string::npos);
    expect_all("stopped", {{kPlayer, "PlaybackStatus", "s \"Stopped\""},
                           {kPlayer, "CanPlay", "b true"},
                           {kPlayer, "CanPause", "b false"},
                           {kPlayer, "CanSeek", "b false"}});
    EXPECT_EQ(property(kPlayer, "PlaybackStatus"), "s \"Stopped\"");
    EXPECT_EQ(playerctl("metadata xesam:title"), "Tone 3");
}

// The desktop is told the window cannot be raised, and a Raise all the same
// is answered and leaves the main window alone.
TEST_F(MprisProcess, RaiseLeavesTheMainWindowAlone) {
    const auto shown = [&] { return occurrences(program_logs(dir.path()), "window shown label=main "); };
    const auto before = shown();
    // The player's volume shows once the player has told the controls what it can do.
    ASSERT_TRUE(reads(kPlayer, "Volume", "d 0.8"));
    EXPECT_EQ(property(kRoot, "CanRaise"), "b false");
    ASSERT_TRUE(shell_output(std::string("busctl --user call ") + kPlainName + " /org/mpris/MediaPlayer2 " + kRoot +
                             " Raise 2>&1"));
    EXPECT_FALSE(wait_until([&] { return shown() != before; }, 1500ms)) << program_logs(dir.path());
}

// Seeked goes out once for every seek, whoever asked, and not for a pause, a
// resume or a change of track.
TEST_F(MprisProcess, SeekedOnceForEverySeekAndForNothingElse) {
    const auto log = dir.path() / "monitor.txt";
    const auto pid = shell_output("dbus-monitor --session \"type='signal',interface='org.mpris.MediaPlayer2.Player',"
                                  "member='Seeked'\" > " +
                                  shell_quoted(log.string()) + " 2>&1 & echo $!");
    ASSERT_TRUE(pid);
    const auto seeks = [&] { return occurrences(read_text(log), "member=Seeked"); };
    const auto position = [] { return std::strtod(playerctl("position").c_str(), nullptr); };
    // The monitor listens once it has given up its own name.
    ASSERT_TRUE(wait_until([&] { return read_text(log).find("NameLost") != std::string::npos; }, 5s)) << read_text(log);

    play_album_from(0);
    ASSERT_TRUE(wait_until([&] { return playerctl("metadata xesam:title") == "Tone 1"; }, 5s));
    ASSERT_EQ(playerctl("pause"), "");
    ASSERT_TRUE(wait_until([&] { return plays(0, "paused"); }, 5s)) << state();
    ASSERT_EQ(playerctl("play"), "");
    ASSERT_TRUE(wait_until([&] { return plays(0); }, 5s)) << state();
    EXPECT_EQ(seeks(), 0U) << read_text(log);

    ASSERT_EQ(playerctl("position 30"), "");  // SetPosition
    ASSERT_TRUE(wait_until([&] { return position() >= 29.5; }, 5s)) << position();
    EXPECT_TRUE(wait_until([&] { return seeks() == 1; }, 5s)) << read_text(log);
    ASSERT_EQ(playerctl("position 10-"), "");  // Seek
    ASSERT_TRUE(wait_until([&] { const double at = position(); return at >= 19.5 && at < 23.0; }, 5s)) << position();
    EXPECT_TRUE(wait_until([&] { return seeks() == 2; }, 5s)) << read_text(log);
    ASSERT_EQ(call(dir.path(), "player_seek", R"({"ms":5000})").status, 0);
    EXPECT_TRUE(wait_until([&] { return seeks() == 3; }, 5s)) << read_text(log);
    EXPECT_NE(read_text(log).find("int64 5000000"), std::string::npos) << read_text(log);

    ASSERT_EQ(playerctl("next"), "");
    ASSERT_TRUE(wait_until([&] { return plays(1); }, 10s)) << state();
    ASSERT_TRUE(wait_until([&] { return playerctl("metadata xesam:title") == "Tone 2"; }, 5s));
    ASSERT_EQ(playerctl("pause"), "");
    ASSERT_TRUE(wait_until([&] { return plays(1, "paused"); }, 5s)) << state();
    EXPECT_EQ(seeks(), 3U) << read_text(log);
    ::kill(static_cast<pid_t>(std::stol(*pid)), SIGTERM);
}

// A file from outside the library shows with its own tags, and a queue of one
// file has nothing to go on to.
TEST_F(MprisProcess, AFileFromOutsideTheLibraryShowsItsOwnTags) {
    play_album_from(0);
    ASSERT_TRUE(wait_until([&] { return playerctl("metadata xesam:title") == "Tone 1"; }, 5s));
    const auto played = call(dir.path(), "player_play_paths", R"({"paths":[")" + outside_file().string() + R"("]})");
    ASSERT_EQ(played.status, 0) << played.out;
    EXPECT_TRUE(wait_until([&] { return playerctl("metadata xesam:title") == "Stranger"; }, 10s))
        << playerctl("metadata");
    EXPECT_EQ(playerctl("metadata xesam:artist"), "Visitor");
    EXPECT_EQ(playerctl("metadata mpris:length"), "30000000");
    EXPECT_EQ(playerctl("status"), "Playing");
    EXPECT_TRUE(reads(kPlayer, "CanGoNext", "b false"));
    EXPECT_TRUE(reads(kPlayer, "CanSeek", "b true"));
}

// A second instance on the same bus (its own folders) takes the name with its
// process id, and both are found.
TEST_F(MprisProcess, ASecondInstanceTakesANameWithItsProcessId) {
    TempDir other_dir;
    Program other(other_dir.path());
    ASSERT_FALSE(other.wait_for_address().empty()) << other.report();
    const std::string name = std::string(kPlainName) + ".instance" + std::to_string(other.pid());
    EXPECT_TRUE(wait_until([&] { return property(kRoot, "Identity", name) == "s \"Larkspin\""; }, 10s))
        << property(kRoot, "Identity", name) << "\n" << program_logs(other_dir.path());
    EXPECT_EQ(property(kRoot, "Identity"), "s \"Larkspin\"");
    EXPECT_EQ(other.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace larkspin::test
