/*
 * Checks how a log filter picks the threshold for a target and how a record is laid out as text. A
 * filter comes from the built-in defaults or from comma-separated directives, either a bare level
 * or target=level. The threshold of the closest matching target applies, and enabled() then lets a
 * level through when it is at least that severe.
 */
#include "core/logging/filter.hpp"

#include <gtest/gtest.h>

#include "core/logging/log.hpp"

namespace larkspin::logging {
namespace {

using log::Level;

TEST(LogFilter, DefaultsRaiseTheNoisyLayers) {
    const auto f = LogFilter::defaults();
    const std::pair<std::string_view, Level> cases[] = {
        {"larkspin_lib::paths", Level::Info},
        {"larkspin::db", Level::Warn},
        {"larkspin::db::pool", Level::Warn},
        {"larkspin::dbx", Level::Info},  // a name that merely starts the same is not below it
        {"larkspin::formats::mp4", Level::Warn},
        {"larkspin::tags", Level::Error},
        {"larkspin::tags::id3", Level::Error},
        {"", Level::Info},
    };
    for (const auto& [target, want] : cases) EXPECT_EQ(f.threshold(target), want) << target;
    // The threshold itself passes: with Warn set, Warn is logged and Info is not.
    EXPECT_FALSE(f.enabled(Level::Info, "larkspin::db"));
    EXPECT_TRUE(f.enabled(Level::Warn, "larkspin::db"));
    EXPECT_FALSE(f.enabled(Level::Warn, "larkspin::tags"));
    EXPECT_FALSE(f.enabled(Level::Debug, "larkspin_lib::paths"));
}

TEST(LogFilter, ParsesDirectives) {
    struct Case {
        std::string_view text;
        std::string_view target;
        Level want;
    };
    // The pair for larkspin and larkspin::db appears in both orders to show that the longer target
    // wins, not the later directive. Spaces and letter case do not matter, and "warning" is read
    // as warn.
    const Case cases[] = {
        {"debug", "larkspin_lib::paths", Level::Debug},
        {"warn,larkspin::db=trace", "larkspin::db::pool", Level::Trace},
        {"warn,larkspin::db=trace", "larkspin_lib::paths", Level::Warn},
        {"larkspin=error,larkspin::db=debug", "larkspin::db", Level::Debug},  // the most specific wins
        {"larkspin::db=debug,larkspin=error", "larkspin::db", Level::Debug},
        {"larkspin=error", "larkspin::x", Level::Error},
        {"larkspin=error", "other", Level::Info},  // no default given: info
        {" Warning , larkspin::x = OFF ", "larkspin::x", Level::Off},
        {" Warning , larkspin::x = OFF ", "y", Level::Warn},
    };
    for (const auto& c : cases) {
        const auto f = LogFilter::parse(c.text);
        ASSERT_TRUE(f) << c.text;
        EXPECT_EQ(f->threshold(c.target), c.want) << c.text << " / " << c.target;
    }
    // Off lies above Error, so even errors are silenced.
    EXPECT_FALSE(LogFilter::parse("larkspin::x=off")->enabled(Level::Error, "larkspin::x"));
}

TEST(LogFilter, RefusesTextThatDoesNotParse) {
    // A single bad directive refuses the whole text: "info" alone would parse, but "larkspin::db"
    // without "=level" is no level name.
    for (std::string_view text : {"", " , ", "loud", "larkspin::db=loud", "=debug", "info,larkspin::db"}) {
        EXPECT_FALSE(LogFilter::parse(text)) << "'" << text << "'";
    }
}

TEST(LogRecord, FieldsFollowTheMessage) {
    // Text with a space and empty text are quoted so that a field's end stays visible; "x",
    // numbers and booleans are written bare.
    EXPECT_EQ(log::format_record("larkspin_lib::paths", "dir not found",
                                 {{"path", "/a b/c"}, {"n", 3}, {"ok", true}, {"plain", "x"}, {"empty", ""}}),
              "larkspin_lib::paths: dir not found path=\"/a b/c\" n=3 ok=true plain=x empty=\"\"");
    EXPECT_EQ(log::format_record("t", "m", {{"q", "say \"hi\""}, {"neg", -4}}), "t: m q=\"say \\\"hi\\\"\" neg=-4");
}

}  // namespace
}  // namespace larkspin::logging
