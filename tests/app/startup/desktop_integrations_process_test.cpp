// The running program with the desktop around it: a private session bus (whose
// login manager, screen saver and notification service are stand-ins), a sound
// server with a null sink and a virtual X display. The media keys' client
// (playerctl) sees and drives the player, the machine is kept awake while it
// plays, a starting track is announced, and a global key combination toggles
// playback. The peers and the program start once for the suite.
#include <gtest/gtest.h>
#include <tl/expected.hpp>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/global_hotkeys/x11_hotkeys.hpp"
#include "platform/pulse/pulse_daemon.hpp"
#include "support/audio_fixture.hpp"
#include "support/desktop_services.hpp"
#include "support/dirs.hpp"
#include "support/fixture_cache.hpp"
#include "support/program.hpp"
#include "support/session_bus.hpp"
#include "support/temp_dir.hpp"
#include "support/tone_album.hpp"
#include "support/virtual_display.hpp"
#include "support/wait.hpp"

namespace larkspin::test {
namespace {

using namespace std::chrono_literals;

// One more track of the album, with a JPEG cover in its tags.
constexpr const char* kCoveredTrackScript = R"PY(
import subprocess
run = lambda *a: subprocess.run(['ffmpeg', '-v', 'error', '-y'] + list(a), check=True,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
run('-f', 'lavfi', '-i', 'color=c=red:s=64x64', '-frames:v', '1', 'cover.jpg')
run('-f', 'lavfi', '-i', 'sine=frequency=330:duration=20:sample_rate=48000', '-i', 'cover.jpg', '-map', '0:a',
    '-map', '1:v', '-c:a', 'flac', '-c:v', 'copy', '-disposition:v', 'attached_pic', '-metadata', 'title=Covered',
    '-metadata', 'artist=Tester', '-metadata', 'album=Tones', '-metadata', 'track=4', '04.flac')
)PY";

std::filesystem::path covered_track() {
    static const auto made = cached_fixture("covered-tone", kCoveredTrackScript, [](const std::filesystem::path& dir) {
        return run_tool({"/usr/bin/python3", "-c", kCoveredTrackScript}, dir);
    });
    if (!made) ADD_FAILURE() << made.error();
    return made ? *made / "04.flac" : std::filesystem::path{};
}

// Everything the suite shares, in the order it must start.
struct DesktopRig {
    PulseDaemon pulse{{NullSink{"alpha", "Alpha"}}};
    SessionBus bus;
    ScopedEnv system_bus{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()};
    DesktopServices services{bus.address()};
    VirtualDisplay display;
    TempDir dir;
    std::optional<Program> program;
    std::filesystem::path profile_db;
    std::vector<std::int64_t> tracks;

    // The program on the display and the buses, with the album scanned; what
    // failed otherwise: the step, then what the program (or the server that
    // failed) had printed.
    tl::expected<void, std::string> start() {
        if (!display.ready()) return tl::unexpected(display.failure());
        // The display has no graphics processor: the windows' views draw in software.
        program.emplace(clean_session_launch(dir.path(), {"DISPLAY=" + display.name(), "LARKSPIN_RENDERER=software"}));
        if (program->wait_for_address().empty()) return failed("the program printed no address");
        if (!wait_until([&] { return !(profile_db = test::find_file_named(dir.path() / "data", "data.db")).empty(); }, 10s))
            return failed("no data.db appeared within 10 s");
        RunResult answer;
        if (!wait_until([&] {
                answer = call("get_profile_setting", R"({"key":"player.volume"})");
                return answer.status == 0;
            }, 10s))
            return failed("get_profile_setting did not answer within 10 s", answer);
        const auto music = dir.path() / "music";
        std::filesystem::copy(tone_album(), music);
        std::filesystem::copy_file(covered_track(), music / "04.flac");
        sqlite_answer(profile_db, "INSERT INTO library (name, created_at, updated_at) VALUES ('Music', 1, 1); "
                                  "INSERT INTO library_folder (library_id, path) VALUES (1, '" +
                                      music.string() + "');");
        if (answer = call("scan_folder", R"({"folderId":1,"deep":false})"); answer.status != 0)
            return failed("scan_folder failed", answer);
        std::istringstream ids(sqlite_answer(profile_db, "SELECT id FROM track ORDER BY file_path;"));
        for (std::int64_t id = 0; ids >> id;) tracks.push_back(id);
        if (tracks.size() != 4) return failed("the scan stored " + std::to_string(tracks.size()) + " tracks, not 4");
        return {};
    }

