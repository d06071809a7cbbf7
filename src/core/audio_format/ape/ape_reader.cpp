/*
 * Opens an APE stream and serves its decoded PCM as packets, while a worker decodes one frame
 * ahead. Compressed bytes are read here and sent to the worker as jobs; its replies become the
 * current frame, which is cut into packets. At most one requested frame is outstanding, recorded
 * in pending_, and its reply may be parked in stored_reply_ until that frame's turn. Seeking only
 * rearranges this state, and the next packet request does the reading and decoding. Timestamps
 * count blocks, so byte positions and times must move together.
 */
#include "core/audio_format/ape/ape_reader.hpp"

#include <algorithm>
#include <limits>

#include "core/audio_format/ape/header_reader.hpp"
#include "core/audio_format/ape/support.hpp"
#include "core/logging/log.hpp"

namespace larkspin::audio_format::ape {

namespace {

constexpr std::string_view kApeReaderLogTarget = "larkspin_core::audio_format::ape";

// Positions and lengths are unsigned, so a plain subtraction of inconsistent header values would
// wrap to a huge number; here it gives 0.
std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// Only mono and stereo get speaker positions; other counts are passed on as unplaced channels.
media::ChannelsDesc channels_for(std::uint16_t channels) {
    if (channels == 1) return media::ChannelsDesc::positioned(media::kFrontCentre);
    if (channels == 2) return media::ChannelsDesc::positioned(media::kFrontLeft | media::kFrontRight);
    return media::ChannelsDesc::discrete_count(channels);
}

std::optional<media::SampleFormat> sample_format_for(std::uint16_t bits) {
    switch (bits) {
        case 8: return media::SampleFormat::U8;
        case 16: return media::SampleFormat::S16;
        case 24: return media::SampleFormat::S24;
        case 32: return media::SampleFormat::S32;
        default: return std::nullopt;
    }
}

media::Track make_track(const ApeStreamInfo& info, std::uint64_t playable, media::SampleFormat format) {
    media::CodecParams params;
    params.kind = media::CodecKind::Audio;
    params.codec = media::codec::kApe;
    params.sample_rate = info.sample_rate;
    // One tick is one block, which lets the reader use block numbers directly as timestamps and
    // durations.
    params.time_base = media::TimeBase{1, info.sample_rate};
    params.n_frames = playable;
    params.sample_format = format;
    params.bits_per_sample = info.bits_per_sample;
    params.channels = channels_for(info.channels);
    params.max_frames_per_packet = kMaxFramesPerPacket;
    return media::Track{0, std::move(params), false};
}

// A time as a timestamp of `base`, or nothing when it does not fit a signed
// 64-bit value (or the base has no numerator).
std::optional<std::uint64_t> time_to_ts(const media::Time& t, const media::TimeBase& base) {
    if (base.numer == 0) return std::nullopt;
    using u128 = unsigned __int128;
    // The products are formed in 128 bits because seconds times the denominator can exceed 64. For
    // 1.5 s in a base of 1/44100, whole is 44100 and part is 22050, giving 66150. Fractions of a
    // tick are dropped, so the result is never later than the time asked for.
    u128 whole = static_cast<u128>(t.seconds) * base.denom;
    u128 part = static_cast<u128>(t.nanos) * base.denom / 1'000'000'000u;
    u128 ts = (whole + part) / base.numer;
    if (ts > static_cast<u128>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::uint64_t>(ts);
}

}  // namespace

const media::FormatInfo& ApeReader::format_info() const {
    static const media::FormatInfo kInfo{kFormatId, "ape", "Monkey's Audio"};
    return kInfo;
}

media::Result<std::unique_ptr<ApeReader>> ApeReader::create(std::unique_ptr<media::MediaSource> source,
                                                            media::FormatOptions options,
                                                            FrameDecoderFactory make_decoder) {
    auto header = read_header(*source);
    if (!header) {
        // I/O errors keep their own identity; every other header failure is reported as the same
        // invalid-header error.
        if (header.error().kind == media::Error::Kind::Io) return tl::unexpected(header.error());
        return tl::unexpected(media::Error::decode(kInvalidFileHeader));
    }
    if (auto reason = unsupported_reason(*header)) {
        log::debug(kApeReaderLogTarget, "ape: refusing the stream", {{"reason", *reason}});
        return tl::unexpected(media::Error::unsupported("ape: this stream is not supported"));
    }
    // A truncated file is still opened. The playable length is computed from the whole frames, so
    // the track's duration matches what can be delivered. With no whole frame, the request for
    // frame 0 below does nothing and the first packet request reports the end.
    std::uint32_t whole = whole_frame_count(*header);
    if (whole < header->total_frames) {
        log::warn(kApeReaderLogTarget, "ape: the file is cut short; it ends with its last whole frame",
                  {{"frames_held", whole}, {"frames_announced", header->total_frames}});
    }
    auto format = sample_format_for(header->bits_per_sample);
    if (!format) return tl::unexpected(media::Error::unsupported("ape: unsupported bit depth"));
    // The track has to be made before the header is moved into the reader below.
    media::Track track = make_track(*header, ape::playable_blocks(*header, whole), *format);

    std::unique_ptr<ApeReader> reader(new ApeReader(std::move(source), std::move(options), std::move(*header), whole,
                                                    std::move(track), std::move(make_decoder)));
    // Decoding of the first frame is under way before the first packet is asked for.
    if (auto started = reader->request_frame(0); !started) return tl::unexpected(started.error());
    return reader;
}

ApeReader::ApeReader(std::unique_ptr<media::MediaSource> source, media::FormatOptions options, ApeStreamInfo info,
                     std::uint32_t whole_frames, media::Track track, FrameDecoderFactory make_decoder)
    : source_(std::move(source)),
      info_(std::move(info)),
      whole_frames_(whole_frames),
      playable_(*track.params.n_frames),
      metadata_(std::move(options.metadata)),
      chapters_(std::move(options.chapters)),
      make_decoder_(std::move(make_decoder)) {
    leading_.frames = playable_;
    leading_.time_base = track.params.time_base;
    leading_.reserved = 0;
    // The track is moved last, since playable_ and the time base above are read from it.
    tracks_.push_back(std::move(track));
}

media::Result<media::SeekedTo> ApeReader::seek(media::SeekMode /*mode*/, const media::SeekTo& to) {
    if (!source_->is_seekable()) return tl::unexpected(media::Error::seek(media::SeekCause::NotSeekable));
    std::uint64_t target = 0;
    if (const auto* ts = std::get_if<std::uint64_t>(&to.target)) {
        target = *ts;
    } else {
        const media::TimeBase base = *tracks_[0].params.time_base;
        if (base.numer == 0) return tl::unexpected(media::Error::seek(media::SeekCause::NotSeekable));
        auto converted = time_to_ts(std::get<media::Time>(to.target), base);
        if (!converted) return tl::unexpected(media::Error::seek(media::SeekCause::OutOfRange));
        target = *converted;
    }
    // The limit is the announced block count, not the playable one. Targets between the two are
    // accepted and land on the end of the playable part.
    if (target > info_.total_blocks) return tl::unexpected(media::Error::seek(media::SeekCause::OutOfRange));

    if (target >= playable_) {
        // At or past the end of what can be played: the stream ends at once.
        next_ts_ = playable_;
        current_.reset();
        // With next_frame_ at the frame count and no current frame, next_packet() returns an empty
        // optional straight away.
        next_frame_ = whole_frames_;
        byte_skip_ = 0;
        just_seeked_ = false;
        stop_worker(true);
        return media::SeekedTo{0, target, playable_};
    }

    next_ts_ = target;
    just_seeked_ = true;
    // With 73728 blocks per frame and 4 bytes per block, target 100000 lies in frame 1, at byte
    // (100000 - 73728) * 4 = 105088.
    auto frame = static_cast<std::uint32_t>(target / info_.blocks_per_frame);
    std::uint64_t offset = (target - std::uint64_t{frame} * info_.blocks_per_frame) * info_.block_align;
    // The current frame keeps all its PCM, so moving inside it, backwards too, needs no decoding.
    // next_frame_ is still the frame after it, so the read-ahead stays valid.
    if (current_ && current_->index == frame) {
        current_->position = static_cast<std::size_t>(offset);
    } else {
        current_.reset();
        next_frame_ = frame;
        // The offset waits here until the frame has been decoded, when next_packet() takes it as
        // the starting position.
        byte_skip_ = offset;
        // Work already under way for this very frame is kept.
        if (pending_ != frame) stop_worker(true);
    }
    return media::SeekedTo{0, target, target};
}

media::Result<std::optional<media::Packet>> ApeReader::next_packet() {
    for (;;) {
        if (current_ && current_->position >= current_->pcm.size()) current_.reset();
        if (current_) {
            // The flag is taken and cleared together, so only the first packet after a seek can
            // trigger the wait below.
            const bool seeked = std::exchange(just_seeked_, false);
            const std::uint64_t remaining = current_->pcm.size() - current_->position;
            // This is a quarter of a full frame in bytes, even when the current frame is a shorter
            // last one.
            const std::uint64_t quarter = std::uint64_t{info_.blocks_per_frame} * info_.block_align / 4;
            // A parked reply must not be waited for again: its job has been answered, and
            // request_frame() sends no second one while pending_ names that frame.
            if (seeked && remaining < quarter && !stored_reply_ && next_frame_ < whole_frames_) {
                // Landed in the last quarter of a frame: have the next one ready
                // before playing the little that is left of this one.
                if (auto requested = request_frame(next_frame_); !requested) return tl::unexpected(requested.error());
                auto reply = wait_for_reply();
                if (!reply) return tl::unexpected(reply.error());
                stored_reply_ = std::move(*reply);
            }
            return std::optional<media::Packet>(emit_from_current());
        }

        const std::uint32_t w = next_frame_;
        if (w >= whole_frames_) return std::optional<media::Packet>();
        // Usually this does nothing, because the read-ahead has already asked for the frame. It
        // sends a job after a seek elsewhere.
        if (auto requested = request_frame(w); !requested) return tl::unexpected(requested.error());

        DecodeReply reply;
        if (stored_reply_) {
            reply = std::move(*stored_reply_);
            stored_reply_.reset();
        } else {
            auto waited = wait_for_reply();
            if (!waited) return tl::unexpected(waited.error());
            reply = std::move(*waited);
        }
        // Positions and timestamps below are worked out from w, so a reply for another frame would
        // play at the wrong time.
        if (reply.frame_index != w) return tl::unexpected(media::Error::decode("ape: decode worker answered out of order"));

        // The request is settled, whether or not the frame proves usable. Left set, pending_ would
        // make a later request for this frame look already sent.
        pending_.reset();
        next_frame_ = w + 1;
        const std::uint64_t skip = std::exchange(byte_skip_, 0);
        const std::uint64_t expected = frame_blocks(info_, w);
        const std::uint64_t frame_start = std::uint64_t{w} * info_.blocks_per_frame;
        // Continuing the seek example, frame 1 starts at 73728 and a skip of 105088 bytes is 26272
        // blocks, which restores timestamp 100000.
        next_ts_ = frame_start + skip / info_.block_align;

        auto* pcm = std::get_if<std::vector<std::uint8_t>>(&reply.result);
        // The size must match exactly, because later frames are timed by their index and not by
        // how much PCM came before them.
        const bool accepted = pcm && pcm->size() == expected * info_.block_align;
        std::uint64_t refused_ts = 0;
        std::uint64_t gap = 0;
        if (accepted) {
            current_ = CurrentFrame{std::move(*pcm), static_cast<std::size_t>(skip), w};
        } else {
            std::string reason = pcm ? std::string("short frame") : std::get<std::string>(reply.result);
            log::warn(kApeReaderLogTarget, "ape: frame refused", {{"frame", w}, {"reason", reason}});
            current_.reset();
            // The worker goes together with its decoder, so the request below builds a new one and
            // nothing from the refused frame carries over.
            stop_worker(true);
            // The gap covers only what was still to be played: after a seek into the frame it runs
            // from the target to the frame's end, and next_ts_ then stands at the next frame.
            gap = saturating_sub(frame_start + expected, next_ts_);
            refused_ts = next_ts_;
            next_ts_ += gap;
        }

        // One frame of read-ahead: the worker decodes the next frame while this one plays.
        if (auto ahead = request_frame(w + 1); !ahead) return tl::unexpected(ahead.error());

        // An accepted frame is emitted by the next turn of the loop, which also applies the check
        // made after a seek.
        if (accepted) continue;
        // The packet has a time and a duration but no data. ApeDecoder answers it with a decode
        // error, while the timeline still advances past the lost blocks.
        media::Packet gap_packet;
        gap_packet.track_id = 0;
        gap_packet.pts = static_cast<std::int64_t>(refused_ts);
        gap_packet.dts = gap_packet.pts;
        gap_packet.dur = gap;
        return std::optional<media::Packet>(std::move(gap_packet));
    }
}

media::Packet ApeReader::emit_from_current() {
    const std::uint64_t remaining = current_->pcm.size() - current_->position;
    // Drained frames are dropped before this is called, so n is above 0. Frame size and position
    // are both multiples of the block size, so each packet holds whole blocks and the duration
    // divides evenly.
    const std::uint64_t n = std::min<std::uint64_t>(remaining, std::uint64_t{info_.block_align} * kMaxFramesPerPacket);
    media::Packet packet;
    packet.track_id = 0;
    packet.pts = static_cast<std::int64_t>(next_ts_);
    packet.dts = packet.pts;
    packet.dur = n / info_.block_align;
    auto from = current_->pcm.begin() + static_cast<std::ptrdiff_t>(current_->position);
    packet.data.assign(from, from + static_cast<std::ptrdiff_t>(n));
    current_->position += static_cast<std::size_t>(n);
    next_ts_ += packet.dur;
    return packet;
}

media::Result<void> ApeReader::request_frame(std::uint32_t index) {
    // Asking past the last whole frame succeeds without doing anything, so callers can request w +
    // 1 unconditionally. A frame already asked for is not sent twice.
    if (index >= whole_frames_ || pending_ == index) return {};
    // The worker is started on demand, both for the first frame and after stop_worker(), each time
    // with a fresh decoder built from the same stream parameters.
    if (!worker_) {
        FrameDecoderParams params{info_.version,           info_.channels,     info_.bits_per_sample,
                                  info_.compression_level, info_.format_flags, info_.sample_rate};
        auto decoder = make_decoder_(params);
        if (!decoder) return tl::unexpected(media::Error::unsupported("ape: unsupported stream parameters"));
        auto started = start_decode_worker(std::move(*decoder));
        if (!started) return tl::unexpected(started.error());
        worker_.emplace(std::move(*started));
    }
    // The source is read on the calling side and the job owns its bytes, so the worker never
    // touches the source.
    auto job = read_frame_bytes(index);
    if (!job) return tl::unexpected(job.error());
    if (!worker_) return tl::unexpected(media::Error::decode("ape: decode worker is gone"));
    if (!worker_->jobs.send(std::move(*job))) return tl::unexpected(media::Error::decode("ape: decode worker stopped"));
    // This is recorded only after the job was sent; a failed read or send leaves the frame free to
    // be requested again.
    pending_ = index;
    return {};
}

media::Result<DecodeJob> ApeReader::read_frame_bytes(std::uint32_t index) {
    const std::uint64_t blocks = frame_blocks(info_, index);
    const std::uint64_t start = frame_position(info_, index);
    const std::uint64_t first = frame_position(info_, 0);
    // Reading starts on a four-byte step counted from frame 0. If frame 0 is at 1000 and this
    // frame at 5002, the difference 4002 leaves 2, so reading starts at 5000 and the job carries a
    // skip of 2. The skip never exceeds the distance from frame 0, so start - skip cannot wrap.
    const std::uint64_t skip = saturating_sub(start, first) % 4;
    // A frame ends where the next one starts, and the last one ends before the terminating bytes.
    // The announced total is used here, so the last whole frame of a shortened file is still
    // bounded by its successor's position.
    const std::uint64_t span =
        index + 1 < info_.total_frames
            ? saturating_sub(frame_position(info_, index + 1), start)
            : saturating_sub(saturating_sub(info_.file_length, info_.terminating_bytes), start);
    // This bounds the allocation when the header's positions lie far apart: 73728 blocks of 4
    // bytes allow 589824 + 4096 = 593920 bytes.
    const std::uint64_t cap = blocks * info_.block_align * 2 + 4096;
    // The skipped lead-in and four bytes beyond the frame are added after the limits, so the
    // buffer may reach past the end of the file.
    const std::uint64_t length = std::min({span, cap, saturating_sub(info_.file_length, start)}) + skip + 4;

    auto at = source_->seek(media::Whence::Start, static_cast<std::int64_t>(start - skip));
    if (!at) return tl::unexpected(at.error());
    DecodeJob job;
    // Bytes that cannot be read stay zero, and valid_length tells the worker how many are real.
    job.bytes.assign(static_cast<std::size_t>(length), 0);
    std::size_t filled = 0;
    // A read may return less than asked, so it is repeated until the buffer is full. Interrupted
    // reads are retried, and a read of 0 bytes ends the loop without an error.
    while (filled < job.bytes.size()) {
        auto got = source_->read(std::span(job.bytes).subspan(filled));
        if (!got) {
            const auto& e = got.error();
            if (e.kind == media::Error::Kind::Io && e.io_kind == media::IoKind::Interrupted) continue;
            return tl::unexpected(e);
        }
        if (*got == 0) break;
        filled += *got;
    }
    job.valid_length = filled;
    job.blocks = blocks;
    job.frame_index = index;
    job.skip = static_cast<std::uint32_t>(skip);
    return job;
}

media::Result<DecodeReply> ApeReader::wait_for_reply() {
    if (!worker_) return tl::unexpected(media::Error::decode("ape: decode worker is gone"));
    // A failed receive means that no answer will come, and it is reported as an error rather than
    // as the end of the stream.
    auto reply = worker_->replies.receive();
    if (!reply) return tl::unexpected(media::Error::decode("ape: decode worker stopped"));
    return std::move(*reply);
}

void ApeReader::stop_worker(bool drop_stored_reply) {
    // Dropping the handle closes the channels without waiting: the worker ends
    // when it next waits for a job or tries to answer, and the frame it is
    // decoding is thrown away.
    worker_.reset();
    // The dropped worker will not answer its job. If pending_ stayed set, request_frame() would
    // send nothing and the following wait would fail for lack of a worker.
    pending_.reset();
    if (drop_stored_reply) stored_reply_.reset();
}

std::unique_ptr<media::ReadSeek> ApeReader::into_inner() {
    // Jobs hold their own copies of the bytes, so the source can be handed back without waiting
    // for a frame still being decoded.
    stop_worker(true);
    return source_->into_inner();
}

}  // namespace larkspin::audio_format::ape
