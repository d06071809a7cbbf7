/*
 * Checks the stored preferences behind the application's windows: their bounds, the choice of
 * frame and the frame colours. The record tests turn JSON into structs and back without a
 * database; the command tests call commands by name and then look at the raw row in app_setting.
 * Bounds are parsed from the arguments, tested for being usable, written as JSON under the
 * window's own key, and read back leniently. The frame choice also has a fell-back flag that
 * outlives a test, so its fixture resets it. Log checks compare counts from before and after,
 * since the capture is shared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/base/clock.hpp"
#include "app/preferences/frame_colors.hpp"
#include "app/preferences/window_bounds.hpp"
#include "app/preferences/window_chrome.hpp"
#include "core/wire/codec.hpp"
#include "platform/framework/windows.hpp"
#include "prefs_fixture.hpp"
#include "support/log_capture.hpp"

namespace larkspin {
namespace {

using preferences::MiniPlayerBounds;
using test::Fails;
using test::Succeeds;

// The one form in which these bounds are written: fixed field order and a decimal part even for
// whole numbers. Rows and answers are compared with it as exact text.
constexpr const char* kStored = R"({"x":10.0,"y":20.0,"width":300.0,"height":90.0})";

TEST(MiniPlayerBoundsRecord, ReadsObjectsAndArraysAndWritesFloats) {
    // Fields may come in any order, unknown ones are skipped and whole numbers are taken as
    // doubles.
    const auto from_object = wire::from_json<MiniPlayerBounds>(R"({"height": 90, "x": 10, "extra": [1], "y": 20, "width": 300})");
    ASSERT_TRUE(from_object) << from_object.error();
    EXPECT_EQ(*from_object, (MiniPlayerBounds{10, 20, 300, 90}));
    EXPECT_EQ(wire::to_json(*from_object), kStored);
    // An array is read by position: x, y, width, height.
    EXPECT_EQ(wire::from_json<MiniPlayerBounds>("[10, 20, 300, 90]"), *from_object);

    // A repeated field is refused even when both values agree, a number in quotation marks is not
    // converted, and an array has to have exactly four elements.
    for (const char* bad : {R"({"x":1,"y":2,"width":3})", "[1, 2, 3]", "[1, 2, 3, 4, 5]", R"({"x":"1","y":2,"width":3,"height":4})",
                            R"({"x":1,"x":1,"y":2,"width":3,"height":4})", "", "null"}) {
        EXPECT_FALSE(wire::from_json<MiniPlayerBounds>(bad)) << bad;
    }
}

// Fields are looked for in their fixed order, so when x and y are both missing the message names
// x. Arrays that are too short and too long get different messages.
TEST(MiniPlayerBoundsRecord, RefusalsNameWhatWasMissingOrWrong) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"x": 1, "y": 2, "width": 3})", "missing field `height`"},
        {R"({"width": 3, "height": 4})", "missing field `x`"},
        {"[1, 2, 3]", "invalid length 3, expected struct MiniPlayerBounds with 4 elements"},
        {"[1, 2, 3, 4, 5]", "invalid length 5, expected fewer elements in array"},
        {R"({"x": "1", "y": 2, "width": 3, "height": 4})", "invalid type: string \"1\", expected f64"},
    };
    for (const auto& [text, wanted] : cases) {
        const auto read = wire::from_json<MiniPlayerBounds>(text);
        ASSERT_FALSE(read) << text;
        // Only the beginning is compared, so whatever the reader appends after it is free to
        // differ.
        EXPECT_TRUE(read.error().starts_with(wanted)) << text << " gave: " << read.error();
    }
    // JSON cannot express infinity, so it is written as null. The set commands drop such bounds
    // before they get this far.
    EXPECT_EQ(wire::to_json(MiniPlayerBounds{std::numeric_limits<double>::infinity(), 2.5, 3, 4}),
              R"({"x":null,"y":2.5,"width":3.0,"height":4.0})");
}

// A position may be negative, as on a screen left of or above the main one. Width and height have
// to be above zero, and all four numbers finite.
TEST(MiniPlayerBoundsRecord, UsableMeansFiniteWithAPositiveSize) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<MiniPlayerBounds, bool> cases[] = {
        {{10, 20, 300, 90}, true},  {{-1920, -40, 300, 90}, true}, {{0, 0, 0, 90}, false},
        {{0, 0, 300, -1}, false},   {{inf, 0, 300, 90}, false},    {{0, 0, std::nan(""), 90}, false},
    };
    for (const auto& [b, usable] : cases) EXPECT_EQ(preferences::bounds_usable(b), usable) << wire::to_json(b);
}

class WindowBoundsCommands : public test::PreferenceCommands {};

TEST_F(WindowBoundsCommands, EachWindowStoresUnderItsOwnKey) {
    const std::pair<const char*, const char*> windows[] = {{"set_main_window_bounds", "main_window.bounds"},
                                                           {"set_mini_player_bounds", "mini_player.bounds"},
                                                           {"set_desktop_lyrics_bounds", "desktop_lyrics.bounds"}};
    // A fixed clock lets updated_at be compared exactly.
    clock::ScopedTestClock at(1'700'000'000'123);
    for (const auto& [command, key] : windows) {
        EXPECT_TRUE(Succeeds(h.call(command, R"({"bounds":{"x":10,"y":20,"width":300,"height":90}})"), "null"));
        const auto row = setting(key);
        ASSERT_TRUE(row) << key;
        // The whole numbers sent above are stored with decimals: the record is written anew from
        // the parsed struct, not copied from the arguments.
        EXPECT_EQ(row->value, kStored);
        EXPECT_EQ(row->value_type, "json");
        EXPECT_EQ(row->updated_at, 1'700'000'000'123);
    }
    EXPECT_TRUE(Succeeds(h.call("get_main_window_bounds"), kStored));
    EXPECT_TRUE(Succeeds(h.call("get_mini_player_bounds"), kStored));

    EXPECT_TRUE(Succeeds(h.call("clear_main_window_bounds"), "null"));
    // Clearing deletes the row rather than storing an empty value, and the getter then answers
    // null.
    EXPECT_FALSE(setting("main_window.bounds"));
    EXPECT_TRUE(Succeeds(h.call("get_main_window_bounds"), "null"));
    EXPECT_TRUE(Succeeds(h.call("clear_main_window_bounds"), "null"));  // nothing left to clear
    EXPECT_TRUE(Succeeds(h.call("clear_mini_player_bounds"), "null"));
    EXPECT_TRUE(Succeeds(h.call("get_mini_player_bounds"), "null"));
    // Two windows have been cleared and the third still has its row, so clearing one key leaves
    // the others alone.
    EXPECT_TRUE(setting("desktop_lyrics.bounds"));
}

TEST_F(WindowBoundsCommands, UnusableBoundsAreDroppedAndTheOldRecordStays) {
    // Only the mini player gets a good record first, so the loop tests unusable bounds both over
    // an old record and where there is none.
    EXPECT_TRUE(Succeeds(h.call("set_mini_player_bounds", R"({"bounds":[0,0,300,90]})"), "null"));
    for (const char* args : {R"({"bounds":{"x":1,"y":2,"width":0,"height":90}})",
                             R"({"bounds":{"x":1,"y":2,"width":300,"height":-5}})"}) {
        // The command answers success although nothing is stored, so a caller cannot tell from the
        // answer that the bounds were dropped.
        EXPECT_TRUE(Succeeds(h.call("set_main_window_bounds", args), "null")) << args;
        EXPECT_TRUE(Succeeds(h.call("set_mini_player_bounds", args), "null")) << args;
    }
    EXPECT_FALSE(setting("main_window.bounds"));
    EXPECT_EQ(setting("mini_player.bounds")->value, R"({"x":0.0,"y":0.0,"width":300.0,"height":90.0})");

    // Negative and fractional positions are usable and come back unrounded.
    EXPECT_TRUE(Succeeds(h.call("set_main_window_bounds", R"({"bounds":{"x":-1920,"y":-8.5,"width":800,"height":600}})"),
                         "null"));
    EXPECT_TRUE(Succeeds(h.call("get_main_window_bounds"), R"({"x":-1920.0,"y":-8.5,"width":800.0,"height":600.0})"));
}

// Unlike a zero width, which parses and is then dropped quietly, arguments that do not parse give
// an error naming the argument and the command.
TEST_F(WindowBoundsCommands, BadArgumentsAreRefusedBeforeTheBody) {
    for (const char* args : {R"({})", R"({"bounds":{"x":1,"y":2,"width":3}})", R"({"bounds":[1,2,3]})",
                             R"({"bounds":{"x":"1","y":2,"width":3,"height":4}})"}) {
        const auto a = h.call("set_main_window_bounds", args);
        EXPECT_FALSE(a.ok) << args;
        EXPECT_TRUE(a.json.starts_with(R"("invalid args `bounds` for command `set_main_window_bounds`)")) << a.json;
    }
    EXPECT_FALSE(setting("main_window.bounds"));
}

TEST_F(WindowBoundsCommands, StoredTextIsReadLeniently) {
    // Stored text that does not parse is answered as null, the same as no row, so a damaged record
    // cannot make the getter fail. The array form is accepted here as well.
    const std::pair<const char*, const char*> cases[] = {
        {"not json", "null"},
        {"", "null"},
        {R"({"x":1,"y":2})", "null"},
        {"[5, 6, 70, 80]", R"({"x":5.0,"y":6.0,"width":70.0,"height":80.0})"},
    };
    for (const auto& [stored, answer] : cases) {
        // Written straight into the table, past the checks of the set commands.
        put_setting("main_window.bounds", stored, "json");
        put_setting("mini_player.bounds", stored, "json");
        EXPECT_TRUE(Succeeds(h.call("get_main_window_bounds"), answer)) << stored;
        EXPECT_TRUE(Succeeds(h.call("get_mini_player_bounds"), answer)) << stored;
    }
    // A width of 0 written by other means: the mini player answers it, the main window does not.
    put_setting("main_window.bounds", R"({"x":1,"y":2,"width":0,"height":4})", "json");
    put_setting("mini_player.bounds", R"({"x":1,"y":2,"width":0,"height":4})", "json");
    EXPECT_TRUE(Succeeds(h.call("get_main_window_bounds"), "null"));
    EXPECT_TRUE(Succeeds(h.call("get_mini_player_bounds"), R"({"x":1.0,"y":2.0,"width":0.0,"height":4.0})"));
}

TEST_F(WindowBoundsCommands, AnUpsertKeepsTheRowsValueType) {
    // The row starts out marked as "string". The command replaces its text and time but not the
    // mark, so value_type may say "string" for a row that holds JSON.
    put_setting("main_window.bounds", "old", "string");
    EXPECT_TRUE(Succeeds(h.call("set_main_window_bounds", R"({"bounds":[1,2,3,4]})"), "null"));
    const auto row = setting("main_window.bounds");
    EXPECT_EQ(row->value, R"({"x":1.0,"y":2.0,"width":3.0,"height":4.0})");
    EXPECT_EQ(row->value_type, "string");
    // No test clock is set here, so the time is only checked to have moved past 1.
    EXPECT_GT(row->updated_at, 1);
}

TEST_F(WindowBoundsCommands, DatabaseFailuresAreReported) {
    // With the table gone a getter reports the error. That differs from unreadable text in an
    // existing row, which reads as null.
    break_settings_table();
    const std::string error = R"("database error: no such table: app_setting")";
    EXPECT_TRUE(Fails(h.call("set_main_window_bounds", R"({"bounds":[1,2,3,4]})"), error));
    EXPECT_TRUE(Fails(h.call("get_mini_player_bounds"), error));
    EXPECT_TRUE(Fails(h.call("clear_main_window_bounds"), error));
}

// The start-up restore reads the main window's record through its own reader,
// which says when the read failed and lets the window keep its place.
TEST_F(WindowBoundsCommands, TheMainWindowsRestoreReadLogsAFailureAndReadsNone) {
    put_setting("main_window.bounds", kStored, "json");
    EXPECT_EQ(preferences::load_main_window_bounds(state->app_pool()), (MiniPlayerBounds{10, 20, 300, 90}));
    // Parses, but the width is 0, so the restore gets nothing, just as the main window's getter
    // does.
    put_setting("main_window.bounds", R"({"x":1,"y":2,"width":0,"height":4})", "json");
    EXPECT_EQ(preferences::load_main_window_bounds(state->app_pool()), std::nullopt);

    auto& logs = test::LogCapture::instance();
    const std::string line = R"(warning larkspin::preferences: failed to read persisted main-window bounds)"
                             R"( err="database error: no such table: app_setting")";
    // The capture is one instance for all tests and may already hold this line, so only the
    // increase counts.
    const auto before = logs.count(line);
    break_settings_table();
    // The caller gets the same empty result as for no record; the log line is what tells the two
    // apart.
    EXPECT_EQ(preferences::load_main_window_bounds(state->app_pool()), std::nullopt);
    EXPECT_EQ(logs.count(line) - before, 1u) << logs.text();
}

// Gives each test a window list with one hidden window labelled "main", which set_window_chrome
// needs before it will store a choice.
class WindowChromeCommands : public test::PreferenceCommands {
protected:
    void SetUp() override {
        PreferenceCommands::SetUp();
        // The flag is not part of the fixture's state and keeps its value between tests, so it is
        // reset both before and after each one.
        preferences::set_chrome_fell_back(false);
        h.app->windows = std::make_shared<framework::Windows>();
        context::WindowConfig main;
        main.label = "main";
        main.visible = false;
        ASSERT_TRUE(h.app->windows->create(main));
    }
    void TearDown() override { preferences::set_chrome_fell_back(false); }
};

// This build offers only the system frame, so every status reads the same.
constexpr const char* kSystemStatus =
    R"({"chrome":"system","draw":"none","supported":false,"options":["system"],"app_needs_xwayland":false})";

TEST_F(WindowChromeCommands, ChoicesAreStoredAndTakeEffectAsSystem) {
    EXPECT_TRUE(Succeeds(h.call("get_window_chrome"), kSystemStatus));
    // The row keeps the choice as it was asked for, while the status shows what is in effect.
    // Setting "app" stores "app" and still answers "system".
    for (const char* choice : {"app", "adwaita", "system"}) {
        EXPECT_TRUE(Succeeds(h.call("set_window_chrome", std::string(R"({"chrome":")") + choice + "\"}"), kSystemStatus));
        const auto row = setting("ui.window_chrome");
        ASSERT_TRUE(row);
        EXPECT_EQ(row->value, choice);
        EXPECT_EQ(row->value_type, "string");
        // The reader gives the stored choice too, not the one in effect.
        EXPECT_EQ(preferences::read_window_chrome(state->app_pool()), preferences::chrome_from_name(choice));
        EXPECT_TRUE(Succeeds(h.call("get_window_chrome"), kSystemStatus));
    }
}

TEST_F(WindowChromeCommands, OnlyTheExactNamesAreAccepted) {
    for (const char* text : {"App", " app", "", "SYSTEM"}) {
        // Case and spaces count, and the refusal quotes the text as it came. The last raw string
        // needs the delimiter x because its own text contains a closing bracket followed by a
        // quotation mark.
        EXPECT_TRUE(Fails(h.call("set_window_chrome", std::string(R"({"chrome":")") + text + "\"}"),
                          std::string(R"("set_window_chrome: unsupported value ')") + text +
                              R"x(' (expected system, adwaita, app)")x"));
    }
    EXPECT_FALSE(setting("ui.window_chrome"));
}

TEST_F(WindowChromeCommands, StoredTextsReadAsTheirChoice) {
    // Reading is more lenient than setting: "App" and the empty text, which the command refuses,
    // are read as System.
    const std::pair<const char*, preferences::WindowChrome> cases[] = {
        {"app", preferences::WindowChrome::App},       {"adwaita", preferences::WindowChrome::Adwaita},
        {"system", preferences::WindowChrome::System}, {"App", preferences::WindowChrome::System},
        {"", preferences::WindowChrome::System},
    };
    for (const auto& [stored, want] : cases) {
        put_setting("ui.window_chrome", stored);
        EXPECT_EQ(preferences::read_window_chrome(state->app_pool()), want) << stored;
    }
    auto& logs = test::LogCapture::instance();
    const std::string line = R"(warning larkspin::preferences: reading the window chrome preference failed)"
                             R"( err="database error: no such table: app_setting")";
    const auto before = logs.count(line);
    break_settings_table();
    // A failed read also gives System, but leaves exactly one warning in the log.
    EXPECT_EQ(preferences::read_window_chrome(state->app_pool()), preferences::WindowChrome::System);
    EXPECT_EQ(logs.count(line) - before, 1u) << logs.text();
    // The status command still succeeds without the table, whereas the bounds getter reports the
    // database error.
    EXPECT_TRUE(Succeeds(h.call("get_window_chrome"), kSystemStatus));
}

TEST_F(WindowChromeCommands, WithoutAMainWindowNothingIsStored) {
    // An empty list takes the place of the one from SetUp. The main window is looked for before
    // the write, so the refusal leaves no row behind.
    h.app->windows = std::make_shared<framework::Windows>();
    EXPECT_TRUE(Fails(h.call("set_window_chrome", R"({"chrome":"app"})"), R"("window chrome: no main window")"));
    EXPECT_FALSE(setting("ui.window_chrome"));
}

// The flag is cleared by any successful change, even one to "system".
TEST_F(WindowChromeCommands, ASuccessfulChangeClearsTheFallBack) {
    preferences::set_chrome_fell_back(true);
    EXPECT_TRUE(Succeeds(h.call("set_window_chrome", R"({"chrome":"system"})"), kSystemStatus));
    EXPECT_FALSE(preferences::chrome_fell_back());
}

TEST_F(WindowChromeCommands, AFailedWriteRestoresTheFallBack) {
    // Writes have to be refused before the first call, as the test ends by checking that no row
    // was stored.
    refuse_setting_writes();
    // Both starting values are tried, because a command that left a fixed value behind after a
    // failed write would pass with just one of them.
    for (const bool fell_back : {true, false}) {
        preferences::set_chrome_fell_back(fell_back);
        EXPECT_TRUE(Fails(h.call("set_window_chrome", R"({"chrome":"app"})"), R"("database error: refused")"));
        EXPECT_EQ(preferences::chrome_fell_back(), fell_back);
    }
    EXPECT_FALSE(setting("ui.window_chrome"));
}

TEST(WindowChromeStatus, FollowsWhatTheBuildOffers) {
    using preferences::ChromeSupport;
    using preferences::WindowChrome;
    // Two steps: effective_chrome lowers the choice to what the support flags allow, then
    // parse_window_chrome builds the status from that result and the same flags.
    const auto json = [](WindowChrome c, ChromeSupport s) {
        return wire::to_json(preferences::parse_window_chrome(preferences::effective_chrome(c, s), s));
    };
    EXPECT_EQ(json(WindowChrome::App, {}), kSystemStatus);
    // The third flag alone makes supported true, although "system" is still the only option; it
    // shows up as app_needs_xwayland.
    EXPECT_EQ(json(WindowChrome::System, {false, false, true}),
              R"({"chrome":"system","draw":"none","supported":true,"options":["system"],"app_needs_xwayland":true})");
    // The first flag offers "app". Of the cases here, this is the only one in which draw is
    // "titlebar".
    EXPECT_EQ(json(WindowChrome::App, {true, false, false}),
              R"({"chrome":"app","draw":"titlebar","supported":true,"options":["system","app"],"app_needs_xwayland":false})");
    EXPECT_EQ(json(WindowChrome::Adwaita, {true, true, false}),
              R"({"chrome":"adwaita","draw":"none","supported":true,"options":["system","adwaita","app"],"app_needs_xwayland":false})");
    // Without the second flag "adwaita" is not on offer, and the choice falls back to "system",
    // not to "app", even though "app" is available.
    EXPECT_EQ(json(WindowChrome::Adwaita, {true, false, false}),
              R"({"chrome":"system","draw":"none","supported":true,"options":["system","app"],"app_needs_xwayland":false})");
}

// The text has to be a # and exactly six hex digits of either case, with no spaces trimmed and no
// short form. For greys the dark limit lies between 127 and 128: #7F7F7F is dark, #808080 is not.
TEST(FrameColors, ParsesSixHexDigitsAndJudgesDarkness) {
    using frame_colors::FrameColors;
    const std::pair<const char*, std::optional<FrameColors>> cases[] = {
        {"#000000", FrameColors{0, 0, 0, true}},
        {"#FFFFFF", FrameColors{255, 255, 255, false}},
        {"#ffffff", FrameColors{255, 255, 255, false}},
        {"#808080", FrameColors{128, 128, 128, false}},
        {"#7F7F7F", FrameColors{127, 127, 127, true}},
        {"#1e2A3b", FrameColors{0x1e, 0x2a, 0x3b, true}},
        {"#fff", std::nullopt},
        {"ffffff", std::nullopt},
        {"#ggffff", std::nullopt},
        {" #ffffff", std::nullopt},
        {"#fffffff", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(frame_colors::parse(text), want) << text;
}

TEST_F(WindowBoundsCommands, FrameColoursAreRecordedAndARefusalKeepsThem) {
    EXPECT_TRUE(Succeeds(h.call("set_window_frame_colors", R"({"background":"#202020"})"), "null"));
    EXPECT_EQ(frame_colors::current(), (frame_colors::FrameColors{0x20, 0x20, 0x20, true}));
    // The refusal quotes the text with its leading space, so nothing was trimmed before the check.
    EXPECT_TRUE(Fails(h.call("set_window_frame_colors", R"({"background":" #fff"})"),
                      R"("set_window_frame_colors: expected #rrggbb, got ' #fff'")"));
    // The refused call has not touched the colours: the values from the first call are still
    // current.
    EXPECT_EQ(frame_colors::current(), (frame_colors::FrameColors{0x20, 0x20, 0x20, true}));
}

}  // namespace
}  // namespace larkspin