    tl::unexpected<std::string> failed(const std::string& step, const RunResult& last = {}) {
        std::string text = step + "\n";
        if (last.status != -1 || !last.out.empty() || !last.err.empty())
            text += "the call answered " + std::to_string(last.status) + ": " + last.out + "\n" + last.err + "\n";
        text += program->report() + "\n--- log ---\n" + program_logs(dir.path());
        return tl::unexpected(std::move(text));
    }

    RunResult call(const std::string& command, const std::string& args = "{}") const {
        return test::call(dir.path(), command, args);
    }
    // What playerctl answers for the program's player; none when it fails.
    static std::optional<std::string> playerctl(const std::string& args) {
        auto out = shell_output("playerctl -p larkspin " + args + " 2>/dev/null");
        if (out) while (!out->empty() && out->back() == '\n') out->pop_back();
        return out;
    }
    std::string state() const { return call("player_get_state").out; }
    bool plays(std::int64_t track, const char* how = "playing") const {
        const auto s = state();
        return s.find(std::string(R"("state":")") + how + "\"") != std::string::npos &&
               s.find(R"("current_track":{"id":)" + std::to_string(track) + ",") != std::string::npos;
    }
    bool play_album_from(std::size_t index) const {
        std::string ids;
        for (auto id : tracks) ids += (ids.empty() ? "" : ",") + std::to_string(id);
        const auto played = call("player_play_tracks", R"({"sourceType":"album","sourceId":1,"trackIds":[)" + ids +
                                                           R"(],"startIndex":)" + std::to_string(index) + "}");
        return played.status == 0 && wait_until([&] { return plays(tracks[index]); }, 10s);
    }
    // Ends playback, and with it any sleep lock the program holds.
    void stop_playback() const {
        (void)call("player_stop");
        (void)wait_until([&] {
            return services.calls_named("Inhibit").size() == services.calls_named("InhibitReleased").size();
        }, 5s);
    }
};

class DesktopIntegrations : public ::testing::Test {
protected:
    // A peer that does not come up throws; its message says which and why.
    static void SetUpTestSuite() {
        try {
            rig = new DesktopRig;
            if (auto up = rig->start(); !up) startup_failure = std::move(up.error());
        } catch (const std::exception& e) {
            startup_failure = e.what();
        }
    }
    static void TearDownTestSuite() {
        if (rig && rig->program && startup_failure.empty()) {
            EXPECT_EQ(rig->program->stop(SIGTERM), 0);
        }
        delete rig;
        rig = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(startup_failure.empty()) << "the rig did not come up: " << startup_failure; }
    void TearDown() override {
        if (startup_failure.empty()) rig->stop_playback();
    }

    static double position() {
        const auto text = DesktopRig::playerctl("position");
        return text ? std::strtod(text->c_str(), nullptr) : -1.0;
    }

