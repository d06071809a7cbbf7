/*
 * Opens a WavPack stream, hands out its packets and seeks in it. create() reads the first audio
 * block to describe the track and keeps that block in pending_, from which the first next_packet()
 * goes on. seek() only moves the source to the start of a frame group and notes how many frames
 * lie before the target; the next next_packet() turns that number into the packet's start trim.
 * source_, pending_ and frames_to_skip_ therefore have to change together.
 */
#include "core/audio_format/wavpack/wavpack_reader.hpp"

#include <limits>

#include "core/audio_format/wavpack/end_check.hpp"
#include "core/audio_format/wavpack/stream_params.hpp"
#include "core/audio_format/wavpack/texts.hpp"
#include "core/logging/log.hpp"

namespace larkspin::audio_format::wavpack {

namespace {

// The first block that carries audio; blocks without samples before it are passed over.
media::Result<WavpackBlock> first_audio_block(media::MediaSource& source) {
    for (;;) {
        auto block = read_block(source);
        // Two kinds of failure: an error from reading, and an empty result when no further block
        // comes, which here means the stream held no audio.
        if (!block) return tl::unexpected(block.error());
        if (!*block) return tl::unexpected(media::Error::decode(text::kNoAudio));
        if ((*block)->header.block_samples > 0) return std::move(**block);
    }
}

// Makes sure the first frame group ends inside the file, then returns to `resume`.
media::Result<void> check_first_group(media::MediaSource& source, std::uint64_t resume) {
    for (;;) {
        auto block = read_block(source);
        if (!block) return tl::unexpected(block.error());
        if (!*block) return tl::unexpected(media::Error::decode(text::kEndsInFirstPacket));
        if ((*block)->header.is_final()) break;
    }
    if (auto back = source.seek(media::Whence::Start, static_cast<std::int64_t>(resume)); !back)
        return tl::unexpected(back.error());
    return {};
}

}  // namespace

WavpackReader::WavpackReader(std::unique_ptr<media::MediaSource> source, media::FormatOptions options,
                             std::uint64_t data_start)
    : source_(std::move(source)), options_(std::move(options)), index_(data_start) {}

media::Result<std::unique_ptr<WavpackReader>> WavpackReader::create(std::unique_ptr<media::MediaSource> source,
                                                                    media::FormatOptions options, bool verify_end) {
    // Taken before anything is read: the seek index starts scanning here, which need not be byte 0
    // of the file when a tag comes first.
    std::uint64_t data_start = source->position();
    auto first = first_audio_block(*source);
    if (!first) return tl::unexpected(first.error());
    // A final first block is a whole group by itself and has been read completely, so there is
    // nothing more to check. The source position passed on is the one just after that block.
    if (!first->header.is_final()) {
        if (auto ok = check_first_group(*source, source->position()); !ok) return tl::unexpected(ok.error());
    }
    auto shape = describe_stream(first->header, first->bytes);
    if (!shape) return tl::unexpected(shape.error());

    std::unique_ptr<WavpackReader> reader(new WavpackReader(std::move(source), std::move(options), data_start));
    reader->declared_ = first->header.total_samples;
    reader->playable_ = reader->declared_;
    // Without a declared length there is nothing to compare with, and the check is skipped on a
    // source that cannot seek.
    if (verify_end && reader->declared_ && reader->source_->is_seekable()) {
        auto held = frames_held(*reader->source_, *reader->declared_);
        if (!held) return tl::unexpected(held.error());
        if (*held && **held < *reader->declared_) {
            log::warn(kLogTarget, warning::kCutShort,
                      {{"frames_held", **held}, {"frames_announced", *reader->declared_}});
            // declared_ keeps the header's number, because seek() checks its range against that
            // and clamps to playable_.
            reader->playable_ = **held;
        }
    }

    media::CodecParams params;
    params.codec = media::codec::kWavpack;
    params.sample_rate = shape->sample_rate;
    // One tick is one frame. A rate of 0 leaves the time base unset, and target_frame() then
    // refuses seeks given as a time.
    if (shape->sample_rate > 0) params.time_base = media::TimeBase{1, shape->sample_rate};
    params.n_frames = reader->playable_;
    params.sample_format = shape->sample_format;
    params.bits_per_sample = shape->bits_per_sample;
    params.channels = shape->channels;
    params.max_frames_per_packet = first->header.block_samples;
    reader->tracks_.push_back(media::Track{0, std::move(params), true});
    reader->leading_ = media::LeadingRecord{reader->playable_, reader->tracks_[0].params.time_base, 0};
    reader->sample_rate_ = shape->sample_rate;
    // A quarter of a second in frames: 11025 at 44100 Hz.
    reader->min_frames_after_seek_ = shape->sample_rate / 4;
    // Moves the block out of first, so it has to follow the last use of its header.
    reader->pending_ = std::move(*first);
    return reader;
}

const media::FormatInfo& WavpackReader::format_info() const {
    static const media::FormatInfo info{kFormatId, "wavpack", "WavPack"};
    return info;
}

media::Result<std::optional<media::Packet>> WavpackReader::next_packet() {
    auto first = read_packet(*source_, pending_);
    if (!first) return tl::unexpected(first.error());
    if (!*first) return std::nullopt;

    // The trim cannot exceed the packet: a seek to the very end of the last group skips all its
    // frames and leaves 0 remaining.
    std::uint64_t skip = std::min(frames_to_skip_, (*first)->frames);
    // Applies to one packet only; left set, it would trim the following packets as well.
    frames_to_skip_ = 0;
    std::uint64_t remaining = (*first)->frames - skip;
    std::vector<std::uint8_t> data = std::move((*first)->data);
    // Right after a seek the first packet carries at least a quarter of a second
    // after its trim, so the output does not start with a sliver.
    if (skip > 0) {
        // At 44100 Hz, a 22050-frame packet with 20000 to skip leaves 2050, below 11025, so a
        // second one is joined on and the total becomes 24100. If the stream ends first, the
        // shorter packet is returned as it is.
        while (remaining < min_frames_after_seek_) {
            auto more = read_packet(*source_, pending_);
            if (!more) return tl::unexpected(more.error());
            if (!*more) break;
            data.insert(data.end(), (*more)->data.begin(), (*more)->data.end());
            remaining += (*more)->frames;
        }
    }
    media::Packet packet;
    packet.track_id = 0;
    // The timestamp is that of the first frame heard after the trim, and the duration leaves the
    // trimmed frames out too.
    packet.pts = packet.dts = static_cast<std::int64_t>((*first)->first_frame + skip);
    packet.dur = remaining;
    packet.trim_start = static_cast<std::uint32_t>(skip);
    packet.trim_end = 0;
    packet.data = std::move(data);
    return packet;
}

media::Result<std::uint64_t> WavpackReader::target_frame(const media::SeekTo& to) const {
    // A timestamp target is already a frame number, since a tick is one frame.
    if (const auto* ts = std::get_if<std::uint64_t>(&to.target)) return *ts;
    const auto& t = std::get<media::Time>(to.target);
    const auto& time_base = tracks_[0].params.time_base;
    if (!time_base) return tl::unexpected(media::Error::seek(media::SeekCause::NotSeekable));
    auto rate = static_cast<unsigned __int128>(sample_rate_);
    // Computed in 128 bits so large times cannot overflow. 1.5 s at 44100 Hz is 44100 + 22050 =
    // 66150; fractions of a frame are dropped.
    unsigned __int128 frames = static_cast<unsigned __int128>(t.seconds) * rate + static_cast<unsigned __int128>(t.nanos) * rate / 1'000'000'000u;
    if (frames > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()))
        return tl::unexpected(media::Error::seek(media::SeekCause::OutOfRange));
    return static_cast<std::uint64_t>(frames);
}

