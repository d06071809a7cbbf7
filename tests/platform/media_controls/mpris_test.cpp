// The media controls as a desktop sees them: an MPRIS player on a private session
// bus, read and driven with busctl and watched with dbus-monitor.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstddef>
#include <filesystem>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/json_value.hpp"

#include "support/session_bus.hpp"
#include "platform/media_controls/start.hpp"
#include "support/in_child.hpp"
#include "support/log_capture.hpp"
#include "support/network_namespace.hpp"
#include "support/occurrences.hpp"
#include "support/wait.hpp"
#include "support/shell_quote.hpp"

namespace larkspin::test {
namespace {

using media_controls::ControlEvent;
using media_controls::ControlKind;

constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
constexpr const char* kRoot = "org.mpris.MediaPlayer2";

std::string busctl(const std::string& args) {
    return "busctl --user --json=short -- " + args + " 2>/dev/null";
}

// One property as busctl reads it ({"type":..,"data":..}); none when the call failed.
std::optional<wire::Value> property(const char* interface, const std::string& name) {
    const auto out = shell_output(busctl(std::string("get-property org.mpris.MediaPlayer2.larkspin "
                                                     "/org/mpris/MediaPlayer2 ") +
                                         interface + " " + name));
    if (!out) return std::nullopt;
    return test::parse_json_or_null(*out);
}

// Calls a Player method and waits for its reply; false when the call failed.
bool call(const std::string& method_and_args) {
    return shell_output(busctl(std::string("call org.mpris.MediaPlayer2.larkspin /org/mpris/MediaPlayer2 ") +
                               kPlayer + " " + method_and_args))
        .has_value();
}

class MprisTest : public ::testing::Test {
protected:
    void SetUp() override { LogCapture::instance(); }

    void start_controls(std::chrono::milliseconds refresh = std::chrono::milliseconds(100)) {
        media_controls::WorkerOptions options;
        options.on_control = [this](const ControlEvent& e) {
            std::lock_guard lock(mutex);
            controls.push_back(e);
        };
        options.playing_position = [this]() -> std::optional<std::uint64_t> {
            ++probes;
            return engine_position.load();
        };
        options.refresh_interval = refresh;
        handle = media_controls::start(std::move(options));
        ASSERT_TRUE(handle);
        ASSERT_TRUE(wait_until([] { return property(kRoot, "Identity").has_value(); }));
    }

    std::vector<ControlEvent> take_controls() {
        std::lock_guard lock(mutex);
        return std::exchange(controls, {});
    }

    std::string status() {
        const auto p = property(kPlayer, "PlaybackStatus");
        return p ? test::member_or<std::string>(*p, "data", "") : "";
    }
    std::int64_t position_us() {
        const auto p = property(kPlayer, "Position");
        return p ? test::member_or(*p, "data", std::int64_t{-1}) : -1;
    }
    wire::Value metadata() {
        const auto p = property(kPlayer, "Metadata");
        return p ? test::member_or(*p, "data", wire::Value::object()) : wire::Value::object();
    }

