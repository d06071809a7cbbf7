// The decoding steps of a framework-mode stream: packets through the decoder,
// channel mapping, rate conversion and the end of the input.
#include <chrono>
#include <cmath>
#include <limits>

#include "core/audio_format/registration.hpp"
#include "core/logging/log.hpp"
#include "core/media/codec_registry.hpp"
#include "core/playback/stream/framework_state.hpp"
#include "core/playback/stretch/tempo_plan.hpp"
#include "core/playback/stream/stream.hpp"
#include "core/playback/stream/open_track_decoder.hpp"

namespace larkspin::playback {

namespace {
constexpr std::string_view kDecodeLogTarget = "larkspin_core::playback::stream::decode";

// A step stops skipping after kMaxSkippedPackets or this long, so one call
// stays bounded however much of a file is damaged; the caller simply calls again.
constexpr auto kSkipBudget = std::chrono::milliseconds(25);

// Computes ts + dur without signed overflow, which C++ leaves undefined. A duration above the
// int64 maximum is clamped first, and the sum is tested by subtraction so that the test itself
// cannot overflow. A negative ts needs no test, because adding a non-negative d to it stays in
// range.
std::int64_t saturating_end(std::int64_t ts, std::uint64_t dur) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t d = dur > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(dur);
    if (ts > 0 && d > kMax - ts) return kMax;
    return ts + d;
}

// Subtracting after the casts to unsigned gives the true distance even where a signed difference
// would overflow. For a = 5 and b = -3 the cast of b wraps, yet the result is 8.
std::uint64_t abs_difference(std::int64_t a, std::int64_t b) {
    return a > b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
                 : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
}
}  // namespace

// One step appends to out and returns true at the end of the input. False means call again, even
// if nothing was appended. Samples that were in out before the call stay, since the stretch stage
// replaces only what lies after step_start.
StreamResult<bool> PlaybackStream::decode_next(std::vector<float>& out, std::vector<float>& scratch,
                                                            std::uint32_t output_rate,
                                                            const channels::Layout& output_layout) {
    if (mode_ == SourceMode::Dop) {
        return tl::unexpected(StreamError{StreamError::Kind::Misuse, "decode_next called on a DoP stream (use decode_dop_block)"});
    }
    const std::size_t step_start = out.size();
    // Taken before decoding because finish_step sets tail_flushed_ during it. The comparison below
    // tells the step that reached the end from later calls, which return true as well.
    const bool flushed_before = tail_flushed_;
    StreamResult<bool> ended;
    if (mode_ == SourceMode::DsdPcm) {
        ended = decode_dsd_pcm(out, scratch, output_rate, output_layout);
    } else {
        ended = decode_framework(out, scratch, output_rate, output_layout);
        // The DSD path calls finish_step itself, so it is applied here for the framework path
        // alone.
        if (ended) ended = finish_step(*ended, out);
    }
    if (!ended) return ended;
    const bool drained_now = *ended && !flushed_before && tail_flushed_;
    // This runs on the ending step too, because a converter tail that finish_step has just
    // appended must also pass through the stretcher.
    auto staged = stretch_stage(out, step_start, output_rate, output_layout.size(), drained_now);
    if (!staged) return tl::unexpected(staged.error());
    return ended;
}

