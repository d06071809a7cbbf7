/*
 * Opens an audio container through FFmpeg, publishes its streams as tracks and hands out packets
 * with timestamps and trims rescaled to each track's time base. The path is open, then init, which
 * builds tracks_ and streams_ in parallel, both indexed by FFmpeg's stream index, which is also
 * the track id. Reading goes through read_av_packet, which fills the shared pkt_, and then
 * convert, which turns pkt_ into an owned Packet. Both a seek and a new Ogg link leave one
 * converted packet in pending_, which next_packet returns before it reads further. Source failures
 * recorded by window_ take precedence over FFmpeg's own codes.
 */
#include "core/media/ffmpeg/ff_format_reader.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <string>

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include "core/media/ffmpeg/av_library.hpp"
#include "core/media/ffmpeg/codec_map.hpp"
#include "core/media/ffmpeg/entries.hpp"
#include "core/media/ffmpeg/pcm_decoder.hpp"

namespace larkspin::media::ffmpeg {

namespace {

// Saturates where a plain cast would wrap: a trim of 2^32 + 5 becomes 2^32 - 1, not 5.
std::uint32_t clamp_u32(std::uint64_t v) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}
}  // namespace

// Members are destroyed in reverse order of declaration, so fmt_ goes before window_, whose I/O
// context it reads through. Keep that order in the class.
FfFormatReader::~FfFormatReader() = default;

// Takes over the source and returns a reader whose tracks are already known. A missing FFmpeg
// library is reported as an unsupported format, with the loader's own message.
Result<std::unique_ptr<FormatReader>> FfFormatReader::open(const FormatDesc& format, std::unique_ptr<MediaSource> source,
                                                           FormatOptions options) {
    const auto& av = av_library();
    if (!av) return tl::unexpected(Error::unsupported(std::string(format.short_name) + ": " + av.error()));
    std::unique_ptr<FfFormatReader> reader(new FfFormatReader(*av));
    // Moved in before init, which pushes the container's tags onto this same log.
    reader->metadata_ = std::move(options.metadata);
    reader->chapters_ = std::move(options.chapters);
    // init needs the window for its I/O context and for screening, so it has to exist first.
    reader->window_ = std::make_unique<AvioWindow>(*av, std::move(source));
    if (auto r = reader->init(format); !r) return tl::unexpected(r.error());
    return std::unique_ptr<FormatReader>(std::move(reader));
}

// Until fmt_ takes raw over, this function owns the context by hand, so an early return before
// avformat_open_input has to free it.
Result<void> FfFormatReader::init(const FormatDesc& format) {
    info_ = FormatInfo{format.id, format.short_name, format.long_name};
    ogg_ = format.id == format_id::kOgg;
    // Compares the demuxer, not the format id, so the mp1, mp2 and mp3 entries of the format table
    // all set this flag.
    mp3_ = std::string(format.demuxer) == "mp3";
    mp4_ = format.id == format_id::kMp4;
    pkt_.reset(av_->av_packet_alloc());
    AVFormatContext* raw = av_->avformat_alloc_context();
    if (!raw || !pkt_ || !window_->context()) {
        if (raw) av_->avformat_free_context(raw);
        return tl::unexpected(Error::limit("out of memory"));
    }
    auto screen = screen_comments(window_->source(), format.id);
    if (!screen) {
        av_->avformat_free_context(raw);
        return tl::unexpected(screen.error());
    }
    // The patches have to be in place before avformat_open_input starts reading through the
    // window.
    window_->patch(std::move(screen->patches));
    raw->pb = window_->context();
    // Marks pb as the caller's, so closing the format context leaves the I/O context to window_.
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    int ret = av_->avformat_open_input(&raw, "", av_->av_find_input_format(format.demuxer), nullptr);
    if (ret < 0) return tl::unexpected(error_from(ret));  // FFmpeg has freed the context
    fmt_.reset(raw);

    // Raw streams (ADTS) learn their rate and channels only from the first frames.
    bool incomplete = false;
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVCodecParameters* cp = raw->streams[i]->codecpar;
        if (cp->codec_type == AVMEDIA_TYPE_AUDIO && (cp->sample_rate <= 0 || cp->ch_layout.nb_channels <= 0)) incomplete = true;
    }
    // Skipped when the headers already gave each audio stream its rate and channels, since this
    // call reads ahead in the source to probe.
    if (incomplete) {
        ret = av_->avformat_find_stream_info(raw, nullptr);
        if (ret < 0) return tl::unexpected(error_from(ret));
    }

    // Negative when there is no audio stream. Then no track is marked default, no stream tags are
    // merged and leading_ keeps its initial value.
    int best = av_->av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // Sized before the loop because make_track writes into streams_[index].
    streams_.resize(raw->nb_streams);
    for (unsigned i = 0; i < raw->nb_streams; ++i) tracks_.push_back(make_track(static_cast<int>(i), static_cast<int>(i) == best));

    // One revision gathers the tags in a fixed order: container, best audio stream, then those
    // found by the screening. It is pushed only if it holds something.
    MetadataRevision container = revision_from(raw->metadata);
    if (best >= 0) {
        auto more = revision_from(raw->streams[best]->metadata);
        container.tags.insert(container.tags.end(), more.tags.begin(), more.tags.end());
    }
    container.tags.insert(container.tags.end(), std::make_move_iterator(screen->tags.tags.begin()),
                          std::make_move_iterator(screen->tags.tags.end()));
    if (!container.tags.empty()) metadata_.push(std::move(container));
    // The tags read so far have just been published. Clearing the event flags keeps
    // starts_new_link from taking them for a later update.
    raw->event_flags = 0;
    for (unsigned i = 0; i < raw->nb_streams; ++i) raw->streams[i]->event_flags = 0;

    if (best >= 0) {
        leading_.frames = tracks_[static_cast<std::size_t>(best)].params.n_frames;
        leading_.time_base = tracks_[static_cast<std::size_t>(best)].params.time_base;
    }
    return {};
}

