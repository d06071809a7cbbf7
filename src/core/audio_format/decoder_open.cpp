/*
 * Turns a byte source into a container reader plus a decoder for its default audio track, and
 * reads stream properties from that pair. Both openers run the same steps and differ only in the
 * wording of their failures. The property probe opens a source, pulls packets until one decodes,
 * and then works out the duration from the best figures it has. Failures travel as text from the
 * openers, while the probes fold them into an empty result.
 */
#include "core/audio_format/decoder_open.hpp"

#include <bit>

#include "core/audio_format/registration.hpp"
#include "core/base/strings.hpp"
#include "core/base/utf8_valid.hpp"
#include "core/media/file_source.hpp"
#include "core/media/media_source.hpp"
#include "core/media/probe.hpp"

namespace larkspin::host_impl {
namespace {

constexpr std::size_t kOpenSourceBuffer = 65536;
// Bounds the work spent on a track whose packets refuse to decode: the 64th failure in a row ends
// the probe.
constexpr int kProbeMaxDecodeAttempts = 64;

// The failure texts of one opener.
struct OpenerTexts {
    // probe and decoder are prefixes that get the underlying error's text appended, hence their
    // trailing colon and space; the other two stand alone.
    std::string_view probe;
    std::string_view no_track;
    std::string_view no_params;
    std::string_view decoder;
};

constexpr OpenerTexts kOpenDecoderTexts = {"the player cannot read this container: ", "the file holds no audio track",
                                           "the audio track has no codec parameters",
                                           "the player cannot decode this stream: "};
constexpr OpenerTexts kOpenFileTexts = {"probe: ", "no decodable track", "track has no audio codec params",
                                        "codec init: "};

tl::expected<OpenedDecoder, std::string> open_with(std::unique_ptr<media::ReadSeek> source,
                                                   const std::optional<std::string>& extension, const OpenerTexts& texts) {
    auto buffered = std::make_unique<media::MediaSource>(std::move(source), kOpenSourceBuffer);
    const media::Hint hint{extension, std::nullopt};
    auto reader = audio_format::decoder_probe().format(hint, std::move(buffered));
    if (!reader) return tl::unexpected(std::string(texts.probe) + reader.error().display());

    const media::Track* track = (*reader)->default_track(media::CodecKind::Audio);
    if (!track) return tl::unexpected(std::string(texts.no_track));
    // A track without a real codec is refused here, before the registry is asked for a decoder.
    if (track->params.kind != media::CodecKind::Audio || track->params.codec == media::codec::kNull)
        return tl::unexpected(std::string(texts.no_params));

    auto decoder = audio_format::codec_registry().make(track->params, media::DecoderOptions{.trim = true, .verify = true});
    if (!decoder) return tl::unexpected(std::string(texts.decoder) + decoder.error().display());

    OpenedDecoder opened;
    opened.track_id = track->id;
    opened.codec_params = track->params;
    opened.time_base = track->params.time_base;
    opened.length = track->params.n_frames;
    // Only frame_count falls back to the leading record. length stays empty then, which keeps
    // probe_stream_info from scaling that figure by the time base.
    opened.frame_count = track->params.n_frames ? track->params.n_frames : (*reader)->leading_record().frames;
    opened.decoder = std::move(*decoder);
    // Moved last, because the leading-record lookup above still goes through this pointer.
    opened.reader = std::move(*reader);
    return opened;
}

// Rounds down to whole milliseconds: 1 s and 999,999,900 ns give 1999.
std::uint64_t time_ms(const media::TimeBase& tb, std::uint64_t ts) {
    const media::Time t = tb.to_time(ts);
    return t.seconds * 1000 + t.nanos / 1'000'000;
}

std::optional<std::uint32_t> channel_count(const media::CodecParams& params) {
    if (!params.channels || params.channels->kind == media::ChannelsDesc::Kind::None) return std::nullopt;
    return static_cast<std::uint32_t>(params.channels->count());
}

}  // namespace

std::string codec_display_name(std::string_view short_name) {
    if (short_name.starts_with("pcm")) return "PCM";
    if (short_name == "opus") return "Opus";
    if (short_name == "vorbis") return "Vorbis";
    if (short_name == "wavpack") return "WavPack";
    return base::to_upper_ascii(short_name);
}

tl::expected<OpenedDecoder, std::string> open_decoder(std::unique_ptr<media::ReadSeek> source,
                                                      const std::optional<std::string>& extension) {
    return open_with(std::move(source), extension, kOpenDecoderTexts);
}

tl::expected<OpenedDecoder, std::string> open_file_decoder(const std::filesystem::path& path) {
    auto file = media::FileSource::open(path.string());
    if (!file) return tl::unexpected("open: " + file.error().display());
    return open_with(std::move(*file), extension_hint(path), kOpenFileTexts);
}

std::optional<StreamInfo> probe_stream_info(std::unique_ptr<media::ReadSeek> source,
                                            const std::optional<std::string>& extension) {
    auto opened = open_decoder(std::move(source), extension);
    if (!opened) return std::nullopt;
    StreamInfo info;
    if (const auto* entry = audio_format::codec_registry().find(opened->codec_params.codec))
        info.codec = codec_display_name(entry->info.short_name);

    std::uint64_t summed_duration = 0;
    int attempts = 0;
    bool decoded = false;
    // Either figure spares the loop from reading the whole stream. With neither, it runs on after
    // the first decoded packet just to add up durations.
    const bool length_known = opened->length || opened->frame_count;
    while (true) {
        auto packet = opened->reader->next_packet();
        // A read error ends the loop as an empty result does, so what was gathered before it is
        // kept.
        if (!packet || !*packet) break;
        if ((*packet)->track_id != opened->track_id) continue;
        const std::uint64_t dur = (*packet)->dur;
        // Saturates at the 64-bit maximum instead of wrapping. Packets that fail to decode count
        // too, since the sum is taken before the attempt.
        summed_duration = summed_duration > UINT64_MAX - dur ? UINT64_MAX : summed_duration + dur;
        if (!decoded) {
            ++attempts;
            if (opened->decoder->decode(**packet)) {
                decoded = true;
                if (length_known) break;
            } else if (attempts == kProbeMaxDecodeAttempts) {
                return std::nullopt;
            }
        }
    }
    // Reached without a decode when the packets ran out before the attempt limit.
    if (!decoded) return std::nullopt;

    const media::CodecParams& params = opened->codec_params;
    info.sample_rate = params.sample_rate;
    info.bits_per_sample = params.bits_per_sample;
    // The channel count is the decoder's, asked for after a packet has decoded; sample rate and
    // bit depth are the container's.
    info.channels = channel_count(opened->decoder->codec_params());
    if (opened->length && opened->time_base) {
        info.duration_ms = time_ms(*opened->time_base, *opened->length);
    } else if (params.sample_rate && *params.sample_rate > 0 && opened->frame_count) {
        // The product is taken in 128 bits so that a huge frame count cannot wrap: 441,000 frames
        // at 44,100 Hz give 10,000 ms.
        info.duration_ms = static_cast<std::uint64_t>(static_cast<unsigned __int128>(*opened->frame_count) * 1000 /
                                                      *params.sample_rate);
    } else if (opened->time_base) {
        info.duration_ms = time_ms(*opened->time_base, summed_duration);
    }
    return info;
}

std::optional<StreamInfo> probe_path(const std::filesystem::path& path) {
    auto file = media::FileSource::open(path.string());
    if (!file) return std::nullopt;
    return probe_stream_info(std::move(*file), extension_hint(path));
}

std::optional<std::string> extension_hint(const std::filesystem::path& path) {
    if (!path.has_extension()) return std::nullopt;
    // has_extension guarantees at least the dot, so substr(1) cannot throw. Only the last suffix
    // counts and its case is kept: "a.tar.GZ" gives "GZ".
    std::string extension = path.extension().string().substr(1);
    if (!base::is_valid_utf8(extension)) return std::nullopt;
    return extension;
}

}  // namespace larkspin::host_impl
