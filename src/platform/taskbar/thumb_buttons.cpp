/*
 * Turns the player's state and the label texts into three buttons and maps clicks back to actions.
 * relay_player_state() keeps the shared playing flag and reports real changes; build_buttons()
 * takes that state as a plain bool and picks the middle glyph and text. draw_icon() is separate:
 * it rasterises a glyph's polygons and colours the resulting mask.
 */
#include "platform/taskbar/thumb_buttons.hpp"

#include <algorithm>
#include <cmath>

#include "core/base/utf8.hpp"
#include "core/wire/codec.hpp"
#include "core/wire/value.hpp"

namespace larkspin::taskbar {
namespace {

Polygon rectangle(double x, double y, double w, double h) { return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}; }

std::uint8_t premultiplied(std::uint8_t channel, std::uint8_t alpha) {
    return static_cast<std::uint8_t>(std::lround(channel * alpha / 255.0));
}

// Back to straight alpha, as the icon format wants it.
std::uint8_t straight(std::uint8_t channel, std::uint8_t alpha) {
    if (alpha == 255) return channel;
    if (alpha == 0) return 0;
    // Adding 0.5 makes the truncating cast round to nearest: 16 at alpha 128 gives 31.875, then
    // 32.375, then 32. A channel above its alpha would pass 255, hence the clamp.
    const double value = channel / (alpha / 255.0) + 0.5;
    return static_cast<std::uint8_t>(std::clamp(value, 0.0, 255.0));
}

// The text as UTF-16, cut to the tooltip field; a malformed byte reads as U+FFFD.
std::u16string utf16_cut(std::string_view text) {
    std::u16string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end && out.size() < kTooltipUnits) {
        const std::size_t len = wire::detail::utf8_sequence_length(p, end);
        char32_t cp = 0xfffd;
        if (len == 1) cp = p[0];
        else if (len == 2) cp = (p[0] & 0x1f) << 6 | (p[1] & 0x3f);
        else if (len == 3) cp = (p[0] & 0x0f) << 12 | (p[1] & 0x3f) << 6 | (p[2] & 0x3f);
        else if (len == 4) cp = (p[0] & 0x07) << 18 | (p[1] & 0x3f) << 12 | (p[2] & 0x3f) << 6 | (p[3] & 0x3f);
        // A length of 0 marks a malformed sequence: cp keeps U+FFFD and one byte is skipped, so
        // the loop always moves on.
        p += len == 0 ? 1 : len;
        if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
            continue;
        }
        // A surrogate pair goes in whole or not at all: with 258 units written, the text ends
        // there. U+1F3B5 becomes D83C DFB5.
        if (out.size() + 2 > kTooltipUnits) break;
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xd800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xdc00 + (cp & 0x3ff)));
    }
    return out;
}

}  // namespace

std::vector<Polygon> glyph_shapes(Glyph glyph) {
    switch (glyph) {
        case Glyph::Previous: return {rectangle(3, 3, 2, 10), {{13, 3}, {6, 8}, {13, 13}}};
        case Glyph::Play: return {{{5, 3}, {13, 8}, {5, 13}}};
        case Glyph::Pause: return {rectangle(4, 3, 3, 10), rectangle(9, 3, 3, 10)};
        case Glyph::Next: return {{{3, 3}, {10, 8}, {3, 13}}, rectangle(11, 3, 2, 10)};
    }
    return {};
}

int icon_size(int small_icon_metric) noexcept { return std::clamp(small_icon_metric, 16, 64); }

GlyphIcon draw_icon(Glyph glyph, int size, Theme theme) {
    const std::uint8_t shade = theme == Theme::Light ? 31 : 255;
    // Dividing by 16.0 keeps the fraction: at size 24 the scale is 1.5 and the grid point (13, 8)
    // lands on (19.5, 12).
    const auto alpha = rasterise_alpha(glyph_shapes(glyph), size, size / 16.0);
    GlyphIcon icon{size, std::vector<std::uint8_t>(alpha.size() * 4)};
    for (std::size_t i = 0; i < alpha.size(); ++i) {
        const std::uint8_t a = alpha[i];
        const std::uint8_t c = straight(premultiplied(shade, a), a);
        icon.bgra[i * 4 + 0] = c;
        icon.bgra[i * 4 + 1] = c;
        icon.bgra[i * 4 + 2] = c;
        icon.bgra[i * 4 + 3] = a;
    }
    return icon;
}

std::array<ThumbButton, 3> build_buttons(const ButtonTexts& texts, bool playing) {
    // The middle button keeps id 2 whether it shows play or pause, so on_button() needs a single
    // toggle action for both.
    return {ThumbButton{1, Glyph::Previous, utf16_cut(texts.previous)},
            ThumbButton{2, playing ? Glyph::Pause : Glyph::Play, utf16_cut(playing ? texts.pause : texts.play)},
            ThumbButton{3, Glyph::Next, utf16_cut(texts.next)}};
}

bool on_button(const ButtonActions& actions, int id) {
    const std::function<void()>* action = id == 1 ? &actions.previous : id == 2 ? &actions.toggle
                                        : id == 3 ? &actions.next
                                                  : nullptr;
    if (!action) return false;
    // An empty action is skipped, but the id still counts as known.
    if (*action) (*action)();
    return true;
}

bool relay_player_state(std::atomic<bool>& playing, std::string_view payload_json) {
    const auto event = StateEvent::from_json(payload_json);
    if (!event || event->state == "loading") return false;
    const bool now = event->state == "playing";
    // The exchange returns the old flag in one atomic step, so a repeated "playing" gives false
    // and two threads relaying the same change cannot both report it.
    return playing.exchange(now) != now;
}

tl::expected<StateEvent, std::string> StateEvent::from_json(std::string_view text) {
    return wire::from_json<StateEvent>(text);
}

}  // namespace larkspin::taskbar