// Describes one stream as a track and fills the matching StreamState in place. It runs again when
// an Ogg link begins, and leaves seen_packet, next_ts and carry_trim as they were.
Track FfFormatReader::make_track(int index, bool is_default) {
    AVStream* st = fmt_->streams[index];
    const AVCodecParameters* cp = st->codecpar;
    StreamState& state = streams_[static_cast<std::size_t>(index)];
    Track track;
    track.id = static_cast<std::uint32_t>(index);
    track.is_default = is_default;
    CodecParams& p = track.params;
    if (cp->codec_type != AVMEDIA_TYPE_AUDIO) {
        p.kind = cp->codec_type == AVMEDIA_TYPE_VIDEO ? CodecKind::Video
                 : cp->codec_type == AVMEDIA_TYPE_SUBTITLE ? CodecKind::Subtitle
                                                           : CodecKind::Other;
        st->discard = AVDISCARD_ALL;  // cover art and the like never reach the caller
        state.audio = false;
        return track;
    }
    state.audio = true;
    p.codec = codec_from_av(cp->codec_id);
    state.av_tb = st->time_base;
    // One tick is one sample frame when the rate is known. At 44100 Hz, a timestamp of 500 in a
    // 1/1000 time base becomes 22050. Without a rate, FFmpeg's time base is kept unchanged.
    state.tb = cp->sample_rate > 0 ? AVRational{1, cp->sample_rate} : st->time_base;
    if (cp->sample_rate > 0) p.sample_rate = static_cast<std::uint32_t>(cp->sample_rate);
    p.time_base = TimeBase{static_cast<std::uint32_t>(state.tb.num), static_cast<std::uint32_t>(state.tb.den)};
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        p.n_frames = static_cast<std::uint64_t>(av_->av_rescale_q(st->duration, state.av_tb, state.tb));
    if (mp4_ && p.codec == codec::kAac) state.fixed_frames = cp->frame_size > 0 ? static_cast<std::uint64_t>(cp->frame_size) : 1024;
    else if (fmt_->duration != AV_NOPTS_VALUE && fmt_->duration > 0)
        p.n_frames = static_cast<std::uint64_t>(av_->av_rescale_q(fmt_->duration, AV_TIME_BASE_Q, state.tb));
    // The MP3 demuxer reports the encoder delay as its start time; its packets start at 0.
    if (!mp3_ && st->start_time != AV_NOPTS_VALUE && st->start_time > 0)
        p.start_ts = av_->av_rescale_q(st->start_time, state.av_tb, state.tb);
    // For PCM the codec id alone settles the sample format; other codecs go by FFmpeg's format and
    // the raw bit depth.
    p.sample_format = is_pcm(p.codec) ? pcm_sample_format(p.codec) : sample_format_from_av(*av_, cp->format, cp->bits_per_raw_sample);
    if (cp->bits_per_raw_sample > 0) p.bits_per_sample = static_cast<std::uint32_t>(cp->bits_per_raw_sample);
    else if (is_pcm(p.codec) && cp->bits_per_coded_sample > 0) p.bits_per_sample = static_cast<std::uint32_t>(cp->bits_per_coded_sample);
    if (cp->bits_per_coded_sample > 0) p.bits_per_coded_sample = static_cast<std::uint32_t>(cp->bits_per_coded_sample);
    if (cp->ch_layout.nb_channels > 0) p.channels = channels_from_av(cp->ch_layout);
    if (cp->frame_size > 0) p.max_frames_per_packet = static_cast<std::uint64_t>(cp->frame_size);
    if (cp->initial_padding > 0) p.delay = static_cast<std::uint32_t>(cp->initial_padding);
    if (cp->trailing_padding > 0) p.padding = static_cast<std::uint32_t>(cp->trailing_padding);
    if (cp->block_align > 0) p.block_align = static_cast<std::uint32_t>(cp->block_align);
    if (cp->bit_rate > 0) p.bit_rate = static_cast<std::uint64_t>(cp->bit_rate);
    if (cp->extradata && cp->extradata_size > 0) p.extra_data.assign(cp->extradata, cp->extradata + cp->extradata_size);
    return track;
}

