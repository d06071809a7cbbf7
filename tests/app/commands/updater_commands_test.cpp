// The updater's setting commands and the install's refusals, through their real
// table entries on a real "app.db".
#include <gtest/gtest.h>

#include "app/commands/update/update_commands.hpp"
#include "app/preferences/offline.hpp"
#include "app/preferences/prefs_fixture.hpp"
#include "app/updates/update_candidate.hpp"
#include "app/updates/update_peer.hpp"

namespace larkspin::test {
namespace {

// Exercises the updater's settings, its offline and empty-list refusals, and an install that
// downloads and is then refused. Both suites register the updater commands and manage a
// PendingUpdate that they also hold themselves, so a test can replace the candidates behind the
// commands' back and look at the list afterwards. The settings tests write rows directly as well
// as through the setters, which separates how a stored value is read from how a new one is
// written. The install suite takes its download from a local peer instead.
class UpdaterCommands : public PreferenceCommands {
protected:
    void SetUp() override {
        PreferenceCommands::SetUp();
        commands::register_updater_commands(h.table);
        h.app->state->manage(pending);
    }
    // The offline flag is set through a free function and belongs to no fixture object, so a new
    // fixture would not clear it. Resetting it here also covers a test that stops at a failed
    // ASSERT while offline.
    void TearDown() override { offline::set_offline(false); }

    std::shared_ptr<updater::PendingUpdate> pending = std::make_shared<updater::PendingUpdate>();
};

TEST_F(UpdaterCommands, AutoCheckReadsOnUnlessExactlyZeroOrFalse) {
    EXPECT_EQ(h.call("get_update_auto_check").json, "true");  // no row
    // The match is exact and case-sensitive: "false" turns the check off, while "FALSE" and "no"
    // leave it on.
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
    // A read that fails falls back to the same answer as a missing row. This comes last because
    // the settings table is unusable from here on.
    break_settings_table();
    EXPECT_EQ(h.call("get_update_auto_check").json, "true");
}

TEST_F(UpdaterCommands, ChannelIsBetaOnlyForExactlyBeta) {
    EXPECT_EQ(h.call("get_update_channel").json, R"("stable")");
    // Written directly, past the setter, to show that the reader itself is case-sensitive.
    put_setting("updater.channel", "Beta");
    EXPECT_EQ(h.call("get_update_channel").json, R"("stable")");
    ASSERT_TRUE(h.call("set_update_channel", R"({"channel":"beta"})").ok);
    EXPECT_EQ(h.call("get_update_channel").json, R"("beta")");

    // The setter accepts an unknown channel but stores "stable", replacing the "beta" set just
    // before. A typing error therefore moves the user to stable and is not reported.
    const Answer misspelt = h.call("set_update_channel", R"({"channel":"betta"})");
    EXPECT_TRUE(misspelt.ok);
    EXPECT_EQ(misspelt.json, "null");
    const auto row = setting("updater.channel");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->value, "stable");

    // A write that the database refuses must reach the caller as a failure, with the earlier value
    // still in place.
    refuse_setting_writes();
    EXPECT_FALSE(h.call("set_update_channel", R"({"channel":"beta"})").ok);
    EXPECT_EQ(setting("updater.channel")->value, "stable");
}

TEST_F(UpdaterCommands, InstallRefusesOfflineAndWithoutAPendingUpdate) {
    // A candidate has to be pending here, or the refusal could come from the empty list and not
    // from offline mode.
    pending->replace({updater::UpdateCandidate{"9.0.0", std::nullopt, "https://127.0.0.1:1/x", "s", {}}});
    ASSERT_TRUE(h.call("set_offline_mode", R"({"enabled":true})").ok);
    EXPECT_EQ(h.call("install_update").json, R"("updater: offline mode is on")");
    EXPECT_EQ(pending->candidates.size(), 1U);
    // An automatic check while offline answers null and leaves the list.
    const Answer automatic = h.call("check_for_update", R"({"automatic":true})");
    EXPECT_TRUE(automatic.ok);
    EXPECT_EQ(automatic.json, "null");
    EXPECT_EQ(pending->candidates.size(), 1U);
    // Back online before the next case, otherwise the offline refusal would hide the one for an
    // empty list.
    ASSERT_TRUE(h.call("set_offline_mode", R"({"enabled":false})").ok);

    pending->replace({});
    const Answer none = h.call("install_update");
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.json, R"("updater: no pending update")");
}

// The install command itself replaces the running program, so only its refusal
// after a download is driven here: the progress reaches the interface, the
// refusal is answered, and the staging file beside the program goes away.
class UpdaterInstallCommand : public UpdatePeerSuite {
protected:
    void SetUp() override {
        UpdatePeerSuite::SetUp();
        commands::register_updater_commands(h.table);
        h.app->state->manage(pending);
    }
    CommandHarness h;
    std::shared_ptr<updater::PendingUpdate> pending = std::make_shared<updater::PendingUpdate>();
};

TEST_F(UpdaterInstallCommand, SendsProgressAndAnswersTheSignatureRefusal) {
    serve("release", std::string(100'000, 'r'));
    // The link resolves to the running test binary, whose folder is where the staging file would
    // appear. For a binary called "tests", the lambda looks for names starting with
    // ".tests.update-".
    const auto program = std::filesystem::read_symlink("/proc/self/exe");
    const auto staged_beside = [&] {
        const std::string prefix = "." + program.filename().string() + ".update-";
        for (const auto& e : std::filesystem::directory_iterator(program.parent_path())) {
            if (e.path().filename().string().starts_with(prefix)) return true;
        }
        return false;
    };
    // The space and the "!" are outside the base64 alphabet, so the download can complete and the
    // refusal comes from the signature text.
    pending->replace({updater::UpdateCandidate{"9.0.0", std::nullopt, base() + "/file/release", "not base64!", {}}});
    const Answer refused = h.call("install_update");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.json, R"("updater: the signature is not base64 text")");
    std::vector<std::string> payloads;
    for (const auto& e : h.take_events()) {
        if (e.name == "updater:progress") payloads.push_back(e.payload_json);
    }
    ASSERT_FALSE(payloads.empty());
    // Only the last payload is fixed: all 100000 bytes of 100000. How many reports come before it
    // is left open.
    EXPECT_EQ(payloads.back(), R"({"downloaded":100000,"total":100000})");
    EXPECT_FALSE(staged_beside());
}

}  // namespace
}  // namespace larkspin::test