// Keep-pitch and pitch shifting: the resampled samples of this step go through
// the stretcher, whose output replaces them. The converter's delay is dropped
// first, so the stretcher's first frame is the track's first frame.
StreamResult<void> PlaybackStream::stretch_stage(std::vector<float>& out, std::size_t step_start,
                                                              std::uint32_t output_rate,
                                                              std::uint64_t output_channels, bool drained_now) {
    if (!tempo::needs_stretcher(tempo) || source_rate_ == 0) return {};
    const double ratio = tempo::stretch_ratio(tempo, source_rate_);
    // The ratio is given when a stretcher is created, so a change of tempo or source rate is
    // noticed by comparing ratios and answered with a new stretcher.
    if (!stretcher_ || stretcher_->ratio() != ratio) {
        auto made = Stretcher::create(output_rate, output_channels, ratio);
        if (!made) return tl::unexpected(StreamError{StreamError::Kind::Convert, std::move(made.error())});
        stretcher_.emplace(std::move(*made));
        // Counted in interleaved samples, not frames: a delay of 100 frames in stereo gives 200
        // samples to drop. Without a converter there is nothing to drop.
        skip_samples_ = resampler_ ? resampler_->delay_frames() * resampler_->channels() : 0;
    }
    if (output_gain > 0.0f && std::isfinite(output_gain)) stretcher_->set_post_gain(output_gain);
    const std::size_t appended = out.size() - step_start;
    // The delay can be longer than one step's output, so the rest carries over: with 200 samples
    // to drop and 150 appended, all 150 go and skip_samples_ keeps 50 for the next step.
    const std::size_t dropped = static_cast<std::size_t>(std::min<std::uint64_t>(skip_samples_, appended));
    skip_samples_ -= dropped;
    // The input is copied aside before out is cut back to step_start, because the stretcher's
    // output goes into the same vector in place of these samples.
    stretch_input_.assign(out.begin() + static_cast<std::ptrdiff_t>(step_start + dropped), out.end());
    out.resize(step_start);
    if (auto fed = stretcher_->feed(stretch_input_, out); !fed) return tl::unexpected(StreamError{StreamError::Kind::Convert, std::move(fed.error())});
    // finish follows the last feed and runs on the one step that flushed the tail. A later call at
    // the end has drained_now false and so does not finish the stretcher twice.
    if (drained_now) {
        if (auto finished = stretcher_->finish(out); !finished)
            return tl::unexpected(StreamError{StreamError::Kind::Convert, std::move(finished.error())});
    }
    return {};
}