// Passing the previous entry back to av_dict_get continues the walk. A dictionary without entries
// gives a revision without tags.
MetadataRevision FfFormatReader::revision_from(const AVDictionary* dict) const {
    MetadataRevision rev;
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_->av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)))
        rev.tags.push_back(Tag{standard_tag_for_key(e->key), e->key, e->value});
    return rev;
}

// Asks the window first, because a failed read reaches FFmpeg's caller as a generic code that
// hides the real cause.
Error FfFormatReader::error_from(int averror) {
    if (auto e = window_->take_error()) return std::move(*e);
    std::string name = info_.short_name;
    if (averror == AVERROR_INVALIDDATA) {
        // Invalid data right where the source ran out is a file cut short.
        if (window_->at_end()) return Error::unexpected_eof();
        return Error::decode(name + ": invalid data");
    }
    if (averror == AVERROR_PATCHWELCOME || averror == AVERROR(ENOSYS)) return Error::unsupported(name + ": unsupported stream");
    if (averror == AVERROR(ENOMEM)) return Error::limit(name + ": out of memory");
    if (averror == AVERROR(EIO)) return Error::io(IoKind::Other, "input/output error");
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // Codes without a case above become decode errors carrying FFmpeg's own text.
    av_->av_strerror(averror, text, sizeof text);
    return Error::decode(name + ": " + text);
}

// On true, pkt_ holds an audio packet whose stream index is valid for streams_, and it stays valid
// until the next call. Callers index streams_ without checking again.
Result<bool> FfFormatReader::read_av_packet() {
    for (;;) {
        // av_read_frame overwrites the packet, so the previous reference has to be released first
        // or its buffer leaks.
        av_->av_packet_unref(pkt_.get());
        int ret = av_->av_read_frame(fmt_.get(), pkt_.get());
        if (ret == AVERROR_EOF) {
            // A failing source can look like a normal end, so a recorded error is reported here
            // instead of a clean finish.
            if (auto e = window_->take_error()) return tl::unexpected(std::move(*e));
            return false;
        }
        if (ret < 0) return tl::unexpected(error_from(ret));
        // A packet cut short by a failing source carries the source's error.
        if ((pkt_->flags & AV_PKT_FLAG_CORRUPT) && window_->has_error()) return tl::unexpected(*window_->take_error());
        auto idx = static_cast<std::size_t>(pkt_->stream_index);
        // Also drops packets of streams that appeared after init and so have no StreamState.
        if (idx >= streams_.size() || !streams_[idx].audio) continue;
        // Tested after the stream filter, so a cut packet of a non-audio stream is just passed
        // over. A corrupt packet away from the end still goes to the caller.
        if ((pkt_->flags & AV_PKT_FLAG_CORRUPT) && window_->at_end()) return tl::unexpected(Error::unexpected_eof());
        return true;
    }
}

