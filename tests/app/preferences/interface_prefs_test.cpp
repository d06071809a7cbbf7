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
#include "prefs_fixture.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using preferences::PreferencesState;
using test::Fails;
using test::Succeeds;

class InterfacePrefs : public test::PreferenceCommands {
protected:
    void SetUp() override {
        PreferenceCommands::SetUp();
        collation::set_ignore_articles(true);
    }
    void TearDown() override { collation::set_ignore_articles(true); }
};

TEST_F(InterfacePrefs, WhatsNewMarkerIsStoredAsReceived) {
    EXPECT_TRUE(Succeeds(h.call("get_whats_new_marker"), "null"));
    for (const char* version : {"2.4.0", ""}) {
        EXPECT_TRUE(Succeeds(h.call("set_whats_new_marker", std::string(R"({"version":")") + version + "\"}"), "null"));
        EXPECT_EQ(setting("whats_new.seen_version")->value, version);
        EXPECT_EQ(setting("whats_new.seen_version")->value_type, "string");
        EXPECT_TRUE(Succeeds(h.call("get_whats_new_marker"), std::string("\"") + version + "\""));
    }
    EXPECT_FALSE(h.call("set_whats_new_marker", R"({"version":3})").ok);
}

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

TEST(ZoomLevel, NonFiniteRequestsAndStoredTextsFallBackToOne) {
    EXPECT_EQ(preferences::zoom_level(std::numeric_limits<double>::infinity()), 1.0);
    EXPECT_EQ(preferences::zoom_level(std::nan("")), 1.0);
    EXPECT_EQ(preferences::zoom_text(0.5000000000000001), "0.5000000000000001");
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
    break_settings_table();
    EXPECT_TRUE(Fails(h.call("get_ui_zoom"), R"("database error: no such table: app_setting")"));
    EXPECT_TRUE(Fails(h.call("get_whats_new_marker"), R"("database error: no such table: app_setting")"));
}

TEST_F(InterfacePrefs, ArticleSwitchChangesOnlyAfterAStoredWrite) {
    EXPECT_TRUE(Succeeds(h.call("get_sort_ignore_articles"), "true"));
    EXPECT_TRUE(Succeeds(h.call("set_sort_ignore_articles", R"({"enabled":false})"), "null"));
    EXPECT_FALSE(collation::ignore_articles());
    EXPECT_EQ(setting("library.sort_ignore_articles")->value, "false");
    EXPECT_EQ(setting("library.sort_ignore_articles")->value_type, "bool");
    EXPECT_TRUE(Succeeds(h.call("get_sort_ignore_articles"), "false"));

    refuse_setting_writes();
    EXPECT_TRUE(Fails(h.call("set_sort_ignore_articles", R"({"enabled":true})"), R"("database error: refused")"));
    EXPECT_TRUE(Succeeds(h.call("get_sort_ignore_articles"), "false"));
}

TEST_F(InterfacePrefs, TrayFlagChangesEvenWhenTheWriteFails) {
    auto prefs = std::make_shared<PreferencesState>(true);
    h.app->state->manage(prefs);
    EXPECT_TRUE(Succeeds(h.call("get_minimize_to_tray"), "true"));
    EXPECT_TRUE(Succeeds(h.call("set_minimize_to_tray", R"({"enabled":false})"), "null"));
    EXPECT_EQ(setting("app.minimize_to_tray")->value, "false");
    EXPECT_EQ(setting("app.minimize_to_tray")->value_type, "bool");  // the seeded row's type

    refuse_setting_writes();
    EXPECT_TRUE(Fails(h.call("set_minimize_to_tray", R"({"enabled":true})"), R"("database error: refused")"));
    EXPECT_TRUE(prefs->minimize_to_tray.load());
    EXPECT_TRUE(Succeeds(h.call("get_minimize_to_tray"), "true"));
    EXPECT_EQ(setting("app.minimize_to_tray")->value, "false");
}