    static inline DesktopRig* rig = nullptr;
    static inline std::string startup_failure;
};

TEST_F(DesktopIntegrations, MediaKeysSeeTheTrackAndDriveTheEngine) {
    const auto& r = *rig;
    ASSERT_TRUE(r.play_album_from(0)) << r.state();
    EXPECT_TRUE(wait_until([&] { return DesktopRig::playerctl("metadata xesam:title") == "Tone 1"; }, 5s));
    EXPECT_EQ(DesktopRig::playerctl("metadata xesam:artist"), "Tester");
    EXPECT_EQ(DesktopRig::playerctl("metadata mpris:length"), "60000000");
    EXPECT_EQ(DesktopRig::playerctl("status"), "Playing");

    ASSERT_TRUE(DesktopRig::playerctl("play-pause"));
    EXPECT_TRUE(wait_until([&] { return r.plays(r.tracks[0], "paused"); }, 5s)) << r.state();
    ASSERT_TRUE(DesktopRig::playerctl("play-pause"));
    EXPECT_TRUE(wait_until([&] { return r.plays(r.tracks[0]); }, 5s)) << r.state();

    ASSERT_TRUE(DesktopRig::playerctl("position 30"));
    EXPECT_TRUE(wait_until([] { const double at = position(); return at >= 29.5 && at < 33.0; }, 5s)) << position();
    ASSERT_TRUE(DesktopRig::playerctl("position 5-"));
    EXPECT_TRUE(wait_until([] { const double at = position(); return at >= 24.5 && at < 28.0; }, 5s)) << position();

    ASSERT_TRUE(DesktopRig::playerctl("next"));
    EXPECT_TRUE(wait_until([&] { return r.plays(r.tracks[1]); }, 10s)) << r.state();
    EXPECT_TRUE(wait_until([&] { return DesktopRig::playerctl("metadata xesam:title") == "Tone 2"; }, 5s));
    // Further back than the track has played lands at its start.
    ASSERT_TRUE(DesktopRig::playerctl("position 10"));
    ASSERT_TRUE(wait_until([] { return position() >= 9.5; }, 5s)) << position();
    ASSERT_TRUE(DesktopRig::playerctl("position 13.2-"));
    EXPECT_TRUE(wait_until([] { const double at = position(); return at >= 0.0 && at < 1.5; }, 5s)) << position();
}

// What a tray host does with the program's icon: reads its menu over dbusmenu
// (one line per entry: id, label, enabled, toggle type and state) and, when a
// label is given, clicks the entry that carries it.
constexpr const char* kTrayHostScript = R"PY(
import sys
import dbus
bus = dbus.bus.BusConnection(sys.argv[1])
menu = dbus.Interface(bus.get_object(sys.argv[2], "/MenuBar"), "com.canonical.dbusmenu")
revision, (root, props, children) = menu.GetLayout(0, -1, [])
for child in children:
    cid, cprops, _ = child
    print(int(cid), cprops.get("type", cprops.get("label", "")), int(cprops.get("enabled", True)),
          cprops.get("toggle-type", "-"), int(cprops.get("toggle-state", -1)), sep="|")
    if len(sys.argv) > 3 and cprops.get("label") == sys.argv[3]:
        menu.Event(cid, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0))
)PY";

// What a tray host draws: the item's icon name and, for each picture it offers,
// its size and whether its pixels are the icon file's (decoded by ffmpeg into
// RGBA, then reordered to the protocol's ARGB).
constexpr const char* kTrayIconScript = R"PY(
import subprocess, sys
import dbus
bus = dbus.bus.BusConnection(sys.argv[1])
props = dbus.Interface(bus.get_object(sys.argv[2], "/StatusNotifierItem"), "org.freedesktop.DBus.Properties")
print("name=" + str(props.Get("org.kde.StatusNotifierItem", "IconName")))
rgba = subprocess.run(["ffmpeg", "-v", "error", "-i", sys.argv[3], "-f", "rawvideo", "-pix_fmt", "rgba", "-"],
                      check=True, capture_output=True).stdout
argb = bytearray(len(rgba))
argb[0::4], argb[1::4], argb[2::4], argb[3::4] = rgba[3::4], rgba[0::4], rgba[1::4], rgba[2::4]
for width, height, pixels in props.Get("org.kde.StatusNotifierItem", "IconPixmap"):
    print("%dx%d %s" % (width, height, "same" if bytes(bytearray(pixels)) == bytes(argb) else "different"))
)PY";

std::optional<std::string> tray_icon(const std::string& bus, const std::string& service) {
    const auto file = (test::source_dir() / "ui" / "icons" / "64x64.png").string();
    return shell_output("/usr/bin/python3 -c '" + std::string(kTrayIconScript) + "' " + bus + " " + service + " '" +
                        file + "' 2>&1");
}

