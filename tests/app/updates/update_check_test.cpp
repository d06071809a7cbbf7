#include "app/updates/update_check.hpp"

#include <gtest/gtest.h>

#include "app/preferences/app_settings.hpp"
#include "app/preferences/offline.hpp"
#include "app/state/app_state.hpp"
#include "support/first_start.hpp"
#include "support/log_capture.hpp"
#include "update_peer.hpp"

namespace larkspin::updater {
namespace {

using namespace std::chrono_literals;

std::string manifest(const std::string& version, const std::string& notes) {
    return R"({"version":")" + version + R"(","notes":")" + notes +
           R"(","url":"https://127.0.0.1/release","signature":"c2ln"})";
}

constexpr const char* kStableHosted = "hosted/Mossgrove/Larkspin/releases/latest/download/latest.json";
constexpr const char* kBetaHosted = "hosted/Mossgrove/Larkspin/releases/download/beta-channel/latest-beta.json";
constexpr const char* kStableOwn = "own/stable/latest.json";
constexpr const char* kBetaOwn = "own/beta/latest.json";

class UpdateCheck : public test::UpdatePeerSuite {
protected:
    void SetUp() override {
        UpdatePeerSuite::SetUp();
        test::LogCapture::instance();  // records from here on are kept
        for (const char* name : {kStableHosted, kBetaHosted, kStableOwn, kBetaOwn}) unserve(name);
        auto seeded = test::seed_data_root(tmp.path() / "data", test::FirstStart::AppDatabase);
        ASSERT_TRUE(seeded) << seeded.error();
        auto built = AppState::build(AppPaths::create(tmp.path() / "data"));
        ASSERT_TRUE(built) << built.error().to_string();
        state = std::move(*built);
        options.running_version = "2.4.0";
        options.hosts = {base() + "/file/hosted", base() + "/file/own"};
        options.config.pubkey = "key";
    }
    void TearDown() override {
        offline::set_offline(false);
        UpdatePeerSuite::TearDown();
    }
    void set(std::string_view key, std::string_view value) {
        ASSERT_TRUE(preferences::upsert_app_setting(state->app_pool(), key, value, preferences::SettingType::String));
    }
    tl::expected<std::optional<UpdateInfo>, AppError> check(bool automatic) {
        return check_for_update(automatic, state->app_pool(), pending, options);
    }
    std::vector<std::string> pending_versions() {
        std::vector<std::string> out;
        for (const auto& c : pending.candidates) out.push_back(c.version + "/" + c.notes.value_or("-"));
        return out;
    }
    void leave_in_pending() { pending.candidates = {UpdateCandidate{"9.9.9", "earlier", "u", "s", {}}}; }

    test::TempDir tmp;
    std::shared_ptr<AppState> state;
    PendingUpdate pending;
    CheckOptions options;
};

TEST(UpdateEndpoints, ChannelTablesOverTheConfiguredHosts) {
    const UpdateHosts hosts = hosts_from(context::default_updater_settings());
    EXPECT_EQ(channel_endpoints(UpdateChannel::Stable, hosts),
              (std::vector<std::string>{"https://github.com/Mossgrove/Larkspin/releases/latest/download/latest.json",
                                        "https://downloads.larkspin.app/stable/latest.json"}));
    EXPECT_EQ(channel_endpoints(UpdateChannel::Beta, hosts),
              (std::vector<std::string>{
                  "https://github.com/Mossgrove/Larkspin/releases/download/beta-channel/latest-beta.json",
                  "https://downloads.larkspin.app/beta/latest.json",
                  "https://github.com/Mossgrove/Larkspin/releases/latest/download/latest.json",
                  "https://downloads.larkspin.app/stable/latest.json"}));
    // The compiled-in endpoints are the stable channel's own.
    EXPECT_EQ(channel_endpoints(UpdateChannel::Stable, hosts), context::default_updater_settings().endpoints);
}

