#include "core/playback/hls/playlist.hpp"

#include <algorithm>
#include <cmath>

#include "core/base/decimal.hpp"
#include "core/base/strings.hpp"
#include "core/text/trimmed_lines.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::hls {

namespace {

constexpr std::string_view kStreamInf = "#EXT-X-STREAM-INF";
// Durations outside (0, 3600] seconds are taken for typing errors, not intent.
constexpr double kLongestDuration = 3600.0;

std::string_view skip_marks_and_space(std::string_view text) noexcept {
    return text::trim_start_white_space(text::skip_byte_order_marks(text));
}

std::optional<double> plausible_duration(std::string_view text) noexcept {
    const auto value = base::parse_double(text::trim_white_space(text));
    if (!value || !std::isfinite(*value) || *value <= 0.0 || *value > kLongestDuration) return std::nullopt;
    return value;
}

struct PendingStream {
    std::optional<std::uint64_t> bandwidth;
    std::optional<std::string> codecs;
};

tl::expected<HlsPlaylist, HlsError> parse_master(const std::vector<std::string_view>& lines) {
    constexpr std::string_view kStreamInfTag = "#EXT-X-STREAM-INF:";
    constexpr std::string_view kMediaTag = "#EXT-X-MEDIA:";
    Master master;
    std::optional<PendingStream> pending;
    for (const std::string_view line : lines) {
        if (line.starts_with(kStreamInfTag)) {
            const std::string_view attributes = line.substr(kStreamInfTag.size());
            PendingStream stream;
            if (const auto bandwidth = attribute_value(attributes, "BANDWIDTH"))
                stream.bandwidth = base::parse_unsigned_decimal<std::uint64_t>(*bandwidth);
            if (const auto codecs = attribute_value(attributes, "CODECS")) stream.codecs = std::string(*codecs);
            pending = std::move(stream);
        } else if (line.starts_with(kMediaTag)) {
            const std::string_view attributes = line.substr(kMediaTag.size());
            const auto type = attribute_value(attributes, "TYPE");
            if (type && base::equals_lower_ascii(*type, "audio"))
                if (const auto uri = attribute_value(attributes, "URI")) master.audio_uris.emplace_back(*uri);
        } else if (line.starts_with('#')) {
            continue;
        } else if (pending) {
            master.variants.push_back(HlsVariant{pending->bandwidth, std::string(line), std::move(pending->codecs)});
            pending.reset();
        }
    }
    if (master.variants.empty() && master.audio_uris.empty()) return tl::unexpected(HlsError::NothingToPlay);
    return master;
}

tl::expected<HlsPlaylist, HlsError> parse_media(const std::vector<std::string_view>& lines) {
    constexpr std::string_view kTargetDuration = "#EXT-X-TARGETDURATION:";
    constexpr std::string_view kMediaSequence = "#EXT-X-MEDIA-SEQUENCE:";
    constexpr std::string_view kKey = "#EXT-X-KEY:";
    constexpr std::string_view kExtinf = "#EXTINF:";
    Media media;
    std::uint64_t next_sequence = 0;
    double pending_duration = 0.0;  // 0: none, since real durations are above 0
    for (const std::string_view line : lines) {
        if (line.starts_with(kTargetDuration)) {
            if (const auto target = plausible_duration(line.substr(kTargetDuration.size())))
                media.target_duration = *target;
        } else if (line.starts_with(kMediaSequence)) {
            next_sequence = base::parse_unsigned_decimal<std::uint64_t>(
                                text::trim_white_space(line.substr(kMediaSequence.size())))
                                .value_or(0);
        } else if (line.starts_with(kKey)) {
            const auto method = attribute_value(line.substr(kKey.size()), "METHOD");
            if (!method || !base::equals_lower_ascii(*method, "none")) return tl::unexpected(HlsError::Encrypted);
        } else if (line.starts_with("#EXT-X-MAP")) {
            return tl::unexpected(HlsError::FragmentedMp4);
        } else if (line.starts_with("#EXT-X-BYTERANGE")) {
            return tl::unexpected(HlsError::ByteRanges);
        } else if (line.starts_with("#EXT-X-ENDLIST")) {
            media.ended = true;
        } else if (line.starts_with(kExtinf)) {
            const std::string_view rest = line.substr(kExtinf.size());
            pending_duration = plausible_duration(rest.substr(0, rest.find(','))).value_or(0.0);
        } else if (line.starts_with('#')) {
            continue;
        } else {
            const double duration = pending_duration > 0.0 ? pending_duration : media.target_duration;
            media.segments.push_back(HlsSegment{std::string(line), duration, next_sequence});
            pending_duration = 0.0;
            ++next_sequence;
        }
    }
    if (media.segments.empty() && media.ended) return tl::unexpected(HlsError::NothingToPlay);
    return media;
}

// Lower bandwidth is better for the fallback pick; an unknown one counts as the worst.
std::uint64_t fallback_rank(const HlsVariant& variant) noexcept {
    return variant.bandwidth.value_or(UINT64_MAX);
}

}  // namespace