// Reads packets until one gives a buffer, the input ends, an error cannot be skipped or the skip
// budget runs out. At most one buffer is delivered per call, and the converter's tail is left to
// finish_step.
StreamResult<bool> PlaybackStream::decode_framework(std::vector<float>& out, std::vector<float>& scratch,
                                                                 std::uint32_t output_rate,
                                                                 const channels::Layout& output_layout) {
    if (listener_ && !listener_->reported) {
        listener_->reported = true;
        report_metadata();
    }
    auto& fw = *framework_;
    // A chained stream without an audio track ended the stream and left no
    // decoder: the stream stays ended rather than decode with none.
    if (!fw.decoder) return true;
    const auto started = std::chrono::steady_clock::now();
    int skipped = 0;
    // Both limits must hold: many quick skips stop at the packet count, a few slow ones at the
    // time. The callers count the current packet first.
    auto may_skip_more = [&] {
        return skipped < kMaxSkippedPackets && std::chrono::steady_clock::now() - started < kSkipBudget;
    };

    for (;;) {
        auto next = fw.next_packet();
        if (!next) {
            const media::Error& err = next.error();
            if (err.kind == media::Error::Kind::ResetRequired) {
                // The reader signals a new chained stream as an error. Once the decoder has been
                // replaced, the loop reads on without charging the skip budget.
                auto restarted = start_chained_stream();
                if (!restarted) return tl::unexpected(restarted.error());
                if (!framework_->decoder) return true;  // the new stream has no audio track
                continue;
            }
            // Junk after the audio can look like a truncated packet. It counts as a normal end if
            // decoding stopped within one packet of the declared end: with a largest packet of
            // 4096, a declared end of 1,000,000 and decoded_to at 997,000, the gap of 3,000 ends
            // the track. Without a known end or a packet duration the error is returned.
            if (err.is_unexpected_eof() && fw.declared_end_known && fw.largest_packet_duration != 0 &&
                abs_difference(fw.decoded_to, fw.declared_end) <= fw.largest_packet_duration) {
                log::warn(kDecodeLogTarget, "stray bytes after the last frame; ending the track there",
                          {{"decoded_to", fw.decoded_to}, {"declared_end", fw.declared_end}});
                return true;
            }
            return tl::unexpected(StreamError::from_media(StreamError::Kind::Decode, "next_packet: ", err));
        }
        if (!*next) return true;  // the end of the container
        const media::Packet& packet = **next;
        if (packet.track_id != fw.track_id) {
            ++skipped;
            if (!may_skip_more()) return false;
            continue;
        }
        // Reading on to a seek target the source could not seek to: the packets
        // before it are dropped undecoded, under the same budget as skipped ones.
        if (fw.read_on_to) {
            // With a target of 48,000, a packet from 46,080 lasting 1,024 ends at 47,104 and is
            // dropped. The next one ends at 48,128, so it is decoded whole and clears the target,
            // although it starts before it.
            const std::int64_t end = saturating_end(packet.pts, packet.dur);
            if (end <= *fw.read_on_to) {
                fw.decoded_to = end;
                ++skipped;
                if (!may_skip_more()) return false;
                continue;
            }
            fw.read_on_to.reset();
        }
        auto decoded = fw.decoder->decode(packet);
        if (!decoded) {
            const media::Error& err = decoded.error();
            if (err.kind == media::Error::Kind::ResetRequired) {
                // The next buffer then passes through configure again, which compares its rate and
                // channel count with the current ones.
                configured_ = false;
            } else if (err.kind == media::Error::Kind::Decode) {
                log::warn(kDecodeLogTarget, "decode error, skipping packet", {{"error", err.display()}});
            } else {
                return tl::unexpected(StreamError::from_media(StreamError::Kind::Decode, "decode fatal: ", err));
            }
            ++skipped;
            if (!may_skip_more()) return false;
            continue;
        }

        const media::AudioBuffer& buffer = **decoded;
        // The position comes from the packet's timing, not from the number of frames decoded, so
        // it stays on the same timeline as declared_end and read_on_to.
        fw.decoded_to = saturating_end(packet.pts, packet.dur);
        fw.largest_packet_duration = fw.have_packet ? std::max(fw.largest_packet_duration, packet.dur) : packet.dur;
        fw.have_packet = true;
        packet_bytes_ += packet.data.size();
        decoded_frames_ += buffer.frames();

        // A decoder may answer its first packets with nothing (codec priming)
        // before it knows its channels; such a buffer says nothing to configure by.
        if (buffer.frames() == 0 && buffer.channel_count() == 0) return false;

        // This must come before the mix, which reads layout_, and before the conversion, which
        // needs the resampler that configure may build.
        if (!configured_) {
            auto done = configure(channels::layout_from_channels(buffer.channels()), buffer.channel_count(),
                                  buffer.rate(), output_rate, output_layout, out);
            if (!done) return tl::unexpected(done.error());
        }

        decoded_.clear();
        buffer.append_interleaved_f32(decoded_);
        scratch.clear();
        // Channels are mapped before the rate is converted, because the resampler is built for the
        // output layout's channel count.
        mixer_for(layout_, output_layout).apply(decoded_, scratch);
        if (resampler_) {
            // Measured after configure, which may have let an older converter's tail into out. The
            // start-up skip therefore removes samples of this conversion and leaves that tail
            // alone.
            const std::size_t before = out.size();
            auto converted = resampler_->process(scratch, out);
            if (!converted) return tl::unexpected(StreamError{StreamError::Kind::Convert, "resample: " + converted.error()});
            drop_start_up(out, before);
        } else {
            out.insert(out.end(), scratch.begin(), scratch.end());
        }
        return false;
    }
}

// Adopts the format of a decoded buffer. If rate and channel count are unchanged, the resampler is
// kept with its history, so a chained stream of the same format continues without a break; only
// the layout is updated.
StreamResult<void> PlaybackStream::configure(const channels::Layout& buffer_layout,
                                                          std::size_t channel_count, std::uint32_t rate,
                                                          std::uint32_t output_rate,
                                                          const channels::Layout& output_layout,
                                                          std::vector<float>& out) {
    layout_ = buffer_layout;
    if (channel_count != source_channels_ || rate != source_rate_) {
        if (resampler_) {
            // The old converter still holds the last input of the previous format. It is flushed
            // before the new one is built, so those samples come out first.
            auto drained = resampler_->flush(out);
            if (!drained) return tl::unexpected(StreamError{StreamError::Kind::Convert, "resampler tail: " + drained.error()});
        }
        source_channels_ = channel_count;
        source_rate_ = rate;
        if (auto built = build_resampler(rate, output_rate, output_layout.size(), out); !built) return built;
    }
    configured_ = true;
    return {};
}