TEST_F(InterfacePrefs, TrayCommandsNeedTheRegisteredState) {
    const auto a = h.call("get_minimize_to_tray");
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.json.find("state `prefs`"), std::string::npos) << a.json;
}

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
        collation::set_ignore_articles(!want);
        const auto prefs = preferences::load_startup_preferences(*state);
        ASSERT_TRUE(prefs);
        EXPECT_EQ(prefs->minimize_to_tray.load(), want);
        EXPECT_EQ(collation::ignore_articles(), want);
    }
}

TEST_F(InterfacePrefs, StartUpLoadsSurviveAnUnreadableDatabase) {
    break_settings_table();
    collation::set_ignore_articles(false);
    const auto prefs = preferences::load_startup_preferences(*state);
    EXPECT_TRUE(prefs->minimize_to_tray.load());
    EXPECT_TRUE(collation::ignore_articles());
}

// Points $XDG_CONFIG_HOME at a folder of the test for its lifetime.
class ConfigHome {
public:
    explicit ConfigHome(const fs::path& folder) {
        if (const char* old = getenv("XDG_CONFIG_HOME")) old_ = old;
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    ~ConfigHome() {
        if (old_) setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }

private:
    std::optional<std::string> old_;
};

std::string read_text(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(InterfacePrefs, AutoStartWritesAndRemovesTheDesktopEntry) {
    const fs::path config = tmp.path() / "config";
    ConfigHome home(config);
    const fs::path entry = config / "autostart" / "app.larkspin.desktop";

    EXPECT_TRUE(Succeeds(h.call("get_auto_start"), "false"));
    EXPECT_TRUE(Succeeds(h.call("set_auto_start", R"({"enabled":true})"), "null"));
    ASSERT_TRUE(fs::is_regular_file(entry));
    const std::string text = read_text(entry);
    EXPECT_TRUE(text.starts_with("[Desktop Entry]\nType=Application\n")) << text;
    EXPECT_NE(text.find("\nExec=\"" + fs::read_symlink("/proc/self/exe").string() + "\" --minimized\n"), std::string::npos) << text;
    EXPECT_EQ(std::distance(fs::directory_iterator(entry.parent_path()), fs::directory_iterator()), 1);
    EXPECT_TRUE(Succeeds(h.call("get_auto_start"), "true"));
    EXPECT_TRUE(Succeeds(h.call("set_auto_start", R"({"enabled":true})"), "null"));  // again: replaced

    EXPECT_TRUE(Succeeds(h.call("set_auto_start", R"({"enabled":false})"), "null"));
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_TRUE(Succeeds(h.call("get_auto_start"), "false"));
    EXPECT_TRUE(Succeeds(h.call("set_auto_start", R"({"enabled":false})"), "null"));  // none there
    EXPECT_EQ(setting("app.auto_start")->value, "false");  // the registration is the only state
}

TEST_F(InterfacePrefs, AutoStartFailuresCarryTheFacilitysText) {
    std::ofstream(tmp.path() / "plain") << "x";
    ConfigHome home(tmp.path() / "plain");  // a file where the folder should be
    const auto a = h.call("set_auto_start", R"({"enabled":true})");
    EXPECT_FALSE(a.ok);
    EXPECT_TRUE(a.json.starts_with(R"("autostart: )")) << a.json;
    EXPECT_TRUE(Succeeds(h.call("get_auto_start"), "false"));
}

TEST(Autostart, HiddenEntriesCountAsRemovedAndOddPathsAreQuoted) {
    test::TempDir tmp;
    const autostart::Entry entry{tmp.path() / "autostart" / "x.desktop", "/opt/My Apps/lark$pin \"2\"/run%1"};
    ASSERT_TRUE(autostart::enable(entry));
    EXPECT_NE(read_text(entry.file).find(R"(Exec="/opt/My Apps/lark\\$pin \\"2\\"/run%%1" --minimized)"), std::string::npos)
        << read_text(entry.file);
    EXPECT_EQ(autostart::is_enabled(entry), true);
    std::ofstream(entry.file, std::ios::app) << "Hidden=true\n";
    EXPECT_EQ(autostart::is_enabled(entry), false);
    EXPECT_FALSE(autostart::desktop_file_text("/opt/a\nb"));
}

}  // namespace
}  // namespace larkspin
