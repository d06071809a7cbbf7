// The updater's setting commands and the install's refusals, through their real
// table entries on a real "app.db".
#include <gtest/gtest.h>

#include "app/commands/groups.hpp"
#include "app/preferences/offline.hpp"
#include "app/preferences/prefs_fixture.hpp"
#include "app/updates/update_candidate.hpp"

namespace larkspin::test {
namespace {

class UpdaterCommands : public PreferenceCommands {
protected:
    void SetUp() override {
        PreferenceCommands::SetUp();
        commands::register_updater_commands(h.table);
        h.app->state->manage(pending);
    }
    void TearDown() override { offline::set_offline(false); }

    std::shared_ptr<updater::PendingUpdate> pending = std::make_shared<updater::PendingUpdate>();
};

TEST_F(UpdaterCommands, AutoCheckReadsOnUnlessExactlyZeroOrFalse) {
    EXPECT_EQ(h.call("get_update_auto_check").json, "true");  // no row
    const std::pair<const char*, const char*> cases[] = {
        {"0", "false"}, {"false", "false"}, {"FALSE", "true"}, {"no", "true"}, {"", "true"}, {"1", "true"}};
    for (const auto& [stored, answer] : cases) {
        put_setting("updater.auto_check", stored, "bool");
        EXPECT_EQ(h.call("get_update_auto_check").json, answer) << stored;
    }
    const Answer set = h.call("set_update_auto_check", R"({"enabled":true})");
    EXPECT_TRUE(set.ok);
    EXPECT_EQ(set.json, "null");
    EXPECT_EQ(setting("updater.auto_check")->value, "true");
    break_settings_table();
    EXPECT_EQ(h.call("get_update_auto_check").json, "true");
}

TEST_F(UpdaterCommands, ChannelIsBetaOnlyForExactlyBeta) {
    EXPECT_EQ(h.call("get_update_channel").json, R"("stable")");
    put_setting("updater.channel", "Beta");
    EXPECT_EQ(h.call("get_update_channel").json, R"("stable")");
    ASSERT_TRUE(h.call("set_update_channel", R"({"channel":"beta"})").ok);
    EXPECT_EQ(h.call("get_update_channel").json, R"("beta")");

    const Answer misspelt = h.call("set_update_channel", R"({"channel":"betta"})");
    EXPECT_TRUE(misspelt.ok);
    EXPECT_EQ(misspelt.json, "null");
    const auto row = setting("updater.channel");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value, "stable");

    refuse_setting_writes();
    EXPECT_FALSE(h.call("set_update_channel", R"({"channel":"beta"})").ok);
    EXPECT_EQ(setting("updater.channel")->value, "stable");
}

TEST_F(UpdaterCommands, InstallRefusesOfflineAndWithoutAPendingUpdate) {
    pending->replace({updater::UpdateCandidate{"9.0.0", std::nullopt, "https://127.0.0.1:1/x", "s", {}}});
    ASSERT_TRUE(h.call("set_offline_mode", R"({"enabled":true})").ok);
    EXPECT_EQ(h.call("install_update").json, R"("updater: offline mode is on")");
    EXPECT_EQ(pending->candidates.size(), 1U);
    // An automatic check while offline answers null and leaves the list.
    const Answer automatic = h.call("check_for_update", R"({"automatic":true})");
    EXPECT_TRUE(automatic.ok);
    EXPECT_EQ(automatic.json, "null");
    EXPECT_EQ(pending->candidates.size(), 1U);
    ASSERT_TRUE(h.call("set_offline_mode", R"({"enabled":false})").ok);

    pending->replace({});
    const Answer none = h.call("install_update");
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.json, R"("updater: no pending update")");
}

}  // namespace
}  // namespace larkspin::test
