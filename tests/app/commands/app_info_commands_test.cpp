/*
 * Calls the commands for app information, the changelog, external links and the data folder
 * through the command harness and compares their JSON answers. Before each test the fixture seeds
 * a data root, builds the app state on it and hands that state to the harness. A recording opener
 * stands in for the desktop one, so a test can check exactly which targets reached it, or make it
 * refuse. Changelog normalisation is also called directly, with written input.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "app/base/shell.hpp"
#include "app/commands/changelog/changelog_commands.hpp"
#include "app/state/app_state.hpp"
#include "core/wire/codec.hpp"
#include "harness.hpp"
#include "support/first_start.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using test::Fails;
using test::Succeeds;

// Records what would have been opened instead of starting the desktop opener.
struct FakeOpener {
    std::mutex mutex;
    std::vector<std::string> opened;
    std::optional<std::string> refusal;
    // The callback captures this and uses the three members above. They are declared first so that
    // they exist before the launcher is set up and are destroyed after it.
    shell::ScopedLauncher scope{[this](std::string_view target) -> tl::expected<void, std::string> {
        std::lock_guard lock(mutex);
        // A refused target is not recorded, so opened holds only what was accepted.
        if (refusal) return tl::unexpected(*refusal);
        opened.emplace_back(target);
        return {};
    }};
    // Emptying the list on each call means that a check sees just the targets opened since the
    // previous one.
    std::vector<std::string> take() {
        std::lock_guard lock(mutex);
        return std::exchange(opened, {});
    }
};

// The URL goes through the JSON encoder because some cases need escaping, such as the one with a
// line break in it.
std::string url_args(std::string_view url) { return R"({"url":)" + wire::to_json(std::string(url)) + "}"; }

class AppInfoCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The data root has to be seeded before the state is built on it. A failed assertion here
        // keeps the test body from running with an empty state.
        auto seeded = test::seed_data_root(tmp.path() / "data", test::FirstStart::AppDatabase);
        ASSERT_TRUE(seeded) << seeded.error();
        auto built = AppState::build(AppPaths::create(tmp.path() / "data"));
        ASSERT_TRUE(built) << built.error().to_string();
        state = *built;
        h.app->state->manage(state);
    }
    // Declared first and so destroyed last, after the harness and the state that use files inside
    // it.
    test::TempDir tmp;
    test::CommandHarness h;
    std::shared_ptr<AppState> state;
    FakeOpener opener;
};

TEST_F(AppInfoCommands, AppInfoWithoutAnActiveProfile) {
    const auto root = (tmp.path() / "data").string();
    EXPECT_TRUE(Succeeds(h.call("get_app_info"), R"({"version":"2.4.0","data_dir":")" + root + R"(","app_db_path":")" +
                                                     root + R"(/app.db","active_profile_id":null})"));
}

TEST_F(AppInfoCommands, ChangelogOfThisReleaseIsEmpty) { EXPECT_TRUE(Succeeds(h.call("get_changelog"), "[]")); }

TEST(Changelog, IsAnsweredInTheNormalFieldOrder) {
    // The first entry has its keys out of order and no scope, which becomes an explicit null. The
    // second has a scope, which is kept.
    const auto normal = commands::normalise_changelog(
        R"([{"date":"2026-01-02","subject":"Faster scans","type":"perf","hash":"ab12","breaking":false},)"
        R"( {"hash":"cd34","type":"feat","scope":"player","subject":"Gapless","breaking":true,"date":"2026-01-03"}])");
    ASSERT_TRUE(normal) << normal.error().to_string();
    EXPECT_EQ(*normal,
              R"([{"hash":"ab12","type":"perf","scope":null,"subject":"Faster scans","breaking":false,"date":"2026-01-02"},)"
              R"({"hash":"cd34","type":"feat","scope":"player","subject":"Gapless","breaking":true,"date":"2026-01-03"}])");

    // In turn: a missing hash, an object instead of a list, cut-off JSON and a hash that is a
    // number. Only scope may be left out.
    for (std::string_view bad : {R"([{"type":"feat","subject":"s","breaking":false,"date":"d"}])", R"({"not":"a list"})",
                                 "[", R"([{"hash":1,"type":"t","subject":"s","breaking":false,"date":"d"}])"}) {
        const auto failed = commands::normalise_changelog(bad);
        ASSERT_FALSE(failed) << bad;
        EXPECT_TRUE(failed.error().to_string().starts_with("decode embedded changelog: ")) << failed.error().to_string();
    }
}

TEST_F(AppInfoCommands, ExternalLinksOnlyForWebAndMail) {
    // Validation does not rewrite the link: capitals, a missing double slash and non-ASCII host
    // letters reach the opener unchanged.
    const char* accepted[] = {
        "https://example.com/path?q=1#frag",
        "HTTPS://Example.COM",  // the scheme in capitals is still https
        "http://[::1]:8080/",
        "http://user:pw@example.com:80",
        "http:example.com",
        "https://bücher.example/",
        "mailto:someone@example.com",
        "MailTo:",
    };
    for (const char* url : accepted) {
        EXPECT_TRUE(Succeeds(h.call("open_external_url", url_args(url)), "null")) << url;
        EXPECT_EQ(opener.take(), std::vector<std::string>{url}) << "opened exactly as given";
    }
    // Near misses of the accepted forms are included: a port above 65535, a port with a letter, an
    // unclosed IPv6 bracket, and a space or dash before the scheme.
    const char* refused[] = {
        "ftp://example.com/file",   "file:///etc/passwd", "javascript:alert(1)", "not a url",
        "",                          "https://",           "https://exa mple.com", "https://example.com:99999",
        "https://example.com:8a",   " https://example.com", "https://example.com/\nsecond",
        "-https://example.com",     "//example.com",      "https://[::1/",
    };
    for (const char* url : refused) {
        EXPECT_TRUE(Fails(h.call("open_external_url", url_args(url)),
                          R"("only http, https and mailto links can be opened")"))
            << url;
    }
    EXPECT_TRUE(opener.take().empty());

    opener.refusal = "No such file or directory (os error 2)";
    EXPECT_TRUE(Fails(h.call("open_external_url", R"({"url":"https://example.com"})"),
                      R"j("open_url: No such file or directory (os error 2)")j"));
}

TEST_F(AppInfoCommands, DataFolderOrAProfileFolder) {
    const auto& paths = state->paths();
    EXPECT_TRUE(Succeeds(h.call("open_data_folder"), "null"));
    EXPECT_TRUE(Succeeds(h.call("open_data_folder", R"({"profileId":null})"), "null"));
    // The folder must exist before it can be opened. Profile 5 gets its folders here, while
    // profile 6 below does not and fails.
    ASSERT_TRUE(paths.ensure_profile_dirs(5));
    EXPECT_TRUE(Succeeds(h.call("open_data_folder", R"({"profileId":5})"), "null"));
    EXPECT_EQ(opener.take(), (std::vector<std::string>{paths.data_root(), paths.data_root(), paths.profile_dir(5)}));

    EXPECT_TRUE(Fails(h.call("open_data_folder", R"({"profileId":6})"),
                      R"j("open_path: No such file or directory (os error 2)")j"));
    // The opener was not told to refuse, so an empty list shows that the missing folder was
    // noticed before the opener was reached.
    EXPECT_TRUE(opener.take().empty());
    // A number inside quotes is not converted; the argument is rejected by name.
    const auto bad = h.call("open_data_folder", R"({"profileId":"5"})");
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.json.starts_with(R"("invalid args `profileId` for command `open_data_folder`: )")) << bad.json;

    opener.refusal = "Permission denied (os error 13)";
    EXPECT_TRUE(Fails(h.call("open_data_folder"), R"j("open_path: Permission denied (os error 13)")j"));
}

}  // namespace
}  // namespace larkspin
