/*
 * Turns two stored text settings into an optional format and bitrate pair. transcode_choice reads
 * the format first and stops without a recognised one, so a stored bitrate alone has no effect.
 * The format also goes into the bitrate parser, because the fallback differs per format. Failed
 * reads end inside setting_text, which turns them into an absent value.
 */
#include "app/remote_library/transfers/transcode_choice.hpp"

#include <charconv>
#include <string>

#include "app/preferences/setting_read.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::remote_library::transfers {

namespace {

constexpr std::string_view kFormatKey = preferences::setting::transcode_format.key;
constexpr std::string_view kBitrateKey = preferences::setting::transcode_bitrate.key;
constexpr std::uint32_t kLowestBitrate = 32;
constexpr std::uint32_t kHighestBitrate = 512;

std::uint32_t default_bitrate(TranscodeFormat format) { return format == TranscodeFormat::Mp3 ? 192 : 128; }

std::optional<std::string> setting_text(db::Pool& pool, std::string_view key) {
    auto value = preferences::stored_text(pool, preferences::SettingScope::Profile, key);
    if (!value) return std::nullopt;
    return std::move(*value);
}

}  // namespace

std::string_view wire_name(TranscodeFormat format) noexcept {
    return format == TranscodeFormat::Mp3 ? "mp3" : "opus";
}

std::optional<TranscodeFormat> parse_transcode_format(std::string_view text) {
    const auto trimmed = text::trim_white_space(text);
    if (trimmed == "mp3") return TranscodeFormat::Mp3;
    if (trimmed == "opus") return TranscodeFormat::Opus;
    return std::nullopt;
}

std::uint32_t parse_transcode_bitrate(std::optional<std::string_view> text, TranscodeFormat format) {
    if (!text) return default_bitrate(format);
    auto digits = text::trim_white_space(*text);
    // from_chars takes no plus sign, so one is dropped here; the next test then turns down "++192"
    // and a lone "+".
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return default_bitrate(format);
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text has to be consumed: "320k" stops at the k and gives the default. 4294967296
    // overflows and also gives the default, while 4000 fits and is lowered to 512, and 0 is raised
    // to 32.
    if (ec != std::errc{} || end != digits.data() + digits.size()) return default_bitrate(format);
    if (value < kLowestBitrate) return kLowestBitrate;
    if (value > kHighestBitrate) return kHighestBitrate;
    return value;
}

std::optional<TranscodeChoice> transcode_choice(db::Pool& pool) {
    const auto format_text = setting_text(pool, kFormatKey);
    if (!format_text) return std::nullopt;
    const auto format = parse_transcode_format(*format_text);
    if (!format) return std::nullopt;
    const auto bitrate_text = setting_text(pool, kBitrateKey);
    // The view points into bitrate_text, which must stay alive until the parser returns.
    return TranscodeChoice{*format, parse_transcode_bitrate(bitrate_text ? std::optional<std::string_view>(*bitrate_text)
                                                                         : std::nullopt,
                                                            *format)};
}

}  // namespace larkspin::remote_library::transfers