TEST_F(UpdateCheck, SwitchOffOrOfflineSkipsTheCheck) {
    leave_in_pending();
    serve(kStableOwn, manifest("2.5.0", "new"));
    set("updater.auto_check", "false");
    auto skipped = check(true);
    ASSERT_TRUE(skipped);
    EXPECT_FALSE(*skipped);
    EXPECT_EQ(pending_versions(), std::vector<std::string>{"9.9.9/earlier"});

    set("updater.auto_check", "FALSE");  // only the exact words switch it off
    offline::set_offline(true);
    auto offline_auto = check(true);
    ASSERT_TRUE(offline_auto);
    EXPECT_FALSE(*offline_auto);
    auto offline_manual = check(false);
    ASSERT_FALSE(offline_manual);
    EXPECT_EQ(offline_manual.error().to_string(), "updater: offline mode is on");
    EXPECT_EQ(pending_versions(), std::vector<std::string>{"9.9.9/earlier"});
}

TEST_F(UpdateCheck, StableChannelSkipsAFailingEndpointAndKeepsTies) {
    serve(kStableOwn, manifest("2.5.0", "own"));
    auto one = check(false);
    ASSERT_TRUE(one) << one.error().to_string();
    ASSERT_TRUE(*one);
    EXPECT_EQ((*one)->version, "2.5.0");
    EXPECT_EQ(pending_versions(), std::vector<std::string>{"2.5.0/own"});
    EXPECT_GE(test::LogCapture::instance().count("update check failed for one manifest"), 1U);

    serve(kStableHosted, manifest("2.5.0", "hosted"));
    auto both = check(false);
    ASSERT_TRUE(both && *both);
    EXPECT_EQ((*both)->notes, "hosted");
    EXPECT_EQ(pending_versions(), (std::vector<std::string>{"2.5.0/hosted", "2.5.0/own"}));

    set("updater.channel", "Beta");  // not exactly "beta": stable
    serve(kBetaOwn, manifest("3.0.0", "beta"));
    auto stable = check(false);
    ASSERT_TRUE(stable && *stable);
    EXPECT_EQ((*stable)->version, "2.5.0");
}

TEST_F(UpdateCheck, BetaChannelLetsANewerStableReleaseWin) {
    set("updater.channel", "beta");
    serve(kBetaHosted, manifest("2.5.0-beta.2", "b1"));
    serve(kBetaOwn, manifest("2.5.0-beta.2", "b2"));
    serve(kStableHosted, manifest("2.5.0", "s1"));
    serve(kStableOwn, manifest("2.5.0", "s2"));
    auto found = check(false);
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->version, "2.5.0");
    EXPECT_EQ(pending_versions(), (std::vector<std::string>{"2.5.0/s1", "2.5.0/s2"}));
}

TEST_F(UpdateCheck, NothingNewerEmptiesThePendingList) {
    leave_in_pending();
    serve(kStableHosted, manifest("2.4.0", "same"));
    serve(kStableOwn, manifest("2.3.9", "older"));
    auto none = check(false);
    ASSERT_TRUE(none) << none.error().to_string();
    EXPECT_FALSE(*none);
    EXPECT_TRUE(pending.candidates.empty());
}

TEST_F(UpdateCheck, EveryEndpointFailingAnswersTheFirstFailure) {
    leave_in_pending();
    serve(kStableOwn, "{not json");
    // The first endpoint declares a body and never sends it: the time limit.
    options.hosts.code_hosting = base() + "/declared/10?to=";
    options.answer_limit = 1s;
    auto failed = check(false);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string(), "updater: no answer within 1 s");
    EXPECT_EQ(pending_versions(), std::vector<std::string>{"9.9.9/earlier"});
    const std::string logs = test::LogCapture::instance().text();
    EXPECT_NE(logs.find("/declared/10"), std::string::npos);
    EXPECT_NE(logs.find("/file/own/stable/latest.json"), std::string::npos);
}

}  // namespace
}  // namespace larkspin::updater
