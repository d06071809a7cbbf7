/*
 * Drives the interface preference commands (zoom, seen version, article sorting, tray, autostart)
 * with JSON arguments and checks both the JSON answer and the stored row. Failures are provoked by
 * dropping the setting table or by triggers that refuse writes, which shows whether a command
 * changes its in-memory flag before or after the write. The start-up loader is tested on the same
 * database. The autostart file functions are also called directly, with files in a temporary
 * folder.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <limits>

#include <filesystem>
#include <fstream>

#include "app/db/db_fixture.hpp"
#include "app/preferences/autostart.hpp"
#include "app/preferences/interface_prefs.hpp"
#include "app/startup/startup_preferences.hpp"
#include "core/db/collation.hpp"
#include "platform/context/window_icon_pixels.hpp"
#include "prefs_fixture.hpp"
#include "support/desktop_entry.hpp"
#include "support/program.hpp"
#include "support/scoped_env.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using preferences::PreferencesState;
using test::Fails;
using test::Succeeds;

// The article switch is a flag of the whole process, not of the fixture. It is set to true before
// and after each test so that a test which turns it off cannot affect a later one.
class InterfacePrefs : public test::PreferenceCommands {
protected:
    void SetUp() override {
        // The base call builds the database and the command table, so it has to come before
        // anything a test does with h or state.
        PreferenceCommands::SetUp();
        collation::set_ignore_articles(true);
    }
    void TearDown() override { collation::set_ignore_articles(true); }
};

TEST_F(InterfacePrefs, WhatsNewMarkerIsStoredAsReceived) {
    EXPECT_TRUE(Succeeds(h.call("get_whats_new_marker"), "null"));
    // The empty string is a real value here: once stored, it is answered as "" and not as null,
    // which stands for no row.
    for (const char* version : {"2.4.0", ""}) {
        EXPECT_TRUE(Succeeds(h.call("set_whats_new_marker", std::string(R"({"version":")") + version + "\"}"), "null"));
        EXPECT_EQ(setting("whats_new.seen_version")->value, version);
        EXPECT_EQ(setting("whats_new.seen_version")->value_type, "string");
        EXPECT_TRUE(Succeeds(h.call("get_whats_new_marker"), std::string("\"") + version + "\""));
    }
    // A number is refused instead of being turned into text.
    EXPECT_FALSE(h.call("set_whats_new_marker", R"({"version":3})").ok);
}

// The range is 0.5 to 2. A request of 3 is stored as "2" and answered as 2.0: the stored text
// drops the ".0" that the JSON answer carries. -4 is stored as "0.5".
TEST_F(InterfacePrefs, ZoomIsClampedAndWrittenShort) {
    EXPECT_TRUE(Succeeds(h.call("get_ui_zoom"), "1.0"));
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"3", "2", "2.0"}, {"0.1", "0.5", "0.5"}, {"1", "1", "1.0"}, {"1.25", "1.25", "1.25"},
        {"0.75", "0.75", "0.75"}, {"1.1", "1.1", "1.1"}, {"-4", "0.5", "0.5"},
    };
    for (const auto& [zoom, stored, answer] : cases) {
        EXPECT_TRUE(Succeeds(h.call("set_ui_zoom", std::string(R"({"zoom":)") + zoom + "}"), "null")) << zoom;
        EXPECT_EQ(setting("ui.zoom_level")->value, stored) << zoom;
        EXPECT_TRUE(Succeeds(h.call("get_ui_zoom"), answer)) << zoom;
    }
    EXPECT_FALSE(h.call("set_ui_zoom", R"({"zoom":"1.5"})").ok);
}

// Infinity becomes 1.0 and not the upper limit 2.0, so a non-finite value is replaced before any
// clamping could apply.
TEST(ZoomLevel, NonFiniteRequestsAndStoredTextsFallBackToOne) {
    EXPECT_EQ(preferences::zoom_level(std::numeric_limits<double>::infinity()), 1.0);
    EXPECT_EQ(preferences::zoom_level(std::nan("")), 1.0);
    // The next double above 0.5 keeps all its digits, so the text reads back as the same number.
    EXPECT_EQ(preferences::zoom_text(0.5000000000000001), "0.5000000000000001");
    // Texts that are numbers are clamped ("5" gives 2.0, "0" gives 0.5). Texts that are not
    // numbers as a whole, including those with a space at either end, give 1.0.
    const std::pair<std::optional<std::string_view>, double> stored[] = {
        {"abc", 1.0}, {"NaN", 1.0}, {"inf", 1.0}, {"5", 2.0}, {"0", 0.5}, {" 1.5", 1.0},
        {"1.5 ", 1.0}, {"1.5", 1.5}, {"", 1.0}, {std::nullopt, 1.0},
    };
    for (const auto& [text, want] : stored) {
        EXPECT_EQ(preferences::zoom_from_stored(text), want) << (text ? std::string(*text) : "absent");
    }
}

TEST_F(InterfacePrefs, StoredZoomTextsAreReadLeniently) {
    put_setting("ui.zoom_level", "abc");
    EXPECT_TRUE(Succeeds(h.call("get_ui_zoom"), "1.0"));
    put_setting("ui.zoom_level", "5");
    EXPECT_TRUE(Succeeds(h.call("get_ui_zoom"), "2.0"));
    // An odd stored text falls back to the default, but a table that cannot be read is answered as
    // an error, so the caller can tell the two apart.
    break_settings_table();
    EXPECT_TRUE(Fails(h.call("get_ui_zoom"), R"("database error: no such table: app_setting")"));
    EXPECT_TRUE(Fails(h.call("get_whats_new_marker"), R"("database error: no such table: app_setting")"));
}

// The write comes first and the flag follows. After a refused write the sort order in memory still
// agrees with the row.
TEST_F(InterfacePrefs, ArticleSwitchChangesOnlyAfterAStoredWrite) {
    EXPECT_TRUE(Succeeds(h.call("get_sort_ignore_articles"), "true"));
    EXPECT_TRUE(Succeeds(h.call("set_sort_ignore_articles", R"({"enabled":false})"), "null"));
    EXPECT_FALSE(collation::ignore_articles());
    EXPECT_EQ(setting("library.sort_ignore_articles")->value, "false");
    EXPECT_EQ(setting("library.sort_ignore_articles")->value_type, "bool");
    EXPECT_TRUE(Succeeds(h.call("get_sort_ignore_articles"), "false"));

    // The flag is false by now and the refused request asks for true, so a change made too early
    // would show in the next answer.
    refuse_setting_writes();
    EXPECT_TRUE(Fails(h.call("set_sort_ignore_articles", R"({"enabled":true})"), R"("database error: refused")"));
    EXPECT_TRUE(Succeeds(h.call("get_sort_ignore_articles"), "false"));
}

// Here the order is the reverse of the article switch: the flag takes the new value even though
// the command answers an error, and memory and row then differ until a later write succeeds.
TEST_F(InterfacePrefs, TrayFlagChangesEvenWhenTheWriteFails) {
    auto prefs = std::make_shared<PreferencesState>(true);
    // The tray commands look this object up in the managed state, so it must be registered before
    // the first call. The test keeps its own pointer to read the flag directly.
    h.app->state->manage(prefs);
    EXPECT_TRUE(Succeeds(h.call("get_minimize_to_tray"), "true"));
    EXPECT_TRUE(Succeeds(h.call("set_minimize_to_tray", R"({"enabled":false})"), "null"));
    EXPECT_EQ(setting("app.minimize_to_tray")->value, "false");
    EXPECT_EQ(setting("app.minimize_to_tray")->value_type, "bool");  // the seeded row's type

    refuse_setting_writes();
    EXPECT_TRUE(Fails(h.call("set_minimize_to_tray", R"({"enabled":true})"), R"("database error: refused")"));
    EXPECT_TRUE(prefs->minimize_to_tray.load());
    // The answer comes from the flag in memory; the row checked next still says "false".
    EXPECT_TRUE(Succeeds(h.call("get_minimize_to_tray"), "true"));
    EXPECT_EQ(setting("app.minimize_to_tray")->value, "false");
}

// The fixture registers AppState but no PreferencesState, so the lookup fails and the error names
// the missing state.
TEST_F(InterfacePrefs, TrayCommandsNeedTheRegisteredState) {
    const auto a = h.call("get_minimize_to_tray");
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.json.find("state `prefs`"), std::string::npos) << a.json;
}

// Only the exact texts "1" and "true" mean on. Other text, even the empty one, means off, while a
// missing row means on.
TEST_F(InterfacePrefs, StartUpLoadsTakeOnlyOneAndTrueAndDefaultToOn) {
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {std::nullopt, true}, {"1", true},      {"true", true},  {"0", false},   {"false", false},
        {"TRUE", false},      {"yes", false},   {"True", false}, {" true", false}, {"", false},
    };
    for (const auto& [stored, want] : cases) {
        SCOPED_TRACE(stored ? "'" + *stored + "'" : "no row");
        for (const char* key : {"app.minimize_to_tray", "library.sort_ignore_articles"}) {
            if (stored) put_setting(key, *stored, "bool");
            else test::exec(state->app_pool(), std::string("DELETE FROM app_setting WHERE key = '") + key + "'");
        }
        // Starts from the opposite of the wanted value, so the check passes only if the loader
        // really sets the flag.
        collation::set_ignore_articles(!want);
        const auto prefs = preferences::load_startup_preferences(*state);
        ASSERT_TRUE(prefs);
        EXPECT_EQ(prefs->minimize_to_tray.load(), want);
        EXPECT_EQ(collation::ignore_articles(), want);
    }
}

// Unlike the commands, which answer an error for the same broken table, the loader falls back to
// on for both switches. The flag is set to false first to show that the loader writes it.
TEST_F(InterfacePrefs, StartUpLoadsSurviveAnUnreadableDatabase) {
    break_settings_table();
    collation::set_ignore_articles(false);
    const auto prefs = preferences::load_startup_preferences(*state);
    EXPECT_TRUE(prefs->minimize_to_tray.load());
    EXPECT_TRUE(collation::ignore_articles());
}

// The config and data folders of the test, where the entry and its icon go.
struct UserFolders {
    explicit UserFolders(const fs::path& root)
        : env{{"XDG_CONFIG_HOME", (root / "config").string()}, {"XDG_DATA_HOME", (root / "data").string()}} {}
    // Held as a member, so it lives exactly as long as the UserFolders object. Keep that object
    // named in the test body.
    test::ScopedEnv env;
};

// This test runs without the `larkspin` command beside it, so the entry would
// start nothing: it is refused with why, and nothing is written.
TEST_F(InterfacePrefs, AutoStartRefusesAnEntryThatWouldStartNothing) {
    // The test does not create this folder itself, so its absence at the end shows that not even a
    // parent folder was made.
    const fs::path user = tmp.path() / "user";
    UserFolders folders(user);
    EXPECT_TRUE(Succeeds(h.call("get_auto_start"), "false"));
    const auto a = h.call("set_auto_start", R"({"enabled":true})");
    EXPECT_FALSE(a.ok);
    // On Linux this link names the running test binary. The command is expected beside it, under
    // the name larkspin.
    const fs::path command = fs::read_symlink("/proc/self/exe").parent_path() / "larkspin";
    EXPECT_TRUE(a.json.starts_with(R"("autostart: the entry would start nothing: cannot run )" + command.string()))
        << a.json;
    EXPECT_FALSE(fs::exists(user)) << "an entry, an icon or a folder of theirs was written";
    EXPECT_TRUE(Succeeds(h.call("get_auto_start"), "false"));
    EXPECT_TRUE(Succeeds(h.call("set_auto_start", R"({"enabled":false})"), "null"));  // none there
    EXPECT_EQ(setting("app.auto_start")->value, "false");  // the registration is the only state
}

// Only the "autostart: " prefix is compared. Asking for the state with such a config path answers
// false instead of failing.
TEST_F(InterfacePrefs, AutoStartFailuresCarryTheFacilitysText) {
    std::ofstream(tmp.path() / "plain") << "x";
    test::ScopedEnv home("XDG_CONFIG_HOME", (tmp.path() / "plain").string());  // a file where the folder should be
    const auto a = h.call("set_auto_start", R"({"enabled":true})");
    EXPECT_FALSE(a.ok);
    EXPECT_TRUE(a.json.starts_with(R"("autostart: )")) << a.json;
    EXPECT_TRUE(Succeeds(h.call("get_auto_start"), "false"));
}

// A command at an odd path (quotes, "$", "%", a space): the entry stays valid for
// the desktop's own checker and its Exec line names that command; the icon is the
// program's PNG; hidden entries count as removed; disabling removes both files.
TEST(Autostart, EntryStartsItsCommandWithTheIconAndTheWindowClass) {
    test::TempDir tmp;
    // A space, "$", a double quote and "%" each have a special meaning in an Exec line and need
    // quoting or escaping there.
    const fs::path command = tmp.path() / "My Apps" / "lark$pin \"2\"" / "run%1";
    fs::create_directories(command.parent_path());
    std::ofstream(command) << "#!/bin/sh\n";
    // A newly written file has no execute permission, and enable refuses a command that cannot
    // run.
    fs::permissions(command, fs::perms::owner_all);
    const autostart::Entry entry{tmp.path() / "autostart" / "x.desktop", command,
                                 tmp.path() / "icons" / "app.larkspin.png"};
    ASSERT_TRUE(autostart::enable(entry));

    const std::string text = test::read_text(entry.file);
    const auto checked = test::run({{"desktop-file-validate", entry.file.string()},
                                    test::program_env(tmp.path()),
                                    tmp.path() / "validate.out",
                                    tmp.path() / "validate.err"});
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err << text;
    EXPECT_EQ(checked.out + checked.err, "") << text;
    const auto exec = test::desktop_entry_value(text, "Exec");
    ASSERT_TRUE(exec) << text;
    // Parsing the line undoes the quoting, so the first argument must equal the raw path. The
    // second is the switch the entry adds.
    EXPECT_EQ(test::exec_arguments(*exec), (std::vector<std::string>{command.string(), "--minimized"})) << text;
    EXPECT_EQ(test::desktop_entry_value(text, "Icon"), "app.larkspin") << text;
    EXPECT_EQ(test::desktop_entry_value(text, "StartupWMClass"), "app.larkspin") << text;
    const std::string icon = test::read_text(entry.icon);
    EXPECT_TRUE(icon.starts_with("\x89PNG\r\n\x1a\n")) << icon.size();
    EXPECT_EQ(icon.size(), context::kWindowIconPng.size());

    EXPECT_EQ(autostart::is_enabled(entry), true);
    // The temporary stream closes at the end of this statement, so is_enabled reads the added
    // line. The file is still there, yet the answer turns to false, and disable must still remove
    // it.
    std::ofstream(entry.file, std::ios::app) << "Hidden=true\n";
    EXPECT_EQ(autostart::is_enabled(entry), false);
    ASSERT_TRUE(autostart::disable(entry));
    EXPECT_FALSE(fs::exists(entry.file));
    EXPECT_FALSE(fs::exists(entry.icon));
    EXPECT_TRUE(autostart::disable(entry));  // none there
    // A line break would end the Exec line halfway, so no text is produced for such a path.
    EXPECT_FALSE(autostart::desktop_file_text("/opt/a\nb"));

    // No command there, or one that cannot run: nothing is written.
    for (const fs::path& missing : {tmp.path() / "none", tmp.path() / "autostart"}) {
        // The first path does not exist and the second is the entry folder from above, which is no
        // program. "refused" has not been created, so the last check would also notice a leftover
        // parent folder.
        const autostart::Entry refused{tmp.path() / "refused" / "x.desktop", missing, tmp.path() / "refused" / "i.png"};
        const auto done = autostart::enable(refused);
        ASSERT_FALSE(done) << missing;
        EXPECT_TRUE(done.error().starts_with("the entry would start nothing: ")) << done.error();
        EXPECT_FALSE(fs::exists(tmp.path() / "refused")) << missing;
    }
}

}  // namespace
}  // namespace larkspin
