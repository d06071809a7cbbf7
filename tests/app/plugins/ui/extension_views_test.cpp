// The command side of interface extensions and source plug-ins, with the call
// into the component stood in by the test: the guard, the sidebar listing, the
// view check and the lock that keeps two calls into one plug-in apart.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "app/plugins/enabled.hpp"
#include "app/plugins/folders.hpp"
#include "app/plugins/source/source_calls.hpp"
#include "app/plugins/ui/extension_views.hpp"
#include "core/plugins/plugin_attention.hpp"
#include "support/active_profile.hpp"
#include "support/log_capture.hpp"
#include "support/plugin_packages.hpp"
#include "support/wait.hpp"

namespace larkspin::plugins::ui {
namespace {

using namespace std::chrono_literals;

// Counts the notes in the attention history, so a test can compare the number before and after a
// call instead of reading the notes themselves.
std::size_t attention_history_size() { return plugin_attention::history().size(); }

// Gives each test an active profile with a real plug-in folder and app database. Plug-ins are
// installed on disk, while the call into the component is a lambda passed by the test.
class ExtensionViewsTest : public test::ActiveProfileTest {
protected:
    // Writes the manifest to the plug-in folder, then stores the enabled flag in the app database.
    // The two are separate, so a plug-in can be present on disk and still be refused. The default
    // world is the interface extension; pass another to install a different kind.
    void install(const std::string& id, bool enabled, const std::string& world = std::string(kExtensionWorld)) {
        test::write_plugin(state->paths().plugin_paths().plugins, id, test::plugin_manifest(id, "Ext", "1.0.0", world));
        ASSERT_TRUE(manage::store_plugin_enabled(state->app_pool(), id, enabled));
    }

    PluginFolders folders() const { return folders_of(state->paths().plugin_paths()); }

    // Holds the per-plug-in locks. A test and the calls it makes must share this one object, or a
    // lock held by the test would block nothing.
    PluginServices services;
};

TEST_F(ExtensionViewsTest, TheGuardChecksTheIdFirstAndRefusesADisabledPlugin) {
    // Answers with success, so a guard that let the call through would be caught by the
    // ASSERT_FALSE after it.
    const source::SourceCall<std::string> never_called = [] { return tl::expected<std::string, std::string>(""); };
    {
        // A malformed id never waits, even for a lock that is held.
        auto holder = services.locks.lock_plugin("Bad");
        // The lock for "Bad" is still held by this thread here. If the guard took the lock before
        // it checked the id, this line would hang instead of returning the message about 'B'.
        auto refused = source::call_source<std::string>(services, state->app_pool(), "Bad", never_called);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().to_string(), "plugin id contains illegal character 'B' (allowed: [a-z0-9-])");
    }
    install("off", false);
    auto disabled = source::call_source<std::string>(services, state->app_pool(), "off", never_called);
    ASSERT_FALSE(disabled);
    EXPECT_EQ(disabled.error().to_string(), "plugin disabled: off");
    // The refused call must have given its lock back. Another thread takes it, so a lock left
    // behind shows as a timeout after ten seconds and not as a block on the test's own thread.
    auto free_again = std::async(std::launch::async, [&] { auto held = services.locks.lock_plugin("off"); });
    EXPECT_EQ(free_again.wait_for(10s), std::future_status::ready);
}

// Four plug-ins are installed and one entry is left: "broken" fails in its call, "quiet" is
// disabled and "source" has another world.
TEST_F(ExtensionViewsTest, SidebarSkipsAFailingExtensionWithOneWarning) {
    auto& capture = test::LogCapture::instance();
    install("alpha", true);
    install("broken", true);
    install("quiet", false);
    install("source", true, "larkspin:source/v1");
    auto listed = list_ui_plugins(state->app_pool(), folders(), [](std::string_view id) -> tl::expected<MountPoint, std::string> {
        if (id == "broken") return tl::unexpected(std::string("trap: unreachable"));
        return MountPoint{"Label " + std::string(id), std::nullopt, "/"};
    });
    ASSERT_TRUE(listed) << listed.error().to_string();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0], (UiPlugin{"alpha", MountPoint{"Label alpha", std::nullopt, "/"}}));
    // The failure of one extension leaves the listing itself successful; the log line naming the
    // plug-in is where it shows.
    EXPECT_EQ(capture.count("ui plugin manifest() failed; skipping sidebar entry plugin_id=broken"), 1u) << capture.text();
}