std::string_view error_text(HlsError error) noexcept {
    switch (error) {
        case HlsError::NotHls: return "not an HLS playlist";
        case HlsError::Encrypted: return "the segments are encrypted";
        case HlsError::FragmentedMp4: return "the segments are fragmented MP4";
        case HlsError::ByteRanges: return "the segments are byte ranges of one file";
        case HlsError::NothingToPlay: return "the playlist names nothing to play";
    }
    return "not an HLS playlist";
}

bool is_hls_playlist(std::string_view text) noexcept {
    const std::string_view rest = skip_marks_and_space(text);
    return rest.size() >= 7 && rest.starts_with("#EXTM3U") && rest.find("#EXT-X-") != std::string_view::npos;
}

tl::expected<HlsPlaylist, HlsError> parse_playlist(std::string_view text) {
    if (!is_hls_playlist(text)) return tl::unexpected(HlsError::NotHls);
    const std::vector<std::string_view> lines = text::trimmed_lines(skip_marks_and_space(text));
    for (const std::string_view line : lines)
        if (line.starts_with(kStreamInf)) return parse_master(lines);
    return parse_media(lines);
}

std::optional<std::string_view> attribute_value(std::string_view list, std::string_view name) noexcept {
    std::size_t at = 0;
    while (true) {
        const std::size_t equals = list.find('=', at);
        if (equals == std::string_view::npos) return std::nullopt;
        const std::string_view key = text::trim_white_space(list.substr(at, equals - at));
        const std::size_t start = equals + 1;
        std::string_view value;
        if (start < list.size() && list[start] == '"') {
            const std::size_t close = list.find('"', start + 1);
            if (close == std::string_view::npos) return std::nullopt;
            value = list.substr(start + 1, close - start - 1);
            const std::size_t comma = list.find(',', close + 1);
            at = comma == std::string_view::npos ? list.size() : comma + 1;
        } else {
            const std::size_t comma = list.find(',', start);
            const std::size_t end = comma == std::string_view::npos ? list.size() : comma;
            value = list.substr(start, end - start);
            at = comma == std::string_view::npos ? list.size() : comma + 1;
        }
        if (base::equals_ignore_ascii_case(key, name)) return value;
    }
}

bool is_audio_variant(const HlsVariant& variant) {
    if (!variant.codecs) return true;
    const std::string_view codecs = *variant.codecs;
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = codecs.find(',', from);
        const std::size_t end = comma == std::string_view::npos ? codecs.size() : comma;
        const std::string piece = base::to_lower_ascii(text::trim_white_space(codecs.substr(from, end - from)));
        if (piece.empty()) return false;
        if (!piece.starts_with("mp4a") && !piece.starts_with("mp3") && piece != "ac-3") return false;
        if (comma == std::string_view::npos) return true;
        from = comma + 1;
    }
}

std::optional<std::string> pick_variant(const Master& master) {
    if (!master.audio_uris.empty()) return master.audio_uris.front();
    if (master.variants.empty()) return std::nullopt;
    const HlsVariant* best_audio = nullptr;
    for (const HlsVariant& variant : master.variants)
        if (is_audio_variant(variant) &&
            (!best_audio || variant.bandwidth.value_or(0) >= best_audio->bandwidth.value_or(0)))
            best_audio = &variant;
    if (best_audio) return best_audio->uri;
    const HlsVariant* smallest = &master.variants.front();
    for (const HlsVariant& variant : master.variants)
        if (fallback_rank(variant) < fallback_rank(*smallest)) smallest = &variant;
    return smallest->uri;
}

}  // namespace larkspin::hls