// Builds a Packet from pkt_ and advances the stream's state, so it must run exactly once for each
// packet read, in reading order.
Packet FfFormatReader::convert(StreamState& state) {
    Packet p;
    p.track_id = static_cast<std::uint32_t>(pkt_->stream_index);
    std::int64_t pts = pkt_->pts != AV_NOPTS_VALUE ? pkt_->pts : pkt_->dts;
    // Falls back from pts to dts, and then to where the previous packet of this stream ended.
    p.pts = pts != AV_NOPTS_VALUE ? av_->av_rescale_q(pts, state.av_tb, state.tb) : state.next_ts;
    p.dts = pkt_->dts != AV_NOPTS_VALUE ? av_->av_rescale_q(pkt_->dts, state.av_tb, state.tb) : p.pts;
    p.dur = pkt_->duration > 0 ? static_cast<std::uint64_t>(av_->av_rescale_q(pkt_->duration, state.av_tb, state.tb)) : 0;

    // Begins with what earlier packets could not absorb; this packet's own skip is added to it.
    std::uint64_t start = state.carry_trim;
    std::uint64_t end = 0;
    std::size_t size = 0;
    // The first four bytes are the start skip and the next four the end skip, little-endian, so at
    // least eight must be present.
    if (const std::uint8_t* sd = av_->av_packet_get_side_data(pkt_.get(), AV_PKT_DATA_SKIP_SAMPLES, &size); sd && size >= 8) {
        start += AV_RL32(sd);
        end = AV_RL32(sd + 4);
    }
    // A start trim longer than the packet goes on into the following packets.
    state.carry_trim = 0;
    // With packets of 1152 frames and a start trim of 2500, the trims are 1152, 1152 and 196, with
    // 1348 and then 196 carried over. A packet of unknown duration keeps the whole trim itself.
    if (p.dur > 0 && start > p.dur) {
        state.carry_trim = start - p.dur;
        start = p.dur;
    }
    // An MP4 track ends where its edit ends: FFmpeg shortens the last packet's
    // duration but leaves the decoded frame whole, so the rest is trimmed here
    // (AAC frames always decode to the same length).
    if (state.fixed_frames > 0 && p.dur > 0 && p.dur < state.fixed_frames)
        end = std::max<std::uint64_t>(end, state.fixed_frames - p.dur);
    // For example, fixed_frames of 1024 and a last packet of 600 give an end trim of 424. The
    // larger of this and the side data's value is used, not the sum, so one cut is not counted
    // twice.
    p.trim_start = clamp_u32(start);
    p.trim_end = clamp_u32(end);
    state.next_ts = p.pts + static_cast<std::int64_t>(p.dur);
    // Copies the bytes, so the Packet outlives the next unref of pkt_.
    p.data.assign(pkt_->data, pkt_->data + pkt_->size);
    return p;
}

// Any one of new headers, a metadata update on the packet or the stream's event flag counts. The
// stream's first packet never does, since its headers were handled by init.
bool FfFormatReader::starts_new_link(const StreamState& state) {
    if (!ogg_ || !state.seen_packet) return false;
    AVStream* st = fmt_->streams[pkt_->stream_index];
    std::size_t size = 0;
    return av_->av_packet_get_side_data(pkt_.get(), AV_PKT_DATA_NEW_EXTRADATA, &size) != nullptr ||
           av_->av_packet_get_side_data(pkt_.get(), AV_PKT_DATA_METADATA_UPDATE, &size) != nullptr ||
           (st->event_flags & AVSTREAM_EVENT_FLAG_METADATA_UPDATED);
}

// Returns the stashed packet first, then reads. An empty optional means the end; reset_required
// means the track's parameters changed and the following call delivers the new link's first
// packet.
Result<std::optional<Packet>> FfFormatReader::next_packet() {
    if (pending_) {
        std::optional<Packet> p = std::move(pending_);
        pending_.reset();
        return p;
    }
    auto got = read_av_packet();
    if (!got) return tl::unexpected(got.error());
    if (!*got) return std::optional<Packet>();
    auto idx = static_cast<std::size_t>(pkt_->stream_index);
    StreamState& state = streams_[idx];
    if (starts_new_link(state)) {
        // A new link of a chained stream: new headers, new tags, a new decoder.
        AVStream* st = fmt_->streams[idx];
        bool was_default = tracks_[idx].is_default;
        // Runs before convert below, so the packet is rescaled with the new link's time base. The
        // reference in state stays valid because streams_ is not resized.
        tracks_[idx] = make_track(static_cast<int>(idx), was_default);
        std::size_t size = 0;
        if (const std::uint8_t* sd = av_->av_packet_get_side_data(pkt_.get(), AV_PKT_DATA_NEW_EXTRADATA, &size); sd && size > 0)
            tracks_[idx].params.extra_data.assign(sd, sd + size);
        MetadataRevision rev;
        AVDictionary* update = nullptr;
        if (const std::uint8_t* sd = av_->av_packet_get_side_data(pkt_.get(), AV_PKT_DATA_METADATA_UPDATE, &size);
            sd && av_->av_packet_unpack_dictionary(sd, size, &update) >= 0 && update) {
            rev = revision_from(update);
        } else {
            rev = revision_from(st->metadata);
        }
        // Needed on both paths, as unpacking may have filled the dictionary before failing; a null
        // one is fine.
        av_->av_dict_free(&update);
        // FFmpeg leaves this flag for the caller to clear. Left set, it would make the next packet
        // look like another link.
        st->event_flags = 0;
        metadata_.push(std::move(rev));
        // Any remaining start trim belongs to the link that just ended.
        state.carry_trim = 0;
        pending_ = convert(state);
        return tl::unexpected(Error::reset_required());
    }
    state.seen_packet = true;
    return std::optional<Packet>(convert(state));
}