    SessionBus bus;
    std::mutex mutex;
    std::vector<ControlEvent> controls;
    std::atomic<std::uint64_t> engine_position{0};
    std::atomic<int> probes{0};
    std::optional<media_controls::MediaControlsHandle> handle;
};

TEST_F(MprisTest, TheDesktopFindsThePlayerByNameWithItsIdentity) {
    start_controls();
    EXPECT_EQ(test::member_or<std::string>(*property(kRoot, "Identity"), "data", ""), "Larkspin");
    EXPECT_EQ(status(), "Stopped");
    // Before any track the metadata names no track.
    EXPECT_EQ(metadata()["mpris:trackid"]["data"], "/org/mpris/MediaPlayer2/TrackList/NoTrack");
    EXPECT_EQ(test::member_or(*property(kPlayer, "CanControl"), "data", false), true);
}

TEST_F(MprisTest, PostedUpdatesShowAsMetadataStatusAndPosition) {
    start_controls(std::chrono::hours(1));
    handle->send_metadata("Blue", "Nina", "Little Girl Blue", std::filesystem::path("/covers/a b/é.jpg"), 215'000);
    handle->send_playback(3, 42'000);
    ASSERT_TRUE(wait_until([&] { return status() == "Paused"; }));
    const auto m = metadata();
    EXPECT_EQ(m["xesam:title"]["data"], "Blue");
    EXPECT_EQ(m["xesam:artist"]["data"], wire::Value::array({"Nina"}));
    EXPECT_EQ(m["xesam:album"]["data"], "Little Girl Blue");
    EXPECT_EQ(m["mpris:length"]["data"], 215'000'000);
    // The cover is offered at the artwork server's loopback address, by file name.
    const auto art = test::member_or<std::string>(m["mpris:artUrl"], "data", "");
    EXPECT_TRUE(art.starts_with("http://127.0.0.1:")) << art;
    EXPECT_TRUE(art.ends_with("/artwork/\xC3\xA9.jpg")) << art;
    EXPECT_NE(m["mpris:trackid"]["data"], "/org/mpris/MediaPlayer2/TrackList/NoTrack");
    EXPECT_EQ(position_us(), 42'000'000);

    // A track without a duration, artist, album or cover shows only its title; a
    // cover path that is not absolute gives no cover either.
    struct Case {
        std::optional<std::filesystem::path> artwork;
    };
    for (const Case& c : {Case{std::nullopt}, Case{std::filesystem::path("cover.jpg")}}) {
        handle->send_metadata("Plain", std::nullopt, std::nullopt, c.artwork, 0);
        handle->send_playback(0, 99);
        ASSERT_TRUE(wait_until([&] { return status() == "Stopped"; }));
        const auto plain = metadata();
        EXPECT_EQ(plain["xesam:title"]["data"], "Plain");
        for (const char* absent : {"xesam:artist", "xesam:album", "mpris:length", "mpris:artUrl"})
            EXPECT_FALSE(plain.contains(absent)) << absent;
        // Stopped shows no position.
        EXPECT_EQ(position_us(), 0);
        handle->send_playback(2, 0);
        ASSERT_TRUE(wait_until([&] { return status() == "Playing"; }));
    }
}

TEST_F(MprisTest, ChangesAreSignalledToListeners) {
    start_controls(std::chrono::hours(1));
    const auto log = bus.dir() / "monitor.txt";
    const auto pid = shell_output("dbus-monitor --session > " + test::shell_quoted(log.string()) + " 2>&1 & echo $!");
    ASSERT_TRUE(pid);
    auto read_log = [&] {
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The monitor is listening once it has given up its own name.
    ASSERT_TRUE(wait_until([&] { return read_log().find("NameLost") != std::string::npos; }));

    handle->send_metadata("Blue", "Nina", std::nullopt, std::nullopt, 1000);
    handle->send_playback(2, 1500);
    EXPECT_TRUE(wait_until([&] {
        const auto text = read_log();
        return text.find("member=PropertiesChanged") != std::string::npos &&
               text.find("\"Metadata\"") != std::string::npos && text.find("\"PlaybackStatus\"") != std::string::npos &&
               text.find("member=Seeked") != std::string::npos && text.find("int64 1500000") != std::string::npos;
    })) << read_log();
    ::kill(static_cast<pid_t>(std::stol(*pid)), SIGTERM);
}

TEST_F(MprisTest, DesktopCallsReachTheControlHandler) {
    start_controls(std::chrono::hours(1));
    handle->send_metadata("Blue", std::nullopt, std::nullopt, std::nullopt, 60'000);
    handle->send_playback(2, 0);
    ASSERT_TRUE(wait_until([&] { return status() == "Playing"; }));
    const auto track = test::as<std::string>(metadata()["mpris:trackid"]["data"]);

    struct Case {
        std::string call;
        std::vector<ControlEvent> expected;
    };
    const Case cases[] = {
        {"PlayPause", {{ControlKind::Toggle}}},
        {"Play", {{ControlKind::Play}}},
        {"Pause", {{ControlKind::Pause}}},
        {"Stop", {{ControlKind::Stop}}},
        {"Next", {{ControlKind::Next}}},
        {"Previous", {{ControlKind::Previous}}},
        // Offsets are in microseconds; what is finer than a millisecond is dropped.
        {"Seek x 1999500", {{ControlKind::SeekBy, true, 1999}}},
        {"Seek x -3000000", {{ControlKind::SeekBy, false, 3000}}},
        {"Seek x -9223372036854775808", {{ControlKind::SeekBy, false, 9223372036854775ULL}}},
        {"SetPosition ox " + track + " 30000000", {{ControlKind::SetPosition, true, 30'000}}},
        // Stale: another track, a negative position, past the end.
        {"SetPosition ox /org/mpris/MediaPlayer2/larkspin/track/999 30000000", {}},
        {"SetPosition ox " + track + " -1", {}},
        {"SetPosition ox " + track + " 60001000", {}},
        // Offered nowhere, answered without effect.
        {"OpenUri s file:///x.mp3", {}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(call(c.call)) << c.call;
        // The handler runs before the call is answered.
        EXPECT_EQ(take_controls(), c.expected) << c.call;
    }
}

// Reading and counting what dbus-monitor saw of the player's signals.
class MprisSignals : public MprisTest {
protected:
    void SetUp() override {
        MprisTest::SetUp();
        start_controls(std::chrono::hours(1));
        log = bus.dir() / "monitor.txt";
        pid = shell_output("dbus-monitor --session \"type='signal',path='/org/mpris/MediaPlayer2'\" > " +
                           test::shell_quoted(log.string()) +
                           " 2>&1 & echo $!");
        ASSERT_TRUE(pid);
        // The monitor is listening once it has given up its own name.
        ASSERT_TRUE(wait_until([&] { return text().find("NameLost") != std::string::npos; }));
    }
    void TearDown() override {
        if (pid) ::kill(static_cast<pid_t>(std::stol(*pid)), SIGTERM);
    }
    std::string text() {
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::size_t seeks() { return occurrences(text(), "member=Seeked"); }
    // A change of speed alone, whose signal marks that everything posted before
    // it has been signalled (updates go out in the order posted).
    void flush() {
        facts.rate = 0.5 + 0.01 * ++flushes;
        handle->send_facts(facts);
        char shown[32];
        std::snprintf(shown, sizeof shown, "double %g\n", facts.rate);  // as dbus-monitor prints it
        const std::string expected = shown;
        ASSERT_TRUE(wait_until([&] { return occurrences(text(), expected) > 0; })) << text();
    }

    std::filesystem::path log;
    std::optional<std::string> pid;
    media_controls::PlayerFacts facts;
    int flushes = 0;
};

// Seeked goes out for a seek and for a track that starts where the desktop does
// not expect it; a change of state, a track from its start or a report a moment
// after the start sends none.
TEST_F(MprisSignals, SeekedOnlyForJumps) {
    struct Step {
        const char* name;
        std::optional<media_controls::MetadataUpdate> metadata;
        media_controls::PlaybackUpdate playback;
        std::size_t seeks_after;
    };
    const media_controls::MetadataUpdate one{"One", std::nullopt, std::nullopt, std::nullopt, 200'000};
    const media_controls::MetadataUpdate two{"Two", std::nullopt, std::nullopt, std::nullopt, 200'000};
    const Step steps[] = {
        {"a track starts", one, {2, 0}, 0},
        {"the decoder reports it playing", std::nullopt, {2, 40}, 0},
        {"paused", std::nullopt, {3, 61'000}, 0},
        {"resumed", std::nullopt, {2, 61'000}, 0},
        {"a seek", std::nullopt, {2, 30'000, true}, 1},
        {"a seek while paused", std::nullopt, {3, 10'000, true}, 2},
        {"stopped", std::nullopt, {0, 0}, 2},
        {"a seek while stopped shows nothing", std::nullopt, {0, 5'000, true}, 2},
        {"the next track from its start", two, {2, 0}, 2},
        {"a track resumed where it was left", one, {2, 93'000}, 3},
        {"the same track shown again where it plays", one, {2, 93'500}, 3},
        {"the same track started over", one, {2, 0}, 4},
    };
    for (const auto& step : steps) {
        if (step.metadata) handle->send_metadata(step.metadata->title, std::nullopt, std::nullopt, std::nullopt, 200'000);
        if (step.playback.seeked)
            handle->send_seeked(step.playback.state, step.playback.position_ms);
        else
            handle->send_playback(step.playback.state, step.playback.position_ms);
        flush();
        EXPECT_EQ(seeks(), step.seeks_after) << step.name << "\n" << text();
    }
    EXPECT_NE(text().find("int64 93000000"), std::string::npos);
}

// The same metadata again is no new track: no signal, the same track id.
TEST_F(MprisSignals, TheSameMetadataAgainChangesNothing) {
    handle->send_metadata("Blue", "Nina", std::nullopt, std::nullopt, 1000);
    handle->send_playback(0, 0);
    flush();
    const auto track = metadata()["mpris:trackid"]["data"];
    const auto changes = occurrences(text(), "string \"Metadata\"");
    EXPECT_EQ(changes, 1U) << text();
    for (int i = 0; i < 3; ++i) handle->send_metadata("Blue", "Nina", std::nullopt, std::nullopt, 1000);
    flush();
    EXPECT_EQ(occurrences(text(), "string \"Metadata\""), changes) << text();
    EXPECT_EQ(metadata()["mpris:trackid"]["data"], track);
    handle->send_metadata("Green", "Nina", std::nullopt, std::nullopt, 1000);
    flush();
    EXPECT_EQ(occurrences(text(), "string \"Metadata\""), changes + 1) << text();
    EXPECT_NE(metadata()["mpris:trackid"]["data"], track);
}

// What the player can do, its volume and its speed read as posted, and only
// what changed is signalled.
TEST_F(MprisSignals, FactsShowAsPropertiesAndOnlyChangesAreSignalled) {
    struct Read {
        const char* interface;
        const char* name;
        wire::Value value;
    };
    const auto expect_reads = [&](const char* stage, std::initializer_list<Read> reads) {
        for (const auto& r : reads) {
            const auto p = property(r.interface, r.name);
            EXPECT_EQ(p ? (*p)["data"] : wire::Value(), r.value) << stage << ": " << r.name;
        }
    };
    // Before the player has said anything, nothing is offered.
    expect_reads("before", {{kPlayer, "CanGoNext", false}, {kPlayer, "CanPlay", false}, {kRoot, "CanRaise", false},
                            {kPlayer, "Volume", 1.0}, {kPlayer, "Rate", 1.0}});
    facts.can_go_next = true;
    facts.can_play = true;
    facts.can_pause = true;
    facts.can_seek = true;
    facts.can_raise = true;
    facts.volume = 0.5;
    facts.rate = 1.25;
    facts.minimum_rate = 0.5;
    facts.maximum_rate = 2.0;
    handle->send_facts(facts);
    ASSERT_TRUE(wait_until([&] { return occurrences(text(), "member=PropertiesChanged") >= 2; })) << text();
    expect_reads("posted", {{kPlayer, "CanGoNext", true},
                            {kPlayer, "CanGoPrevious", false},
                            {kPlayer, "CanPlay", true},
                            {kPlayer, "CanPause", true},
                            {kPlayer, "CanSeek", true},
                            {kPlayer, "CanControl", true},
                            {kRoot, "CanRaise", true},
                            {kPlayer, "Volume", 0.5},
                            {kPlayer, "Rate", 1.25},
                            {kPlayer, "MinimumRate", 0.5},
                            {kPlayer, "MaximumRate", 2.0}});
    const auto text_before = text();
    EXPECT_EQ(occurrences(text_before, "string \"CanGoNext\""), 1U) << text_before;
    EXPECT_EQ(occurrences(text_before, "string \"CanRaise\""), 1U) << text_before;
    EXPECT_EQ(occurrences(text_before, "string \"CanGoPrevious\""), 0U) << text_before;

    // Only the one change goes out.
    facts.can_go_next = false;
    handle->send_facts(facts);
    ASSERT_TRUE(wait_until([&] { return occurrences(text(), "string \"CanGoNext\"") == 2; })) << text();
    handle->send_facts(facts);
    flush();
    const auto after = text();
    EXPECT_EQ(occurrences(after, "string \"CanGoNext\""), 2U) << after;
    EXPECT_EQ(occurrences(after, "string \"CanPlay\""), 1U) << after;
}

// A volume the desktop writes is handed to the player within 0..1, but the
// property goes on reading the player's own volume and no change is signalled;
// Raise reaches the player only while a window can be raised.
TEST_F(MprisSignals, TheDesktopsVolumeIsHandedOverAndRaiseOnlyWhileOffered) {
    facts.volume = 0.5;
    flush();
    const auto signalled = occurrences(text(), "string \"Volume\"");
    EXPECT_EQ(signalled, 1U) << text();
    const auto set_volume = [](const std::string& value) {
        return shell_output(busctl("set-property org.mpris.MediaPlayer2.larkspin /org/mpris/MediaPlayer2 "
                                   "org.mpris.MediaPlayer2.Player Volume d " + value))
            .has_value();
    };
    struct Case {
        const char* written;
        double taken;
    };
    for (const auto& c : {Case{"0.25", 0.25}, Case{"-1", 0.0}, Case{"3", 1.0}}) {
        ASSERT_TRUE(set_volume(c.written)) << c.written;
        ControlEvent expected{ControlKind::SetVolume};
        expected.volume = c.taken;
        EXPECT_EQ(take_controls(), std::vector<ControlEvent>{expected}) << c.written;
        EXPECT_EQ(test::member_or(*property(kPlayer, "Volume"), "data", -1.0), 0.5) << c.written;
    }
    EXPECT_FALSE(set_volume("nan"));
    EXPECT_TRUE(take_controls().empty());
    flush();
    EXPECT_EQ(occurrences(text(), "string \"Volume\""), signalled) << text();

    const auto raise = [] {
        return shell_output(busctl("call org.mpris.MediaPlayer2.larkspin /org/mpris/MediaPlayer2 "
                                   "org.mpris.MediaPlayer2 Raise"))
            .has_value();
    };
    ASSERT_TRUE(raise());
    EXPECT_TRUE(take_controls().empty()) << "no window to raise yet";
    facts.can_raise = true;
    handle->send_facts(facts);
    ASSERT_TRUE(wait_until([&] { return test::member_or(*property(kRoot, "CanRaise"), "data", false); }));
    ASSERT_TRUE(raise());
    EXPECT_EQ(take_controls(), std::vector<ControlEvent>{ControlEvent{ControlKind::Raise}});
}

// A second player on the same bus takes the name with the process id.
TEST_F(MprisTest, ASecondPlayerOnTheBusTakesANameOfItsOwn) {
    start_controls();
    auto second = media_controls::start(media_controls::WorkerOptions{});
    ASSERT_TRUE(second);
    const std::string name = "org.mpris.MediaPlayer2.larkspin.instance" + std::to_string(::getpid());
    EXPECT_TRUE(wait_until([&] {
        return shell_output(busctl("get-property " + name + " /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2 Identity"))
            .has_value();
    }));
    EXPECT_TRUE(property(kRoot, "Identity"));
}

TEST_F(MprisTest, WhilePlayingThePositionIsRefreshedFromThePlayerAfterAQuietSpell) {
    start_controls(std::chrono::milliseconds(100));
    engine_position = 5'000;
    handle->send_playback(2, 1'000);
    ASSERT_TRUE(wait_until([&] { return position_us() == 5'000'000; }));
    engine_position = 6'000;
    ASSERT_TRUE(wait_until([&] { return position_us() == 6'000'000; }));

    // Every other state leaves the shown position alone and asks nothing.
    for (const std::uint8_t state : {3, 0, 1, 4}) {
        handle->send_playback(state, 7'000);
        const std::string expected = state == 3 ? "Paused" : "Stopped";
        ASSERT_TRUE(wait_until([&] { return status() == expected; }));
        const std::int64_t shown = position_us();
        const int asked = probes.load();
        engine_position = 9'000;
        std::this_thread::sleep_for(std::chrono::milliseconds(350));  // several refresh intervals
        EXPECT_EQ(probes.load(), asked) << int(state);
        EXPECT_EQ(position_us(), shown) << int(state);
    }
}

// A stand-in for a call on the controls' thread that does not come back (the
// player's position read here): the thread waits in it until the test lets it on.
struct StalledProbe {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;

    std::optional<std::uint64_t> wait() {
        std::unique_lock held(lock);
        entered = true;
        changed.notify_all();
        changed.wait(held, [this] { return released; });
        return std::nullopt;
    }
    void release() {
        {
            std::lock_guard held(lock);
            released = true;
        }
        changed.notify_all();
    }
};

// Dropping the last handle does not wait for a thread that is stuck: it comes
// back at once, and the thread still ends by itself once it is let on.
TEST_F(MprisTest, DroppingTheLastHandleDoesNotWaitForAStalledThread) {
    using namespace std::chrono_literals;
    auto stalled = std::make_shared<StalledProbe>();
    media_controls::WorkerOptions options;
    options.playing_position = [stalled] { return stalled->wait(); };
    options.refresh_interval = 50ms;
    handle = media_controls::start(std::move(options));
    ASSERT_TRUE(handle);
    ASSERT_TRUE(wait_until([] { return property(kRoot, "Identity").has_value(); }));
    handle->send_playback(2, 1'000);
    {
        std::unique_lock held(stalled->lock);
        ASSERT_TRUE(stalled->changed.wait_for(held, 10s, [&] { return stalled->entered; }));
    }

    auto gone = std::async(std::launch::async, [&] { handle.reset(); });
    const bool went = gone.wait_for(5s) == std::future_status::ready;
    stalled->release();  // whatever happened, nothing stays blocked
    gone.wait();
    EXPECT_TRUE(went) << "dropping the last handle waited for the stalled thread";
    EXPECT_TRUE(wait_until([] { return !property(kRoot, "Identity").has_value(); }, 10s))
        << "the controls' thread did not end";
    EXPECT_TRUE(wait_until([&] { return stalled.use_count() == 1; }, 10s)) << "the thread kept its options";
}

TEST_F(MprisTest, UpdatesCloserThanTheIntervalSuppressTheRefresh) {
    start_controls(std::chrono::milliseconds(1000));
    engine_position = 123'000;
    const int asked = probes.load();
    // Fifteen messages 20 ms apart: never a quiet interval.
    for (std::uint64_t i = 0; i < 15; ++i) {
        handle->send_playback(2, i * 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(wait_until([&] { return position_us() == 280'000; }));
    EXPECT_EQ(probes.load(), asked);
}

// Without the artwork server (here: a network namespace whose one free local
// port the test holds, so it cannot bind) the controls run and an announced
// cover reaches the desktop as no cover at all.
TEST(MediaControlsWithoutArtworkServer, RunWhereTheServerCannotBind) {
    expect_passed_in_network_namespace("MprisWithoutArtworkPort.*", 1);
}

class MprisWithoutArtworkPort : public MprisTest {
protected:
    void SetUp() override {
        if (!inside_network_namespace()) GTEST_SKIP() << "runs in a network namespace of its own";
        std::ofstream("/proc/sys/net/ipv4/ip_local_port_range") << "40000 40000";
        held = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(held, reinterpret_cast<const sockaddr*>(&any), sizeof any), 0);
        MprisTest::SetUp();
    }
    void TearDown() override {
        if (held >= 0) ::close(held);
    }
    int held = -1;
};

TEST_F(MprisWithoutArtworkPort, AnAnnouncedCoverGivesNoCoverUrl) {
    const auto before = LogCapture::instance().count("artwork server: bind failed");
    start_controls(std::chrono::hours(1));
    EXPECT_EQ(LogCapture::instance().count("artwork server: bind failed"), before + 1);
    handle->send_metadata("Blue", "Nina", std::nullopt, std::filesystem::path("/covers/a.jpg"), 1'000);
    handle->send_playback(3, 0);
    ASSERT_TRUE(wait_until([&] { return status() == "Paused"; }));
    const auto m = metadata();
    EXPECT_EQ(m["xesam:title"]["data"], "Blue");
    EXPECT_FALSE(m.contains("mpris:artUrl")) << m.dump();
}

TEST(MediaControlsWithoutBus, InitFailsWithAWarningAndLaterPostsAreHarmless) {
    LogCapture::instance();
    TempDir dir;
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dbus_escaped((dir.path() / "none").string()));
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
    const auto before = LogCapture::instance().count("media_controls: init failed");
    {
        auto handle = media_controls::start(media_controls::WorkerOptions{});
        ASSERT_TRUE(handle);
        ASSERT_TRUE(wait_until(
            [&] { return LogCapture::instance().count("media_controls: init failed") == before + 1; }));
        handle->send_metadata("Blue", "Nina", std::nullopt, std::filesystem::path("/a.jpg"), 1);
        handle->send_playback(2, 0);
        auto copy = *handle;
        copy.send_playback(3, 10);
    }  // the last copy goes: the ended thread is joined without a hang
    EXPECT_EQ(LogCapture::instance().count("media_controls: init failed"), before + 1);
}

// The artwork server comes up before the controls' thread: when no thread can be
// had, it is the server's spawn that fails first, then the controls'.
TEST(MediaControlsStart, TheArtworkServerIsStartedBeforeTheControlsThread) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#else
    test::in_child([](const std::filesystem::path&) {
        LogCapture::instance();
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (4u << 20);
        const rlimit limit{room, room};
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &limit), 0);
        EXPECT_FALSE(media_controls::start(media_controls::WorkerOptions{}));
        const std::string text = LogCapture::instance().text();
        const auto artwork = text.find("artwork server: thread spawn failed");
        const auto controls = text.find("media_controls: failed to spawn thread");
        ASSERT_NE(artwork, std::string::npos) << text;
        ASSERT_NE(controls, std::string::npos) << text;
        EXPECT_LT(artwork, controls) << text;
    });
#endif
}

}  // namespace
}  // namespace larkspin::test