std::optional<std::string> tray_host(const std::string& bus, const std::string& service, const std::string& click = {}) {
    return shell_output("/usr/bin/python3 -c '" + std::string(kTrayHostScript) + "' " + bus + " " + service +
                        (click.empty() ? "" : " '" + click + "'") + " 2>&1");
}

// The tray icon registers with the desktop's watcher and shows the program's
// icon; its menu carries the entries with their check marks, and a click on
// "Next" moves the queue on.
TEST_F(DesktopIntegrations, TheTrayIconRegistersAndItsNextEntryMovesTheQueueOn) {
    const auto& r = *rig;
    ASSERT_TRUE(r.services.wait_for("RegisterStatusNotifierItem", 1));
    const auto registered = r.services.calls_named("RegisterStatusNotifierItem").front();
    const auto service = member_or<std::string>(registered, "service", "");
    ASSERT_NE(service.find("org.kde.StatusNotifierItem-"), std::string::npos) << service;

    const auto menu = tray_host(r.bus.address(), service);
    ASSERT_TRUE(menu);
    EXPECT_EQ(*menu,
              "1|Play / Pause|1|-|-1\n2|Previous|1|-|-1\n3|Next|1|-|-1\n4|separator|1|-|-1\n"
              "5|Desktop lyrics|1|checkmark|0\n6|Lock desktop lyrics|0|checkmark|0\n7|separator|1|-|-1\n"
              "8|Open Larkspin|1|-|-1\n9|separator|1|-|-1\n10|Quit|1|-|-1\n");
    // The program's own picture, not a theme name the host would prefer to it.
    EXPECT_EQ(tray_icon(r.bus.address(), service).value_or("(failed)"), "name=\n64x64 same\n");

    ASSERT_TRUE(r.play_album_from(0)) << r.state();
    ASSERT_TRUE(tray_host(r.bus.address(), service, "Next"));
    EXPECT_TRUE(wait_until([&] { return r.plays(r.tracks[1]); }, 10s)) << r.state();
}

// The cover reaches the media keys' client through the program's own loopback
// address; a name it never announced is not served.
TEST_F(DesktopIntegrations, TheCoverIsServedAtTheAnnouncedAddress) {
    const auto& r = *rig;
    ASSERT_TRUE(r.play_album_from(3)) << r.state();
    std::optional<std::string> art;
    ASSERT_TRUE(wait_until([&] {
        art = DesktopRig::playerctl("metadata mpris:artUrl");
        return art && art->starts_with("http://127.0.0.1:");
    }, 5s)) << art.value_or("(none)");
    const auto fetch = [](const std::string& url) {
        return shell_output("curl -s -o /dev/null -w '%{http_code} %{content_type}' '" + url + "'").value_or("");
    };
    EXPECT_EQ(fetch(*art), "200 image/jpeg");
    EXPECT_EQ(fetch(*art + "?size=2"), "200 image/jpeg");
    const auto base = art->substr(0, art->find("/artwork/"));
    EXPECT_EQ(fetch(base + "/artwork/never.jpg").substr(0, 3), "404");
    EXPECT_EQ(fetch(base + "/Artwork/" + art->substr(art->rfind('/') + 1)).substr(0, 3), "404");
}