media::Result<media::SeekedTo> WavpackReader::seek(media::SeekMode /*mode*/, const media::SeekTo& to) {
    if (!source_->is_seekable()) return tl::unexpected(media::Error::seek(media::SeekCause::NotSeekable));
    auto asked = target_frame(to);
    if (!asked) return tl::unexpected(asked.error());
    // Asking for exactly the declared end is allowed; one frame past it is not.
    if (declared_ && *asked > *declared_) return tl::unexpected(media::Error::seek(media::SeekCause::OutOfRange));
    std::uint64_t target = *asked;
    // In a cut-short file the target is pulled back to what is there: with 100000 frames declared
    // and 80000 held, a seek to 90000 goes to 80000.
    if (playable_ && target >= *playable_) target = *playable_;

    // Scanning for the index moves the source, so a seek that fails there must return it to where
    // packet reading left off. pending_ and frames_to_skip_ are still untouched at that point.
    std::uint64_t before = source_->position();
    auto put_back = [&](media::Error error) -> media::Error {
        if (auto back = source_->seek(media::Whence::Start, static_cast<std::int64_t>(before)); !back) return back.error();
        return error;
    };
    if (auto extended = index_.extend_to(*source_, target); !extended) return tl::unexpected(put_back(extended.error()));
    auto entry = index_.find(target);
    if (!entry) return tl::unexpected(put_back(media::Error::seek(media::SeekCause::OutOfRange)));

    if (auto at = source_->seek(media::Whence::Start, static_cast<std::int64_t>(entry->offset)); !at)
        return tl::unexpected(at.error());
    // The pending block belongs to the old position and would otherwise be joined to the packet
    // read from the new one.
    pending_.reset();
    // A group starting at frame 44100 and a target of 50000 leave 5900 frames to skip.
    frames_to_skip_ = target - entry->first_frame;
    // Reports both the frame asked for and the one used, which differ when the target was clamped.
    return media::SeekedTo{0, *asked, target};
}

std::unique_ptr<media::ReadSeek> WavpackReader::into_inner() { return source_->into_inner(); }

}  // namespace larkspin::audio_format::wavpack