TEST_F(ExtensionViewsTest, ViewTextsPassUnchangedOrAreRefused) {
    install("viewer", true);
    const auto answer = [](std::string text) {
        return [text](std::vector<host::HostArtist> snapshot) -> tl::expected<std::string, std::string> {
            EXPECT_TRUE(snapshot.empty());  // no permission: no artists
            return text;
        };
    };
    // The spaces and the spelling 1.0e2 must survive. Parsing the value and writing it out again
    // would lose both, so the check may only read the text.
    EXPECT_EQ(call_view(*state, services, "viewer", answer(" 1.0e2 ")).value(), " 1.0e2 ");
    auto invalid = call_view(*state, services, "viewer", answer("{} x"));
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().to_string(), "plugin viewer: invalid view descriptor: trailing characters at line 1 column 4");
    // An error from the call itself gets the plug-in's name in front but not the words "invalid
    // view descriptor", which are kept for text that was returned and then refused.
    auto failed = call_view(*state, services, "viewer", [](auto) -> tl::expected<std::string, std::string> {
        return tl::unexpected(std::string("plugin: not found"));
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string(), "plugin viewer: plugin: not found");
}

TEST_F(ExtensionViewsTest, ASecondCallIntoOnePluginWaitsAndAnotherPluginDoesNot) {
    install("first", true);
    install("second", true);
    // The first call reports through `entered` that it is inside the plug-in, then stays there
    // until `release` is set.
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    auto running = std::async(std::launch::async, [&] {
        return call_view(*state, services, "first", [&](auto) -> tl::expected<std::string, std::string> {
            entered.set_value();
            released.wait();
            return std::string("1");
        });
    });
    // Without this wait the second call could take the lock first, and the order the test relies
    // on would be left to chance.
    entered.get_future().wait();
    std::atomic<bool> second_entered{false};
    auto waiting = std::async(std::launch::async, [&] {
        return call_view(*state, services, "first", [&](auto) -> tl::expected<std::string, std::string> {
            second_entered = true;
            return std::string("2");
        });
    });
    // Another plug-in runs at once while "first" is held.
    EXPECT_EQ(call_view(*state, services, "second", [](auto) -> tl::expected<std::string, std::string> {
                  return std::string("3");
              }).value(),
              "3");
    // Waits until the second call is queued at the lock of "first". Without it the next check
    // could pass merely because the other thread had not started yet.
    ASSERT_TRUE(test::wait_until([&] { return services.locks.lock_host("first")->waiters() == 1; }));
    EXPECT_FALSE(second_entered);
    // Must come before both get() calls: the first call ends only after the release, and the
    // second only after the first.
    release.set_value();
    EXPECT_EQ(running.get().value(), "1");
    EXPECT_EQ(waiting.get().value(), "2");
}

TEST_F(ExtensionViewsTest, ASourcePluginsRefusedCredentialIsTheCommandsFailureOnly) {
    install("tunes", true, "larkspin:source/v1");
    // The history is reached through a free function and not through the fixture, so the test
    // compares with an earlier count and does not expect zero.
    const auto before = attention_history_size();
    // Value and error are both strings, so the tl::unexpect tag is what makes this answer an
    // error.
    auto refused = source::call_source<std::string>(services, state->app_pool(), "tunes", [] {
        return tl::expected<std::string, std::string>(tl::unexpect, "plugin: auth-required: sign in again");
    });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "plugin tunes: plugin: auth-required: sign in again");
    EXPECT_EQ(attention_history_size(), before);
    // The refusal leaves the plug-in enabled and its lock free: the next call goes through.
    EXPECT_EQ(source::call_source<std::string>(services, state->app_pool(), "tunes", [] {
                  return tl::expected<std::string, std::string>("");
              }).value(),
              "");
}

}  // namespace
}  // namespace larkspin::plugins::ui