// The sleep lock follows playback and the keep-awake switch; with track
// notifications on, a starting track is announced with its title and artist.
TEST_F(DesktopIntegrations, KeepAwakeAndTrackNotificationsFollowPlayback) {
    const auto& r = *rig;
    const auto& services = r.services;
    ASSERT_EQ(r.call("set_notifications_track_change", R"({"enabled":true})").status, 0);
    const auto inhibits = services.calls_named("Inhibit").size();
    const auto notices = services.calls_named("Notify").size();
    ASSERT_TRUE(r.play_album_from(2)) << r.state();
    ASSERT_TRUE(services.wait_for("Inhibit", inhibits + 1));
    ASSERT_TRUE(services.wait_for("Notify", notices + 1));
    const auto notice = services.calls_named("Notify").back();
    EXPECT_EQ(member_or<std::string>(notice, "summary", ""), "Tone 3");
    EXPECT_EQ(member_or<std::string>(notice, "body", ""), "Tester");

    const auto releases = services.calls_named("InhibitReleased").size();
    ASSERT_EQ(r.call("player_set_keep_awake", R"({"enabled":false})").status, 0);
    EXPECT_EQ(sqlite_answer(r.profile_db, "SELECT value FROM profile_setting WHERE key = 'playback.keep_awake';"), "0");
    ASSERT_TRUE(services.wait_for("InhibitReleased", releases + 1));
    ASSERT_EQ(r.call("player_set_keep_awake", R"({"enabled":true})").status, 0);
    ASSERT_TRUE(services.wait_for("Inhibit", inhibits + 2));
    ASSERT_EQ(r.call("set_notifications_track_change", R"({"enabled":false})").status, 0);
}

// "Ctrl+Alt+P" bound to play/pause toggles playback when pressed on the display;
// a combination another X client holds is reported taken and not stored.
TEST_F(DesktopIntegrations, AGlobalKeyCombinationTogglesPlayback) {
    const auto& r = *rig;
    const auto bound = r.call("global_shortcuts_set", R"({"action":"togglePlayback","combo":"Ctrl+Alt+P"})");
    ASSERT_EQ(bound.status, 0) << bound.out;
    EXPECT_NE(bound.out.find(R"("combo":"Ctrl+Alt+P","state":{"kind":"active"})"), std::string::npos) << bound.out;
    ASSERT_TRUE(r.play_album_from(0)) << r.state();
    ASSERT_TRUE(r.display.press("ctrl+alt+p"));
    EXPECT_TRUE(wait_until([&] { return r.plays(r.tracks[0], "paused"); }, 5s)) << r.state();
    ASSERT_TRUE(r.display.press("ctrl+alt+p"));
    EXPECT_TRUE(wait_until([&] { return r.plays(r.tracks[0]); }, 5s)) << r.state();

    auto holder = global_hotkeys::X11Hotkeys::open(r.display.name());
    ASSERT_TRUE(holder) << holder.error();
    ASSERT_TRUE((*holder)->register_hotkey(*global_hotkeys::hotkey_parse("Ctrl+Alt+N"), [](bool) {}));
    const auto app_db = test::find_file_named(r.dir.path() / "data", "app.db");
    const auto stored = sqlite_answer(app_db, "SELECT value FROM app_setting WHERE key = 'shortcuts.global';");
    EXPECT_EQ(stored, R"({"togglePlayback":"Ctrl+Alt+P"})");
    const auto taken = r.call("global_shortcuts_set", R"({"action":"next","combo":"Ctrl+Alt+N"})");
    EXPECT_NE(taken.out.find(R"("kind":"taken")"), std::string::npos) << taken.out;
    EXPECT_EQ(sqlite_answer(app_db, "SELECT value FROM app_setting WHERE key = 'shortcuts.global';"), stored);
    ASSERT_EQ(r.call("global_shortcuts_clear").status, 0);
}

// Without a watcher on the session bus the menu stays a record: said once.
TEST(TrayWithoutHost, TheLogSaysOnceThatNoTrayHostExists) {
    SessionBus bus;
    TempDir dir;
    Program program(clean_session_launch(dir.path()));
    ASSERT_FALSE(program.wait_for_address().empty()) << program.report();
    const std::string line = "tray: no tray host on the session bus";
    ASSERT_TRUE(wait_until([&] { return !line_with(program_logs(dir.path()), line).empty(); }, 10s))
        << program_logs(dir.path());
    (void)call(dir.path(), "get_profile_setting", R"({"key":"player.volume"})");
    const auto logs = program_logs(dir.path());
    EXPECT_EQ(logs.find(line), logs.rfind(line)) << logs;
    EXPECT_NE(line_with(logs, line).find(" info "), std::string::npos) << line_with(logs, line);
    EXPECT_EQ(program.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace larkspin::test
