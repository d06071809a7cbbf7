/*
 * Turns a tag's text items into checked numbers. read_tag_values looks up each of the four values
 * independently, and each text goes through trimming, a strict parse of the whole string and a
 * range check. Failure at any stage gives an absent value, not an error. Nothing is kept between
 * calls.
 */
#include "core/scanner/replay_gain/tag_values.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <variant>

#include "core/base/strings.hpp"
#include "core/canonical/names.hpp"

namespace larkspin::scanner::replay_gain {

namespace {

constexpr std::string_view kR128TrackGainKey = "r128_track_gain";
constexpr std::string_view kR128AlbumGainKey = "r128_album_gain";
constexpr double kR128ToReplayGainDb = 5.0;  // -18 LUFS against -23 LUFS

// The whole text as a decimal floating-point number; a leading "+" is accepted
// as the ordinary number readers accept it.
std::optional<double> parse_gain_decimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // Without this check "+-3" would lose its plus and be read as -3.
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects trailing characters, so "3.2x" is no number.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::string_view> replay_gain_text_of_key(const Tag& tag, std::string_view lower_key) {
    for (const auto& item : tag.items) {
        if (!base::equals_lower_ascii(item.key, lower_key)) continue;
        if (const auto* text = std::get_if<ItemText>(&item.value)) return std::string_view(text->text);
        // The first item with the key decides: if it holds no text, later items with the same key
        // are not consulted.
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<double> replay_gain_gain_of(const Tag& tag, ItemField field, std::string_view r128_key) {
    // A ReplayGain text that fails parse_db, such as "-99 dB", falls through to the R128 key just
    // like a missing one.
    if (auto text = tag.text(field))
        if (auto gain = parse_db(*text)) return gain;
    if (auto text = replay_gain_text_of_key(tag, r128_key)) return parse_r128_gain(*text);
    return std::nullopt;
}

std::optional<double> replay_gain_peak_of(const Tag& tag, ItemField field) {
    auto text = tag.text(field);
    return text ? parse_peak(*text) : std::nullopt;
}

}  // namespace

std::optional<double> parse_db(std::string_view text) {
    text = canonical::trim(text);
    if (text.size() >= 2 && base::equals_lower_ascii(text.substr(text.size() - 2), "db")) {
        text.remove_suffix(2);
        // Trimmed again for the space between number and unit in "-6.5 dB".
        text = canonical::trim(text);
    }
    auto value = parse_gain_decimal(text);
    // from_chars also accepts "nan" and "inf". The negated comparison rejects both, whereas a
    // plain > test would let NaN through.
    if (!value || !(std::fabs(*value) <= kMaxGainDb)) return std::nullopt;
    return value;
}

std::optional<double> parse_r128_gain(std::string_view text) {
    text = canonical::trim(text);
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    // Requires a digit right after an optional sign, which rules out "+-5" before the plus is
    // dropped for from_chars.
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int32_t units = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), units);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // For example -2560 is -10 dB on the R128 scale and becomes -5 dB. The limit of 60 then admits
    // units from -16640 to 14080.
    const double gain = static_cast<double>(units) / 256.0 + kR128ToReplayGainDb;
    if (!(std::fabs(gain) <= kMaxGainDb)) return std::nullopt;
    return gain;
}

std::optional<double> parse_peak(std::string_view text) {
    auto value = parse_gain_decimal(canonical::trim(text));
    // Written as a negated range so that NaN fails as well; zero is refused too.
    if (!value || !(*value > 0.0 && *value <= kMaxPeak)) return std::nullopt;
    return value;
}

ReplayGainTags read_tag_values(const Tag& tag) {
    return {
        .track_gain_db = replay_gain_gain_of(tag, ItemField::ReplayGainTrackGain, kR128TrackGainKey),
        .track_peak = replay_gain_peak_of(tag, ItemField::ReplayGainTrackPeak),
        .album_gain_db = replay_gain_gain_of(tag, ItemField::ReplayGainAlbumGain, kR128AlbumGainKey),
        .album_peak = replay_gain_peak_of(tag, ItemField::ReplayGainAlbumPeak),
    };
}

}  // namespace larkspin::scanner::replay_gain
