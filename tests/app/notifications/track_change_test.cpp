// The track-start notification against a stand-in notification service on a
// private session bus: shown only while the setting reads "true" or "1", with
// the artist as its body when there is one, each start a notification of its
// own, and the body escaped for a service that reads markup; the two commands that
// switch it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/harness.hpp"
#include "app/notifications/track_change.hpp"
#include "app/preferences/app_settings.hpp"
#include "app/state/app_state.hpp"
#include "support/desktop_services.hpp"
#include "support/first_start.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {
namespace {

class TrackChangeNotification : public ::testing::Test {
protected:
    void SetUp() override {
        LogCapture::instance();
        auto seeded = test::seed_data_root(tmp.path(), test::FirstStart::AppDatabase);
        ASSERT_TRUE(seeded) << seeded.error();
        state = std::move(*AppState::build(AppPaths::create(tmp.path())));
        h.app->state->manage(state);
    }
    void store(const std::string& value) {
        ASSERT_TRUE(preferences::upsert_app_setting(state->app_pool(), notifications::kTrackChangeKey, value,
                                                    preferences::SettingType::Bool));
    }

    TempDir tmp;
    SessionBus bus;
    DesktopServices services{bus.address()};
    CommandHarness h;
    std::shared_ptr<AppState> state;
};

TEST_F(TrackChangeNotification, OnlyTrueOrOneSwitchesItOn) {
    EXPECT_TRUE(Succeeds(h.call("get_notifications_track_change"), "false"));  // no row
    struct Case {
        const char* stored;
        bool on;
    };
    for (const Case c : {Case{"TRUE", false}, Case{"yes", false}, Case{"0", false}, Case{"1", true},
                         Case{"true", true}}) {
        store(c.stored);
        EXPECT_EQ(notifications::track_change_enabled(state->app_pool()), c.on) << c.stored;
        EXPECT_TRUE(Succeeds(h.call("get_notifications_track_change"), c.on ? "true" : "false")) << c.stored;
    }
}

TEST_F(TrackChangeNotification, EachStartShowsOneWhileOn) {
    notifications::notify_track_change(*state, "Off Track", std::string("Nobody"));
    EXPECT_TRUE(Succeeds(h.call("set_notifications_track_change", R"({"enabled":true})"), "null"));
    EXPECT_EQ(*preferences::read_app_setting(state->app_pool(), notifications::kTrackChangeKey), "true");
    // Three quick starts: three notifications, through the task the announcement spawns.
    notifications::show_track_change(*h.app, "Blue", std::string("Joni"));
    notifications::show_track_change(*h.app, "River", std::string(""));
    notifications::show_track_change(*h.app, "Case", std::nullopt);
    ASSERT_TRUE(services.wait_for("Notify", 3));
    auto shown = services.calls_named("Notify");
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& n : shown) {
        EXPECT_EQ(member_or<std::string>(n, "app", ""), "Larkspin");
        texts.emplace_back(member_or<std::string>(n, "summary", ""), member_or<std::string>(n, "body", "?"));
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::pair<std::string, std::string>>{{"Blue", "Joni"}, {"Case", ""}, {"River", ""}}));
    // Each start is a notification of its own: none takes another's place.
    std::vector<std::int64_t> ids;
    for (const auto& n : shown) {
        EXPECT_EQ(member_or<std::int64_t>(n, "replaces", -1), 0);
        ids.push_back(member_or<std::int64_t>(n, "id", -1));
    }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());

    EXPECT_TRUE(Succeeds(h.call("set_notifications_track_change", R"({"enabled":false})"), "null"));
    notifications::notify_track_change(*state, "Late", std::nullopt);
    EXPECT_EQ(services.calls_named("Notify").size(), 3u);
}

TEST_F(TrackChangeNotification, ASkipLeavesTheNotificationBeforeInPlace) {
    store("true");
    notifications::notify_track_change(*state, "Blue", std::string("Joni"), bus.address());
    notifications::notify_track_change(*state, "River", std::string("Joni"), bus.address());
    const auto shown = services.calls_named("Notify");
    ASSERT_EQ(shown.size(), 2u);
    for (const auto& n : shown) EXPECT_EQ(member_or<std::int64_t>(n, "replaces", -1), 0);
    EXPECT_NE(member_or<std::int64_t>(shown[0], "id", -1), member_or<std::int64_t>(shown[1], "id", -1));
}

// The artist's text is shown as written: escaped for a service that reads
// markup in bodies, as it is for one that reads plain text; the summary is
// plain text for every service.
TEST_F(TrackChangeNotification, TheBodyIsEscapedOnlyWhereTheServiceReadsMarkup) {
    store("true");
    struct Case {
        std::vector<std::string> options;
        const char* body;
    };
    const std::string artist = R"(Tom & <a href="x">Jerry</a>)";
    for (const auto& c : {Case{{}, "Tom &amp; &lt;a href=&quot;x&quot;&gt;Jerry&lt;/a&gt;"},
                          Case{{"plain-notify"}, R"(Tom & <a href="x">Jerry</a>)"}}) {
        SessionBus own;
        DesktopServices server(own.address(), c.options);
        notifications::notify_track_change(*state, "<Tone> & 1", artist, own.address());
        const auto shown = server.calls_named("Notify");
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(member_or<std::string>(shown[0], "body", ""), c.body);
        EXPECT_EQ(member_or<std::string>(shown[0], "summary", ""), "<Tone> & 1");
    }
}

TEST_F(TrackChangeNotification, ARefusalIsLoggedAndNotRetried) {
    store("true");
    const auto before = LogCapture::instance().count("warning larkspin::notifications: notifications: toast failed");
    SessionBus other;
    DesktopServices refusing(other.address(), {"refuse-notify"});
    notifications::notify_track_change(*state, "Blue", std::nullopt, other.address());
    EXPECT_EQ(LogCapture::instance().count("warning larkspin::notifications: notifications: toast failed") - before, 1u);
    EXPECT_NE(LogCapture::instance().text().find("no notifications today"), std::string::npos);
}

}  // namespace
}  // namespace larkspin::test
