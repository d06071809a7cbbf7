/*
 * Turns a byte source into a PlaybackStream by probing its container, choosing one audio track and
 * making that track's decoder. Each stage that fails returns a StreamError at once, so no
 * half-built stream reaches the caller. What the track states about its length, start and rate is
 * gathered in a FrameworkSource, which hands the reader and the decoder to the stream together.
 */
#include "core/playback/stream/open_track_decoder.hpp"

#include <algorithm>

#include "core/audio_format/registration.hpp"
#include "core/media/codec_registry.hpp"
#include "core/media/media_source.hpp"
#include "core/media/probe.hpp"

namespace larkspin::host_impl {

namespace {
constexpr std::size_t kSourceBuffer = 65536;
constexpr std::uint64_t kDefaultMaxFramesPerPacket = 16384;

// The first audio track flagged as default, else the first audio track.
const media::Track* default_audio_track(const media::FormatReader& reader) {
    const media::Track* first = nullptr;
    for (const auto& track : reader.tracks()) {
        if (track.params.kind != media::CodecKind::Audio) continue;
        if (track.is_default) return &track;
        if (!first) first = &track;
    }
    return first;
}

// Whole milliseconds, rounded down. The time base is preferred to the sample rate; with neither,
// or without a frame count, the length stays unknown. 441000 frames at 44100 Hz and no time base
// give 10000.
std::optional<std::uint64_t> duration_ms(const media::CodecParams& params) {
    if (!params.n_frames) return std::nullopt;
    if (params.time_base) {
        media::Time t = params.time_base->to_time(*params.n_frames);
        return t.seconds * 1000 + t.nanos / 1'000'000;
    }
    if (params.sample_rate && *params.sample_rate > 0) return *params.n_frames * 1000 / *params.sample_rate;
    return std::nullopt;
}

// The longest packet in timestamp units, estimated from the frames per packet.
std::uint64_t packet_duration_estimate(const media::CodecParams& params) {
    std::uint64_t frames = params.max_frames_per_packet.value_or(kDefaultMaxFramesPerPacket);
    // 0 stands for no estimate; these checks also keep the divisor below from being zero.
    if (!params.time_base || !params.sample_rate || *params.sample_rate == 0 || params.time_base->numer == 0) return 0;
    // Frames over the rate are seconds, and dividing by numer/denom makes them timestamp units:
    // 1152 frames at 44100 Hz in a 1/1000 base give 1152000 / 44100, cut to 26. The products are
    // taken in 128 bits so that they do not wrap before the division.
    unsigned __int128 num = static_cast<unsigned __int128>(frames) * params.time_base->denom;
    unsigned __int128 den = static_cast<unsigned __int128>(*params.sample_rate) * params.time_base->numer;
    return static_cast<std::uint64_t>(num / den);
}
}  // namespace

playback::StreamResult<playback::PlaybackStream> open_track_decoder(std::unique_ptr<media::ReadSeek> source,
                                                                       const std::optional<std::string>& extension_hint,
                                                                       std::any context, std::string label) {
    auto media_source = std::make_unique<media::MediaSource>(std::move(source), kSourceBuffer);
    media::Hint hint{extension_hint, std::nullopt};
    auto reader = audio_format::decoder_probe().format(hint, std::move(media_source));
    if (!reader) return tl::unexpected(playback::StreamError::from_media(playback::StreamError::Kind::Open, "probe: ", reader.error()));

    // The track belongs to the reader, which must stay alive while its values are copied below.
    const media::Track* track = default_audio_track(**reader);
    if (!track) return tl::unexpected(playback::StreamError{playback::StreamError::Kind::Open, "no decodable track"});
    if (track->params.codec == media::codec::kNull) return tl::unexpected(playback::StreamError{playback::StreamError::Kind::Open, "track has no audio codec params"});

    auto decoder = audio_format::codec_registry().make(track->params, media::DecoderOptions{.trim = true, .verify = true});
    if (!decoder) return tl::unexpected(playback::StreamError::from_media(playback::StreamError::Kind::Open, "codec init: ", decoder.error()));

    playback::FrameworkSource parts;
    parts.track_id = track->id;
    parts.start_ts = track->params.start_ts;
    if (track->params.n_frames) {
        std::int64_t end = track->params.start_ts + static_cast<std::int64_t>(*track->params.n_frames);
        // A negative end stays unset: a start of -1000 with a length of 500 would end at -500.
        if (end >= 0) parts.declared_end = end;
    }
    parts.duration_ms = duration_ms(track->params);
    parts.sample_rate = track->params.sample_rate;
    parts.packet_duration_estimate = packet_duration_estimate(track->params);
    // Read before the move below, which leaves *decoder null.
    parts.codec_name = codec_display_name((*decoder)->codec_info().short_name);
    parts.decoder = std::move(*decoder);
    parts.reader = std::move(*reader);
    return playback::PlaybackStream(std::move(parts), std::move(context), std::move(label));
}

}  // namespace larkspin::host_impl
