#include "core/playback/stream/stream.hpp"

#include <algorithm>
#include <limits>

#include "core/base/strings.hpp"
#include "core/logging/log.hpp"
#include "core/media/file_source.hpp"
#include "core/playback/stream/dsd_state.hpp"
#include "core/playback/stream/framework_state.hpp"
#include "core/playback/stream/network_opener.hpp"
#include "core/playback/read_ahead/open_for_playback.hpp"
#include "core/playback/stream/open_track_decoder.hpp"
#include "core/base/netlib_uri.hpp"

namespace larkspin::playback {

namespace {
constexpr std::string_view kStreamLogTarget = "larkspin_core::playback::stream";
constexpr std::string_view kNoAudioText = "the track holds no audio";

std::optional<std::string> extension_hint(const std::string& path) {
    auto slash = path.find_last_of("/\\");
    auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::nullopt;
    return base::to_lower_ascii(std::string_view(path).substr(dot + 1));
}
}  // namespace

PlaybackStream::PlaybackStream(FrameworkSource source, std::any context, std::string label)
    : context_(std::move(context)), label_(std::move(label)), framework_(std::make_unique<FrameworkState>()) {
    framework_->reader = std::move(source.reader);
    framework_->decoder = std::move(source.decoder);
    framework_->track_id = source.track_id;
    framework_->declared_end_known = source.declared_end.has_value();
    framework_->declared_end = source.declared_end.value_or(0);
    framework_->decoded_to = source.start_ts;
    framework_->largest_packet_duration = source.packet_duration_estimate;
    codec_name_ = std::move(source.codec_name);
    duration_ms_ = source.duration_ms;
    sample_rate_ = source.sample_rate;
}

PlaybackStream::PlaybackStream(PlaybackStream&&) noexcept = default;
PlaybackStream& PlaybackStream::operator=(PlaybackStream&&) noexcept = default;
PlaybackStream::~PlaybackStream() = default;

StreamResult<PlaybackStream> PlaybackStream::open(const std::string& path, std::any context,
                                                               std::string label, std::uint32_t dsd_taps,
                                                               bool dop) {
    auto hint = extension_hint(path);
    std::unique_ptr<media::ReadSeek> source;
    // A location is valid text: bytes that are not go to the plain open as a file name.
    if (netlib_uri::is_network_uri_bytes(path)) {
        const NetworkOpener* opener = network_opener();
        if (!opener) return tl::unexpected(StreamError{StreamError::Kind::Open, "no network source support in this build"});
        auto opened = (*opener)(path);
        if (!opened) return tl::unexpected(StreamError{StreamError::Kind::Open, std::move(opened.error())});
        source = std::move(*opened);
    } else if (hint == "dsf" || hint == "dff") {
        // DSD files are read directly, never pre-loaded.
        return open_dsd(path, *hint == "dff", std::move(context), std::move(label), dsd_taps, dop);
    } else {
        // Files on a share are copied into memory ahead of playback when small enough.
        auto opened = read_ahead::open_for_playback(path);
        if (!opened) return tl::unexpected(StreamError{StreamError::Kind::Open, std::move(opened.error())});
        source = std::move(*opened);
    }
    auto stream = host_impl::open_track_decoder(std::move(source), hint, std::move(context), std::move(label));
    if (!stream) return stream;
    if (auto found = stream->look_for_first_packet(); !found) return tl::unexpected(found.error());
    stream->path_ = path;
    return stream;
}

// A file whose index names no packet of its track (an atom that claims gigabytes
// the file does not have, say) has nothing to play: it fails to open here, as a
// file the reader cannot take, rather than play for 0 ms and count as ended.
// Packets of other tracks, as many as one decoding step would skip, are passed
// over; whatever the reader answers then waits for the first decoding step.
StreamResult<void> PlaybackStream::look_for_first_packet() {
    auto& fw = *framework_;
    for (int passed = 0;; ++passed) {
        auto next = fw.reader->next_packet();
        if (next && !*next) return tl::unexpected(StreamError{StreamError::Kind::Open, std::string(kNoAudioText)});
        if (!next || (*next)->track_id == fw.track_id || passed + 1 >= kMaxSkippedPackets) {
            fw.looked_ahead.emplace(std::move(next));
            return {};
        }
    }
}

void PlaybackStream::set_metadata_listener(MetadataListener listener) {
    // Only Ogg carries new comments in its chained streams; elsewhere nothing would
    // ever be reported after the first call.
    if (mode_ == SourceMode::Framework && framework_ && framework_->reader->format_info().short_name == "ogg") {
        listener_ = Listener{std::move(listener), false, false};
    } else {
        listener_.reset();
    }
}

const channels::ChannelMixer& PlaybackStream::mixer_for(const channels::Layout& source, const channels::Layout& output) {
    if (!mixer_ || !mixer_->built_for(source, output)) mixer_.emplace(source, output);
    return *mixer_;
}

namespace {

bool is_not_seekable(const media::Error& error) {
    return error.kind == media::Error::Kind::Seek && error.seek_cause == media::SeekCause::NotSeekable;
}

media::Time time_of_ms(std::uint64_t ms) {
    return media::Time{ms / 1000, static_cast<std::uint32_t>(ms % 1000) * 1'000'000u};
}

std::uint64_t ms_of_ts(const media::TimeBase& base, std::int64_t ts) {
    if (ts <= 0) return 0;
    const media::Time t = base.to_time(static_cast<std::uint64_t>(ts));
    return t.seconds * 1000 + t.nanos / 1'000'000;
}

// The time base of the stream's track, when the reader states one.
const media::TimeBase* time_base_of(const media::FormatReader& reader, std::uint32_t track_id) {
    for (const auto& track : reader.tracks())
        if (track.id == track_id && track.params.time_base) return &*track.params.time_base;
    return nullptr;
}

}  // namespace

SeekLanding PlaybackStream::seek(std::uint64_t position_ms, ReadOn read_on) {
    tail_flushed_ = false;
    if (dsd_) return {seek_dsd(position_ms), false};
    if (mode_ != SourceMode::Framework || !framework_) return {position_ms, false};
    auto& fw = *framework_;
    fw.looked_ahead.reset();
    media::SeekTo to{time_of_ms(position_ms), fw.track_id};
    auto seeked = fw.reader->seek(coarse_seek ? media::SeekMode::Coarse : media::SeekMode::Accurate, to);
    if (!seeked && coarse_seek && is_not_seekable(seeked.error())) {
        seeked = fw.reader->seek(media::SeekMode::Accurate, to);
    }
    if (!seeked) {
        log::warn(kStreamLogTarget, "format seek failed", {{"err", seeked.error().display()}, {"ms", position_ms}});
        return refused_seek(position_ms, is_not_seekable(seeked.error()) ? read_on : ReadOn::Never);
    }
    fw.read_on_to.reset();
    fw.decoded_to = static_cast<std::int64_t>(seeked->actual_ts);
    const media::TimeBase* base = time_base_of(*fw.reader, fw.track_id);
    if (!base) return {position_ms, false};
    return {std::min(ms_of_ts(*base, fw.decoded_to), position_ms), false};
}

// The reader did not move: the audio goes on from where decoding stands (or
// from where a reading on under way will stop), unless the target lies ahead
// and may be read on to.
SeekLanding PlaybackStream::refused_seek(std::uint64_t position_ms, ReadOn read_on) {
    auto& fw = *framework_;
    const media::TimeBase* base = time_base_of(*fw.reader, fw.track_id);
    if (!base) return {0, true};
    const std::uint64_t decoded_ms = ms_of_ts(*base, fw.decoded_to);
    if (read_on == ReadOn::WhenAhead && position_ms > decoded_ms) {
        fw.read_on_to = static_cast<std::int64_t>(
            std::min<std::uint64_t>(base->to_ts(time_of_ms(position_ms)), std::numeric_limits<std::int64_t>::max()));
        log::info(kStreamLogTarget, "reading on to the seek target", {{"ms", position_ms}, {"from_ms", decoded_ms}});
        return {position_ms, false};
    }
    return {fw.read_on_to ? ms_of_ts(*base, *fw.read_on_to) : decoded_ms, true};
}

void PlaybackStream::reset() {
    if (mode_ == SourceMode::Framework && framework_ && framework_->decoder) framework_->decoder->reset();
    if (dsd_) reset_dsd();
    if (resampler_) resampler_->reset();
    // The queued audio of a previous track is flushed with the seek, and with it
    // whatever a gapless joint had carried over.
    tail_held_ = false;
    carried_.reset();
    joint_start_ = false;
    start_up_skip_samples_ = 0;
    // A stretcher that cannot be reset is dropped; the next step builds a new one.
    if (stretcher_ && !stretcher_->reset()) stretcher_.reset();
    skip_samples_ = resampler_ ? resampler_->delay_frames() * resampler_->channels() : 0;
}

StreamResult<std::uint32_t> PlaybackStream::retune_resampler(float speed, std::uint32_t output_rate,
                                                                          std::uint64_t output_channels) {
    tempo.speed = speed;
    stretcher_.reset();  // the next step builds one for the new ratio when needed
    if (source_rate_ == 0) return 0u;
    std::uint32_t effective = tempo::effective_sample_rate(tempo, source_rate_);
    auto rebuilt = Resampler::create(effective, output_rate, output_channels);
    if (!rebuilt) {
        return tl::unexpected(StreamError{StreamError::Kind::Convert, "resampler rebuild (" + std::to_string(effective) +
                                                                          "→" + std::to_string(output_rate) +
                                                                          "): " + rebuilt.error()});
    }
    resampler_ = std::move(*rebuilt);
    tail_held_ = false;  // the kept tail went with the old converter
    return effective;
}

StreamResult<std::uint32_t> retune_resampler(PlaybackStream& stream, float speed,
                                                          std::uint32_t output_rate, std::uint64_t output_channels) {
    return stream.retune_resampler(speed, output_rate, output_channels);
}

}  // namespace larkspin::playback