// A chained stream (a new Ogg link) begins: the reader describes the new stream,
// and its decoder and timing start afresh.
StreamResult<void> PlaybackStream::start_chained_stream() {
    auto& fw = *framework_;
    const media::Track* track = fw.reader->default_track(media::CodecKind::Audio);
    if (!track) {
        // A null decoder is the mark for "ended": the calling step returns true on it, and so does
        // each later step.
        fw.decoder.reset();
        return {};
    }
    auto decoder = audio_format::codec_registry().make(track->params, media::DecoderOptions{.trim = true, .verify = false});
    if (!decoder) return tl::unexpected(StreamError::from_media(StreamError::Kind::Decode, "codec init after a new stream: ", decoder.error()));
    fw.decoder = std::move(*decoder);
    codec_name_ = host_impl::codec_display_name(fw.decoder->codec_info().short_name);
    fw.track_id = track->id;
    // Timing restarts from the new track's own start. The read-on target and the declared end
    // belong to the previous stream's timeline, so both are dropped, and the stray-bytes rule in
    // decode_framework no longer applies.
    fw.decoded_to = track->params.start_ts;
    fw.read_on_to.reset();
    fw.declared_end_known = false;
    fw.largest_packet_duration = 0;
    fw.have_packet = false;
    configured_ = false;
    if (listener_) report_metadata();
    return {};
}

// Passes ended through unchanged and does the end-of-track work once, guarded by tail_flushed_,
// however often the caller asks again after the end.
StreamResult<bool> PlaybackStream::finish_step(bool ended, std::vector<float>& out) {
    if (ended && !tail_flushed_) {
        tail_flushed_ = true;
        // A track that ended before its first decoded format lets a carried tail out.
        if (auto carried = drain_carried(out); !carried) return tl::unexpected(carried.error());
        // A held tail stays inside resampler_ until start_after hands the converter to the next
        // stream or drains it. With the stretcher in use it is flushed instead, since
        // stretch_stage needs it in this same step.
        if (resampler_ && hold_tail_for_successor && !tempo::needs_stretcher(tempo)) {
            tail_held_ = true;
        } else if (resampler_) {
            const std::size_t before = out.size();
            auto drained = resampler_->flush(out);
            if (!drained) return tl::unexpected(StreamError{StreamError::Kind::Convert, "resampler tail: " + drained.error()});
            drop_start_up(out, before);
        }
    }
    return ended;
}

void PlaybackStream::report_metadata() {
    if (!listener_ || !framework_) return;
    media::MetadataLog& meta = framework_->reader->metadata();
    std::optional<std::string> title;
    std::optional<std::string> artist;
    // A single revision is read once; after that only a further one counts as news. If there is
    // nothing new, the callback still runs, with both values empty.
    if (meta.revisions.size() > 1 || (meta.revisions.size() == 1 && !listener_->seen_revision)) {
        const media::MetadataRevision* latest = meta.skip_to_latest();
        std::string joined;
        bool any_artist = false;
        for (const auto& tag : latest->tags) {
            if (tag.standard == media::StandardTag::TrackTitle && !title) {
                // A title that cleans to nothing leaves title unset, so a later title tag can
                // still supply it.
                title = clean_tag_value(tag.value);
            } else if (tag.standard == media::StandardTag::Artist && joined.size() <= 511) {
                if (auto value = clean_tag_value(tag.value)) {
                    if (any_artist) joined += "; ";
                    joined += *value;
                    any_artist = true;
                }
            }
        }
        // The length is checked before each append, so joined can pass the limit: 500 bytes plus a
        // 100-byte name gives 602 with the separator. This second cleaning cuts it to at most 512
        // bytes on a character boundary.
        if (any_artist) artist = clean_tag_value(joined);
    }
    listener_->seen_revision = !meta.revisions.empty();
    listener_->callback(std::move(title), std::move(artist));
}

}  // namespace larkspin::playback