// Moves the demuxer, then reads forward to the packet covering the target and keeps it in
// pending_. A given track id must name an audio track; without one the default audio track is
// used.
Result<SeekedTo> FfFormatReader::seek(SeekMode mode, const SeekTo& to) {
    const Track* track = nullptr;
    if (to.track_id) {
        if (*to.track_id < tracks_.size() && streams_[*to.track_id].audio) track = &tracks_[*to.track_id];
    } else {
        track = default_track(CodecKind::Audio);
    }
    if (!track) return tl::unexpected(Error::seek(SeekCause::InvalidTrack));
    if (!window_->seekable()) return tl::unexpected(Error::seek(SeekCause::NotSeekable));
    std::size_t idx = track->id;
    StreamState& state = streams_[idx];
    std::uint64_t required = 0;
    // A time is converted to the track's ticks, while a plain number is taken to be in ticks
    // already.
    if (const auto* t = std::get_if<Time>(&to.target)) required = track->params.time_base.value_or(TimeBase{}).to_ts(*t);
    else required = std::get<std::uint64_t>(to.target);

    std::int64_t target = av_->av_rescale_q(static_cast<std::int64_t>(required), state.tb, state.av_tb);
    int flags = mode == SeekMode::Coarse ? AVSEEK_FLAG_BACKWARD : 0;
    // The target is also the upper bound, so the first attempt cannot land after it.
    int ret = av_->avformat_seek_file(fmt_.get(), static_cast<int>(idx), std::numeric_limits<std::int64_t>::min(), target, target, flags);
    if (ret < 0 && !window_->has_error())  // no sync point at or before the target: take the nearest
        ret = av_->avformat_seek_file(fmt_.get(), static_cast<int>(idx), std::numeric_limits<std::int64_t>::min(), target,
                                 std::numeric_limits<std::int64_t>::max(), flags);
    if (ret < 0) {
        // Separates a source that failed during the seek from a target that cannot be reached.
        if (auto e = window_->take_error()) return tl::unexpected(std::move(*e));
        return tl::unexpected(Error::seek(SeekCause::OutOfRange));
    }
    // Reached only once the demuxer has moved; a failed seek returns above and keeps the pending
    // packet.
    pending_.reset();
    for (auto& s : streams_) s.carry_trim = 0;

    // Output resumes at the next packet of the track. Demuxers without an index
    // (Ogg, raw streams) may land well before the target: whole packets that end
    // before it are passed over in both modes, so neither lands more than a
    // packet early.
    SeekedTo result{track->id, required, required};
    for (;;) {
        auto got = read_av_packet();
        if (!got) return tl::unexpected(got.error());
        if (!*got) break;
        StreamState& s = streams_[static_cast<std::size_t>(pkt_->stream_index)];
        s.seen_packet = true;
        // Done even for packets that are then dropped, so that next_ts and any carried trim stay
        // correct for those that follow.
        Packet p = convert(s);
        if (p.track_id != track->id) continue;
        // With a target of 10000, a packet at 8000 lasting 1152 ends at 9152 and is dropped; the
        // next one ends at 10304 and is kept, so actual_ts is 9152. A packet of unknown duration
        // is accepted at once.
        if (p.dur > 0 && p.pts + static_cast<std::int64_t>(p.dur) <= static_cast<std::int64_t>(required))
            continue;
        // A packet may start below zero, which the unsigned result cannot hold.
        result.actual_ts = static_cast<std::uint64_t>(std::max<std::int64_t>(p.pts, 0));
        pending_ = std::move(p);
        break;
    }
    return result;
}

// Closes the demuxer before giving the source away, since fmt_ reads through the window's context.
// The reader must not be read or seeked afterwards.
std::unique_ptr<ReadSeek> FfFormatReader::into_inner() {
    pending_.reset();
    fmt_.reset();
    return window_->into_inner();
}

}  // namespace larkspin::media::ffmpeg
