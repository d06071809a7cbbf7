/*
 * Turns the JSON a page sends when it asks for a window into a window configuration, and checks
 * what is taken over, defaulted or refused. Both tests pass literals through parse into
 * window_config_from_options, whose result holds either the configuration or an error text.
 */
#include <gtest/gtest.h>

#include "platform/bridge/window_options.hpp"

namespace larkspin::bridge {
namespace {

// Dereferences the result unchecked, so each literal passed in must be well-formed JSON.
wire::Value parse(std::string_view json) { return *wire::Value::parse(json); }

TEST(WindowOptions, APageAsksForAWindowOfTheInterface) {
    const auto config = window_config_from_options(parse(
        R"({"options":{"label":"mini","url":"/index.html?mini=1","title":"Mini","width":340,"height":120,"x":10,"y":20,
            "decorations":false,"alwaysOnTop":true,"skipTaskbar":true,"visible":false}})"));
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->label, "mini");
    // The leading slash is dropped and the query kept: the page is stored relative to the
    // interface's root.
    EXPECT_EQ(config->page, "index.html?mini=1");
    EXPECT_EQ(config->title, "Mini");
    EXPECT_EQ(config->inner_size, (context::LogicalSize{340, 120}));
    EXPECT_EQ(config->position, (context::LogicalPosition{10, 20}));
    EXPECT_FALSE(config->decorations);
    EXPECT_TRUE(config->always_on_top);
    EXPECT_TRUE(config->skip_taskbar);
    EXPECT_FALSE(config->visible);

    // The options may come bare; what they leave out keeps the defaults.
    const auto bare = window_config_from_options(parse(R"({"label":"mini"})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->page, "index.html");
    EXPECT_FALSE(bare->position.has_value());
    EXPECT_TRUE(bare->visible);
}

TEST(WindowOptions, OnlyTheInterfacesOwnPagesAndALabelAreAccepted) {
    // The first two fail for want of a label, the others for their url. One leading slash is fine,
    // as the test above shows, but two would name a host. The javascript row needs the delimiter j
    // because its text contains )" and would end a plain raw string there.
    const char* refused[] = {
        R"({"options":{"url":"index.html"}})",
        R"({"options":{"label":"","url":"index.html"}})",
        R"({"options":{"label":"x","url":"https://example.com/"}})",
        R"({"options":{"label":"x","url":"//example.com/index.html"}})",
        R"j({"options":{"label":"x","url":"javascript:alert(1)"}})j",
        R"({"options":{"label":"x","url":"../../etc/passwd"}})",
        R"({"options":{"label":"x","url":"a\\b.html"}})",
    };
    for (const char* args : refused) EXPECT_FALSE(window_config_from_options(parse(args))) << args;
    // A query may carry anything: it is not a path.
    EXPECT_TRUE(window_config_from_options(parse(R"({"options":{"label":"x","url":"index.html?next=a:b/../c"}})")));
}

}  // namespace
}  // namespace larkspin::bridge
