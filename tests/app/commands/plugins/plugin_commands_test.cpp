// The plug-in commands through their table entries: argument names and JSON
// forms as the interface sends them, and answers as it reads them.
#include <gtest/gtest.h>

#include "../harness.hpp"
#include "app/commands/plugin/plugin_commands.hpp"
#include "app/plugins/plugin_services.hpp"
#include "app/state/app_state.hpp"
#include "app/state/ensure_active_profile.hpp"
#include "core/plugins/plugin_attention.hpp"
#include "platform/credential_store/credential_store.hpp"
#include "platform/credential_store/value_seal.hpp"
#include "support/first_start.hpp"
#include "support/log_capture.hpp"
#include "support/plugin_packages.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

using test::Fails;
using test::Succeeds;

// Runs the plug-in commands against a seeded data root in a temporary directory, with one plug-in,
// "src", written into it by the fixture. A test calls a command through the harness table and
// compares either the whole JSON answer or a fragment of it. What one call stores, a later call
// reads back, so the order of calls within a test matters. The two refusal tests feed
// handle_auth_required directly and look at the result through the history command or the captured
// log.
class PluginCommands : public ::testing::Test {
protected:
    void SetUp() override {
        commands::register_plugin_commands(h.table);
        auto seeded = test::seed_data_root(tmp.path() / "data", test::FirstStart::ActiveProfile);
        ASSERT_TRUE(seeded) << seeded.error();
        state = std::move(*AppState::build(AppPaths::create(tmp.path() / "data")));
        ASSERT_TRUE(state::ensure_active_profile(*state));
        // The fixture and the commands share this one AppState, so the plug-in written below lands
        // in the folder of the state the commands work on.
        h.app->state->manage(state);
        h.app->state->manage(std::make_shared<plugins::PluginServices>());
        h.app->state->manage(
            std::make_shared<credential_store::ValueSeal>(credential_store::CredentialStore::open(tmp.path() / "data")));
        // The single option has no default, which is why the answers below show "default":null and
        // "hasOptions":true.
        test::write_plugin(state->paths().plugin_paths().plugins, "src",
                           test::plugin_manifest("src", "Source", "1.0.0", "larkspin:source/v1",
                                                 "[[options]]\nkey = \"k\"\ntype = \"text\"\nlabel = \"K\"\n"));
    }
    // Declared first and so destroyed last: the state and the harness let go of the directory's
    // contents before it is removed.
    test::TempDir tmp;
    test::CommandHarness h;
    std::shared_ptr<AppState> state;
};

TEST_F(PluginCommands, ArgumentsAndAnswersInTheirJsonForms) {
    EXPECT_TRUE(Succeeds(h.call("set_plugin_favorites", R"({"pluginId":"src","favorites":[{"id":"1","title":"T","artist":"A"}]})"),
                         "null"));
    EXPECT_TRUE(Succeeds(h.call("get_plugin_favorites", R"({"pluginId":"src"})"),
                         R"([{"id":"1","title":"T","artist":"A","album":null,"artworkUrl":null}])"));
    // Album and artwork may be left out and come back as null, but the title is required.
    const auto no_title = h.call("set_plugin_favorites", R"({"pluginId":"src","favorites":[{"id":"1","artist":"A"}]})");
    EXPECT_FALSE(no_title.ok);
    EXPECT_NE(no_title.json.find("missing field `title`"), std::string::npos) << no_title.json;

    // A value is stored first so that "isSet":false below proves the clearing; an option that was
    // never set would look the same.
    EXPECT_TRUE(Succeeds(h.call("set_plugin_option", R"({"pluginId":"src","key":"k","value":"v"})"), "null"));
    EXPECT_TRUE(Succeeds(h.call("set_plugin_option", R"({"pluginId":"src","key":"k"})"), "null"));  // absent: cleared
    EXPECT_TRUE(Succeeds(h.call("get_plugin_options", R"({"pluginId":"src"})"),
                         R"([{"key":"k","type":"text","label":"K","default":null,"choices":[],"description":null,)"
                         R"("value":null,"sensitive":false,"isSet":false}])"));
    EXPECT_TRUE(Succeeds(h.call("set_plugin_enabled", R"({"pluginId":"src","enabled":false})"), "null"));
    const auto listed = h.call("list_installed_plugins");
    ASSERT_TRUE(listed.ok) << listed.json;
    EXPECT_NE(listed.json.find(R"("id":"src","name":"Source")"), std::string::npos) << listed.json;
    EXPECT_NE(listed.json.find(R"("enabled":false,"bundled":false,"hasOptions":true)"), std::string::npos);
    EXPECT_TRUE(Succeeds(h.call("get_plugin_info", R"({"pluginId":"Foo"})"), "null"));
    // The raw string needs the x delimiter because the message itself contains a parenthesis
    // followed by a quote. The same id only gets null from get_plugin_info.
    EXPECT_TRUE(Fails(h.call("set_plugin_enabled", R"({"pluginId":"Foo","enabled":true})"),
                      R"x("plugin id contains illegal character 'F' (allowed: [a-z0-9-])")x"));
}

TEST_F(PluginCommands, AttentionHistoryListsFirstRefusalsInOrder) {
    EXPECT_TRUE(Succeeds(h.call("plugin_attention_history"), "[]"));
    const plugins::PluginCallError refused{plugins::PluginCallError::Kind::Plugin, "auth-required: sign in"};
    EXPECT_TRUE(plugins::plugin_attention::handle_auth_required("beta", refused));
    EXPECT_TRUE(plugins::plugin_attention::handle_auth_required("alpha", refused));
    // A repeated refusal is still reported as handled, yet "beta" keeps its one entry, in first
    // place.
    EXPECT_TRUE(plugins::plugin_attention::handle_auth_required("beta", refused));
    EXPECT_TRUE(Succeeds(h.call("plugin_attention_history"), R"(["beta","alpha"])"));
    // Reading the history does not empty it.
    EXPECT_TRUE(Succeeds(h.call("plugin_attention_history"), R"(["beta","alpha"])"));
}

TEST_F(PluginCommands, AFirstRefusalIsLoggedWithThePluginsWholeTextOnce) {
    auto& logs = test::LogCapture::instance();
    const auto refusal = plugins::PluginCallError::plugin("auth-required: token expired");
    const std::string warned = R"(err="plugin: auth-required: token expired")";
    // The capture is one shared instance, so the test compares counts before and after rather than
    // expecting exactly one line.
    const auto before = logs.count(warned);
    EXPECT_TRUE(plugins::plugin_attention::handle_auth_required("gamma", refusal));
    EXPECT_EQ(logs.count(warned), before + 1) << logs.text();
    // The kind's prefix must be written once, not put in front of a text that already has it.
    EXPECT_EQ(logs.count("plugin: plugin: "), 0U) << logs.text();
}

}  // namespace
}  // namespace larkspin
