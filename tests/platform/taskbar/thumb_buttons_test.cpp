// The taskbar glyphs and buttons: the rasterised coverage equals each glyph's
// area at every size, colours follow the theme, and the buttons follow the
// playing flag and the tooltips.
#include <gtest/gtest.h>

#include <atomic>
#include <numeric>

#include "platform/taskbar/thumb_buttons.hpp"

namespace larkspin::test {
namespace {

using taskbar::Glyph;

// Checks the drawing and the behaviour of the taskbar buttons without a taskbar. Glyph outlines
// are measured as polygons and compared with the summed alpha of the drawn icons, then single
// pixels are checked for theme colour and smooth edges. The last test feeds player messages
// through relay_player_state into one atomic flag, whose value carries over from message to
// message, and checks the button set, icon sizes and click dispatch.
double polygon_area(const taskbar::Polygon& p) {
    double twice = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const auto& a = p[i];
        // The modulo joins the last corner back to the first; without that edge the sum would not
        // be the area of a closed outline.
        const auto& b = p[(i + 1) % p.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    // The sum is negative for one winding direction, so the absolute value lets outlines run
    // either way. It is also twice the area, hence the halving.
    return std::abs(twice) / 2;
}

TEST(TaskbarGlyphs, CoverageEqualsTheShapesArea) {
    for (const Glyph g : {Glyph::Previous, Glyph::Play, Glyph::Pause, Glyph::Next}) {
        double design_area = 0;
        // Adding the shapes' areas matches the drawn coverage only while the shapes of one glyph
        // do not overlap.
        for (const auto& shape : taskbar::glyph_shapes(g)) design_area += polygon_area(shape);
        for (const int size : {16, 20, 32, 64}) {
            const auto icon = taskbar::draw_icon(g, size, taskbar::Theme::Dark);
            ASSERT_EQ(icon.bgra.size(), static_cast<std::size_t>(size * size * 4));
            double alpha_sum = 0;
            // Alpha is the fourth byte of each pixel, so a fully covered pixel adds 1 and a half
            // covered one about 0.5.
            for (std::size_t i = 3; i < icon.bgra.size(); i += 4) alpha_sum += icon.bgra[i] / 255.0;
            // Outlines are laid out on a 16 by 16 grid and area grows with the square of the
            // scale: at size 32 the factor is 2 * 2 = 4.
            const double expected = design_area * (size / 16.0) * (size / 16.0);
            EXPECT_NEAR(alpha_sum, expected, expected * 0.005) << int(g) << " at " << size;
        }
    }
}

TEST(TaskbarGlyphs, ColoursFollowTheTheme) {
    for (const auto& [theme, shade] : {std::pair{taskbar::Theme::Light, 31}, std::pair{taskbar::Theme::Dark, 255}}) {
        const auto icon = taskbar::draw_icon(Glyph::Pause, 16, theme);
        // Inside a bar, outside, and on the triangle's slanted edge of another glyph.
        const auto pixel = [&](int x, int y) { return &icon.bgra[(y * 16 + x) * 4]; };
        // Pixel (5, 8) starts at byte (8 * 16 + 5) * 4 = 532; bytes 0 and 2 are blue and red, byte
        // 3 is alpha.
        EXPECT_EQ(pixel(5, 8)[0], shade);
        EXPECT_EQ(pixel(5, 8)[2], shade);
        EXPECT_EQ(pixel(5, 8)[3], 255);
        EXPECT_EQ(pixel(0, 0)[3], 0);
        EXPECT_EQ(pixel(0, 0)[0], 0);
    }
    const auto play = taskbar::draw_icon(Glyph::Play, 16, taskbar::Theme::Light);
    bool partial = false;
    // Fainter pixels are left out because rounding grows as alpha falls: half a step in a
    // premultiplied value becomes 0.5 * 255 / 128, about one step, at alpha 128.
    for (std::size_t i = 0; i < play.bgra.size(); i += 4)
        if (play.bgra[i + 3] >= 128 && play.bgra[i + 3] < 255) {
            partial = true;
            // Back from premultiplied 8-bit values: the colour within one step.
            EXPECT_NEAR(play.bgra[i], 31, 1);
        }
    EXPECT_TRUE(partial);  // the slanted edges are anti-aliased
}

TEST(TaskbarButtons, FollowThePlayingFlagAndCutTooltips) {
    taskbar::ButtonTexts texts{"Prev", "Play", "Pause", std::string(300, 'n')};
    auto idle = taskbar::build_buttons(texts, false);
    EXPECT_EQ(idle[1].glyph, Glyph::Play);
    EXPECT_EQ(idle[1].tooltip, u"Play");
    EXPECT_EQ(idle[2].tooltip.size(), taskbar::kTooltipUnits);
    auto playing = taskbar::build_buttons(texts, true);
    EXPECT_EQ(playing[1].glyph, Glyph::Pause);
    EXPECT_EQ(playing[1].tooltip, u"Pause");
    EXPECT_EQ(taskbar::icon_size(12), 16);
    EXPECT_EQ(taskbar::icon_size(96), 64);
    EXPECT_EQ(taskbar::icon_size(20), 20);

    std::atomic<bool> flag{false};
    std::vector<bool> refreshes;
    // The result is true only when the flag flips. "loading" leaves it set, so the second
    // "playing" changes nothing; "paused" clears it, and "idle" and "ended" find it already clear.
    for (const char* state : {"playing", "loading", "playing", "paused", "idle", "ended"})
        refreshes.push_back(taskbar::relay_player_state(flag, std::string(R"({"state":")") + state + "\"}"));
    EXPECT_EQ(refreshes, (std::vector<bool>{true, false, false, true, false, false}));
    EXPECT_FALSE(taskbar::relay_player_state(flag, "not json"));

    // Only a text "state" counts, compared byte for byte; an unreadable payload
    // changes nothing.
    struct Case {
        const char* payload;
        bool refresh;
        bool playing_after;
    };
    // Starting from true makes an ignored payload, which keeps the flag, distinguishable from one
    // that clears it.
    flag = true;
    // The rows share the flag, so their order matters: each starts from the playing_after of the
    // row before. "Playing" with a capital clears the flag, which is why the "playing" row after
    // it reports a refresh.
    for (const Case& c : {Case{R"({"state":"playing"} x)", false, true}, Case{R"({"state":1})", false, true},
                          Case{R"({"other":"paused"})", false, true}, Case{R"({"state":"Playing"})", true, false},
                          Case{R"({"x":1,"state":"playing","y":"paused"})", true, true},
                          Case{R"({"state":""})", true, false},
                          // The record's array form: the state as its one element.
                          Case{R"(["playing"])", true, true}, Case{R"([])", false, true}}) {
        EXPECT_EQ(taskbar::relay_player_state(flag, c.payload), c.refresh) << c.payload;
        EXPECT_EQ(flag.load(), c.playing_after) << c.payload;
    }

    std::vector<int> clicked;
    taskbar::ButtonActions actions{[&] { clicked.push_back(1); }, [&] { clicked.push_back(2); },
                                   [&] { clicked.push_back(3); }};
    for (const int id : {1, 2, 3}) EXPECT_TRUE(taskbar::on_button(actions, id));
    // An unknown id returns false and runs no action, so the list below still holds just three
    // clicks.
    EXPECT_FALSE(taskbar::on_button(actions, 4));
    EXPECT_EQ(clicked, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace larkspin::test
