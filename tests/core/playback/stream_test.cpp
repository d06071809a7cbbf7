// The decoding steps of a playback stream, driven by a scripted reader and
// decoder: skipping, the end of a container, chained streams, the metadata
// listener, the tail of the resampler and seeks.
#include <gtest/gtest.h>


#include <deque>
#include <functional>

#include "core/media/decoder.hpp"
#include "core/media/format_reader.hpp"
#include "core/playback/stereo_layout.hpp"
#include "core/playback/stream/open_track_decoder.hpp"
#include "core/playback/stream/stream.hpp"

namespace larkspin::playback {
namespace {

using media::Error;
using media::Packet;
using media::Result;

// One answer of next_packet.
using Step = Result<std::optional<Packet>>;

// The payload is the single byte `marker`, which ScriptedDecoder reads as an instruction or a
// sample level. With the defaults the packet belongs to track 0, the track the scripted streams
// play, and decodes to silence.
Packet packet(std::int64_t pts, std::uint64_t dur, std::uint32_t track = 0, std::uint8_t marker = 0) {
    Packet p;
    p.track_id = track;
    p.pts = pts;
    p.dur = dur;
    p.data = {marker};
    return p;
}

// Hands out a fixed list of next_packet answers in order. Once a stream owns the reader, tests
// still steer it through the public members, by way of Harness::reader. A seek never moves the
// script: packets read after it carry on from where the script stood, whatever position
// seek_answer reports.
class ScriptedReader final : public media::FormatReader {
public:
    ScriptedReader(std::string name, std::deque<Step> script, std::uint32_t rate)
        : info_{0x108, std::move(name), ""}, script_(std::move(script)) {
        media::Track t;
        t.params.codec = media::codec::kPcmF32Le;
        t.params.sample_rate = rate;
        // One tick of the time base is one frame, so a packet's pts and dur, a declared end and
        // the timestamps of a seek are all frame counts.
        t.params.time_base = media::TimeBase{1, rate};
        // The track is declared stereo even when the decoder is built for one channel.
        t.params.channels = media::ChannelsDesc::positioned(media::kFrontLeft | media::kFrontRight);
        tracks_.push_back(t);
    }
    const media::FormatInfo& format_info() const override { return info_; }
    const media::LeadingRecord& leading_record() const override { return leading_; }
    media::MetadataLog& metadata() override { return metadata_; }
    Result<media::SeekedTo> seek(media::SeekMode mode, const media::SeekTo& to) override {
        // The mode is noted before the answer is chosen, so refused attempts show up in `seeks` as
        // well. Without a seek_answer the reader acts as a source that cannot seek.
        seeks.push_back(mode);
        if (seek_answer) return seek_answer(mode, to);
        return tl::unexpected(Error::seek(media::SeekCause::NotSeekable));
    }
    const std::vector<media::Track>& tracks() const override { return tracks_; }
    Result<std::optional<Packet>> next_packet() override {
        // An empty optional is the regular end of the container. It is given again on every later
        // call, so a stream may ask past the end.
        if (script_.empty()) return std::optional<Packet>{};
        Step s = std::move(script_.front());
        // Errors are taken off the script like packets, so each is delivered once and the next
        // call goes on with the step behind it.
        script_.pop_front();
        // The hook runs before the reset request is returned, so by the time the stream sees the
        // error, tracks_ and metadata_ already describe the new chained stream.
        if (!s && s.error().kind == Error::Kind::ResetRequired && on_chain) on_chain(*this);
        return s;
    }
    std::unique_ptr<media::ReadSeek> into_inner() override { return nullptr; }

    std::vector<media::SeekMode> seeks;
    std::function<Result<media::SeekedTo>(media::SeekMode, const media::SeekTo&)> seek_answer;
    std::function<void(ScriptedReader&)> on_chain;
    media::MetadataLog metadata_;
    std::vector<media::Track> tracks_;

private:
    media::FormatInfo info_;
    media::LeadingRecord leading_;
    std::deque<Step> script_;
};

// Decodes a packet into `dur` frames of constant value (the packet's marker / 100);
// marker 255 is a decode error, 254 asks for a reset.
class ScriptedDecoder final : public media::Decoder {
public:
    ScriptedDecoder(std::uint32_t rate, std::size_t channels) : rate_(rate), channels_(channels) {}
    void reset() override { ++resets; }
    const media::CodecInfo& codec_info() const override { return info_; }
    const media::CodecParams& codec_params() const override { return params_; }
    // The result points at buffer_, which the next decode overwrites, so the caller has to use the
    // samples before it decodes again.
    Result<const media::AudioBuffer*> decode(const Packet& p) override {
        if (p.data[0] == 255) return tl::unexpected(Error::decode("bad packet"));
        if (p.data[0] == 254) return tl::unexpected(Error::reset_required());
        // Marker 253 stands for a failure that stops playback, in contrast to 255, which the
        // stream passes over. Levels for audible test packets therefore have to stay below 253.
        if (p.data[0] == 253) return tl::unexpected(Error::unsupported("odd packet"));
        auto desc = channels_ == 1 ? media::ChannelsDesc::positioned(media::kFrontCentre)
                                   : media::ChannelsDesc::positioned(media::kFrontLeft | media::kFrontRight);
        // The buffer is built anew for each packet with room for exactly `dur` frames; set_frames
        // then marks all of them as filled. A packet of 100 frames with marker 50 gives 100
        // samples of 0.5 in every plane.
        buffer_ = media::AudioBuffer(media::SampleFormat::F32, rate_, desc, p.dur);
        buffer_.set_frames(p.dur);
        for (std::size_t c = 0; c < channels_; ++c)
            for (auto& s : buffer_.plane<float>(c)) s = static_cast<float>(p.data[0]) / 100.0f;
        return &buffer_;
    }
    const media::AudioBuffer& last_decoded() const override { return buffer_; }
    int resets = 0;

private:
    media::CodecInfo info_{media::codec::kPcmF32Le, "pcm", "PCM", {}};
    media::CodecParams params_;
    media::AudioBuffer buffer_;
    std::uint32_t rate_;
    std::size_t channels_;
};

// The stream owns the reader and the decoder; the two raw pointers only look into it and are good
// as long as the stream keeps those objects. Moving the harness leaves them valid, because both
// objects live on the heap.
struct Harness {
    ScriptedReader* reader = nullptr;
    ScriptedDecoder* decoder = nullptr;
    std::optional<PlaybackStream> stream;
};

// Builds a stream straight from its parts, with no file and no probing. `declared_end` is the
// container's length in frames, and `format` is the name the reader reports, which matters to
// tests that need a stream to count as "ogg".
Harness make_stream(std::deque<Step> script, std::uint32_t rate = 48000, std::size_t channels = 2,
                    std::optional<std::int64_t> declared_end = std::nullopt, std::string format = "wav") {
    Harness h;
    auto reader = std::make_unique<ScriptedReader>(std::move(format), std::move(script), rate);
    auto decoder = std::make_unique<ScriptedDecoder>(rate, channels);
    // Both pointers are taken before the moves below, which leave the unique_ptrs null.
    h.reader = reader.get();
    h.decoder = decoder.get();
    FrameworkSource parts;
    parts.reader = std::move(reader);
    parts.decoder = std::move(decoder);
    parts.declared_end = declared_end;
    parts.packet_duration_estimate = 0;
    h.stream.emplace(std::move(parts), std::any{}, "test");
    return h;
}

using test::kStereo;

// `steps` counts only calls that neither ended nor failed, as the loop in drain breaks before its
// increment. Samples gathered before a failure stay in `out`.
struct Drained {
    std::vector<float> out;
    int steps = 0;
    std::optional<std::string> error;
};

Drained drain(PlaybackStream& s, std::uint32_t rate = 48000, int max_steps = 1000) {
    Drained d;
    std::vector<float> scratch;
    // The bound keeps a stream that never reports its end from hanging the test. Running into it
    // sets no error, so it looks like a normal end unless the caller checks `steps`.
    for (; d.steps < max_steps; ++d.steps) {
        auto ended = s.decode_next(d.out, scratch, rate, kStereo);
        if (!ended) {
            d.error = ended.error().text;
            break;
        }
        if (*ended) break;
    }
    return d;
}

TEST(PlaybackStreamStep, EachStepDecodesOnePacketAndMapsMonoToBothSides) {
    auto h = make_stream({packet(0, 100, 0, 50), packet(100, 100, 0, 25)}, 48000, 1);
    std::vector<float> out, scratch;
    // Comparing the result with a bool holds only if it carries a value and that value matches, so
    // a step that fails with an error fails this check too.
    ASSERT_EQ(h.stream->decode_next(out, scratch, 48000, kStereo), false);
    ASSERT_EQ(out.size(), 200u);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[1], 0.5f);
    ASSERT_EQ(h.stream->decode_next(out, scratch, 48000, kStereo), false);
    // decode_next appends to `out` and does not clear it: each mono packet of 100 frames adds 200
    // stereo samples.
    EXPECT_EQ(out.size(), 400u);
    EXPECT_EQ(h.stream->decode_next(out, scratch, 48000, kStereo), true);
    // The layout is that of the decoded buffers, not the stereo one the track declares.
    EXPECT_EQ(h.stream->layout(), channels::Layout{channels::ChannelPos::FrontCentre});
    EXPECT_EQ(h.stream->decoded_frames(), 200u);
    EXPECT_EQ(h.stream->packet_bytes(), 2u);
}

// One call gives up after 64 packets that fail to decode and returns false, meaning "not ended",
// so a long damaged stretch cannot hold the caller in a single step. The 65th packet is still
// there for the next call and gives 10 frames, or 20 samples.
TEST(PlaybackStreamStep, SixtyFourUndecodablePacketsEndTheStepWithNothing) {
    std::deque<Step> script;
    for (int i = 0; i < 64; ++i) script.push_back(packet(i * 10, 10, 0, 255));
    script.push_back(packet(640, 10, 0, 10));
    auto h = make_stream(std::move(script));
    std::vector<float> out, scratch;
    auto first = h.stream->decode_next(out, scratch, 48000, kStereo);
    ASSERT_TRUE(first);
    EXPECT_FALSE(*first);
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(h.stream->decode_next(out, scratch, 48000, kStereo), false);
    EXPECT_EQ(out.size(), 20u);
}

TEST(PlaybackStreamStep, PacketsOfOtherTracksAndResetRequestsAreSkipped) {
    // A single step walks past the packet of track 7 and the one whose decoder asks for a reset,
    // and returns with the third, whose marker 20 decodes to 0.2.
    auto h = make_stream({packet(0, 10, 7, 10), packet(0, 10, 0, 254), packet(0, 10, 0, 20)});
    std::vector<float> out, scratch;
    ASSERT_EQ(h.stream->decode_next(out, scratch, 48000, kStereo), false);
    ASSERT_EQ(out.size(), 20u);
    EXPECT_FLOAT_EQ(out[0], 0.2f);
}

TEST(PlaybackStreamStep, FailuresCarryTheirStagePrefix) {
    {
        auto h = make_stream({packet(0, 10, 0, 253)});
        auto d = drain(*h.stream);
        EXPECT_EQ(d.error, "decode fatal: unsupported feature: odd packet");
    }
    {
        auto h = make_stream({tl::unexpected(Error::io(media::IoKind::Other, "disk on fire"))});
        auto d = drain(*h.stream);
        EXPECT_EQ(d.error, "next_packet: disk on fire");
    }
    {
        auto h = make_stream({});
        std::vector<std::uint32_t> out;
        EXPECT_EQ(h.stream->decode_dop_block(out).error(), "decode_dop_block called on a non-DoP stream");
    }
}

TEST(PlaybackStreamStep, StrayBytesNearTheDeclaredEndEndTheTrackButEarlierOnesFail) {
    // Two packets of 100 frames; the container declares 200 frames.
    auto near_end = make_stream({packet(0, 100, 0, 10), packet(100, 100, 0, 10), tl::unexpected(Error::unexpected_eof())},
                                48000, 2, 200);
    // The packets reach frame 200 of the declared 200, so the unexpected end of file counts as the
    // end of the track. In the second case only 100 of 10,000 frames were delivered, and the same
    // error is passed on.
    auto ok = drain(*near_end.stream);
    EXPECT_FALSE(ok.error);
    EXPECT_EQ(ok.out.size(), 400u);

    auto early = make_stream({packet(0, 100, 0, 10), tl::unexpected(Error::unexpected_eof())}, 48000, 2, 10'000);
    auto failed = drain(*early.stream);
    EXPECT_EQ(failed.error, "next_packet: unexpected end of file");
}

TEST(PlaybackStreamStep, TheResamplerTailIsDrainedOnceUntilASeek) {
    // 1000 frames at 44.1 kHz to 48 kHz: nothing until the flush, then expected + delay.
    auto h = make_stream({packet(0, 1000, 0, 50)}, 44100);
    auto d = drain(*h.stream);
    ASSERT_FALSE(d.error);
    EXPECT_EQ(d.out.size(), (1088u + 320u) * 2);  // round(1000 * 48000 / 44100) = 1088
    std::vector<float> more, scratch;
    // The ended stream reports its end again without repeating the tail.
    EXPECT_EQ(h.stream->decode_next(more, scratch, 48000, kStereo), true);
    EXPECT_TRUE(more.empty());
    (void)h.stream->seek(0);
    h.stream->reset();
    EXPECT_EQ(h.stream->decode_next(more, scratch, 48000, kStereo), true);
    EXPECT_TRUE(more.empty());  // nothing came in after the reset, so nothing to drain
    // The seek and the reset that follows it reach the decoder as one reset in total, although
    // this reader refuses the seek.
    EXPECT_EQ(h.decoder->resets, 1);
}

TEST(PlaybackStreamStep, AChainedStreamRebuildsTheDecoderAndReportsItsTags) {
    auto h = make_stream({packet(0, 10, 0, 10), tl::unexpected(Error::reset_required()), packet(0, 10, 3, 20)}, 48000, 2,
                         std::nullopt, "ogg");
    // These tags are in the log before a listener is set, yet they must still be reported as the
    // first stream's title.
    h.reader->metadata_.push({{{media::StandardTag::TrackTitle, "TITLE", "First"}}});
    h.reader->on_chain = [](ScriptedReader& r) {
        // The new id matches the track of the packet that follows the reset request, so the stream
        // has to pick its track again; holding on to id 0 would make it skip that packet.
        r.tracks_[0].id = 3;
        r.metadata_.push({{{media::StandardTag::TrackTitle, "TITLE", " !! "},
                           {media::StandardTag::TrackTitle, "TITLE", "Second\x01Song"},
                           {media::StandardTag::Artist, "ARTIST", "A"},
                           {media::StandardTag::Artist, "ARTIST", "..."},
                           {media::StandardTag::Artist, "ARTIST", "B"}}});
    };
    std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> reports;
    h.stream->set_metadata_listener([&](auto title, auto artist) { reports.emplace_back(title, artist); });
    // The registry has no decoder for the new stream's codec in this test: the
    // chained stream's decoder comes from the process-wide registry, so give the
    // track a codec it holds.
    h.reader->tracks_[0].params.codec = media::codec::kPcmF32Le;
    // Only the reports are checked here, not the samples: the packet after the change of stream
    // holds one byte, less than a single 32-bit float sample.
    auto d = drain(*h.stream);
    ASSERT_FALSE(d.error) << *d.error;
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].first, "First");
    EXPECT_EQ(reports[0].second, std::nullopt);
    // The title " !! " has nothing left after cleaning and is passed over, and the control byte in
    // the next one turns into a space. Of the artists "..." is dropped in the same way, and the
    // other two are joined with "; ".
    EXPECT_EQ(reports[1].first, "Second Song");
    EXPECT_EQ(reports[1].second, "A; B");
}

// A new chained stream without an audio track ends the stream; the ended stream
// stays usable: later steps, a seek and its reset keep it ended.
TEST(PlaybackStreamStep, AChainedStreamWithoutAudioEndsTheStreamForGood) {
    auto h = make_stream({packet(0, 10, 0, 10), tl::unexpected(Error::reset_required()), packet(0, 10, 0, 20),
                          packet(10, 10, 0, 20)},
                         48000, 2, std::nullopt, "ogg");
    // Turning the only track into video leaves nothing to play. The script still holds two packets
    // with a matching track id, so the later steps show that the end is remembered and not merely
    // caused by an empty script.
    h.reader->on_chain = [](ScriptedReader& r) { r.tracks_[0].params.kind = media::CodecKind::Video; };
    std::vector<float> out, scratch;
    ASSERT_EQ(h.stream->decode_next(out, scratch, 48000, kStereo), false);
    ASSERT_EQ(h.stream->decode_next(out, scratch, 48000, kStereo), true);
    const std::size_t played = out.size();
    EXPECT_EQ(h.stream->decode_next(out, scratch, 48000, kStereo), true);
    (void)h.stream->seek(0);
    h.stream->reset();
    EXPECT_EQ(h.stream->decode_next(out, scratch, 48000, kStereo), true);
    EXPECT_EQ(out.size(), played);
}

TEST(PlaybackStreamStep, ListenerIsKeptOnlyForOgg) {
    auto h = make_stream({packet(0, 10, 0, 10)});
    int calls = 0;
    h.stream->set_metadata_listener([&](auto, auto) { ++calls; });
    drain(*h.stream);
    EXPECT_EQ(calls, 0);
}

TEST(PlaybackStreamSeek, LandedPositionIsCappedAndARefusedSeekStaysWhereItWas) {
    // At 1000 Hz a frame lasts one millisecond, so the timestamps in the answers below read
    // directly as milliseconds.
    auto h = make_stream({}, 1000);
    // The reader refuses: the stream has not moved from its start.
    const SeekLanding refused = h.stream->seek(1500);
    EXPECT_TRUE(refused.refused);
    EXPECT_EQ(refused.position_ms, 0u);
    h.reader->seek_answer = [](media::SeekMode, const media::SeekTo&) -> Result<media::SeekedTo> {
        return media::SeekedTo{0, 1500, 1200};  // 1.2 s at 1 kHz
    };
    EXPECT_EQ(h.stream->seek(1500).position_ms, 1200u);
    EXPECT_FALSE(h.stream->seek(1500).refused);
    h.reader->seek_answer = [](media::SeekMode, const media::SeekTo&) -> Result<media::SeekedTo> {
        return media::SeekedTo{0, 1500, 1700};
    };
    // The reader claims to have landed at 1700 ms, beyond the target; the reported position is
    // held at the 1500 ms asked for.
    EXPECT_EQ(h.stream->seek(1500).position_ms, 1500u);

    // A coarse seek the reader cannot do is retried once in accurate mode.
    h.reader->seeks.clear();
    h.reader->seek_answer = [](media::SeekMode mode, const media::SeekTo&) -> Result<media::SeekedTo> {
        if (mode == media::SeekMode::Coarse) return tl::unexpected(Error::seek(media::SeekCause::NotSeekable));
        return media::SeekedTo{0, 900, 900};
    };
    h.stream->coarse_seek = true;
    EXPECT_EQ(h.stream->seek(900).position_ms, 900u);
    EXPECT_EQ(h.reader->seeks, (std::vector<media::SeekMode>{media::SeekMode::Coarse, media::SeekMode::Accurate}));
}

// A source that cannot seek, ten packets of 100 ms whose samples say which packet
// they are: a target ahead is reached by dropping the packets before it
// undecoded, when reading on is allowed; else, or for a target behind, or when
// the reader failed otherwise, the stream stays where it is and says where.
TEST(PlaybackStreamSeek, ATargetAheadOfAStreamThatCannotSeekIsReachedByReadingOn) {
    const auto ten_packets = [] {
        std::deque<Step> script;
        // Each packet lasts 4800 / 48000 s = 100 ms, so packet i starts at i x 100 ms and its
        // samples are (10 + i) / 100.
        for (int i = 0; i < 10; ++i) script.push_back(packet(i * 4800, 4800, 0, static_cast<std::uint8_t>(10 + i)));
        return script;
    };
    // Plays one step, and so uses up one packet. The 0 returned for an empty step matches none of
    // the packets, whose levels run from 0.10 to 0.19.
    const auto first_sample = [](PlaybackStream& s) {
        std::vector<float> out, scratch;
        EXPECT_EQ(s.decode_next(out, scratch, 48000, kStereo), false);
        return out.empty() ? 0.0F : out[0];
    };
    {
        auto h = make_stream(ten_packets());
        // The four packets that end by 400 ms are dropped. The one holding 450 ms is decoded
        // whole, yet the position reported is the target and not that packet's start.
        const SeekLanding landing = h.stream->seek(450, ReadOn::WhenAhead);
        EXPECT_FALSE(landing.refused);
        EXPECT_EQ(landing.position_ms, 450u);
        auto d = drain(*h.stream);
        ASSERT_FALSE(d.error) << *d.error;
        ASSERT_FALSE(d.out.empty());
        EXPECT_FLOAT_EQ(d.out.front(), 0.14F);  // the packet from 400 to 500 ms is the first heard
        // Frames of the dropped packets are not counted: six of the ten packets were decoded.
        EXPECT_EQ(h.stream->decoded_frames(), 6u * 4800);
    }
    {
        auto h = make_stream(ten_packets());
        EXPECT_FLOAT_EQ(first_sample(*h.stream), 0.10F);
        EXPECT_FLOAT_EQ(first_sample(*h.stream), 0.11F);
        // Two packets have been played, so the stream stands at 200 ms. 150 ms lies behind it, and
        // 700 ms lies ahead but reading on is forbidden; both are refused with the current
        // position.
        for (auto [target, read_on] : {std::pair{150u, ReadOn::WhenAhead}, std::pair{700u, ReadOn::Never}}) {
            const SeekLanding landing = h.stream->seek(target, read_on);
            EXPECT_TRUE(landing.refused) << target;
            EXPECT_EQ(landing.position_ms, 200u) << target;
        }
        // The refused seeks used up no packet: the third one comes next.
        EXPECT_FLOAT_EQ(first_sample(*h.stream), 0.12F);
    }
    {
        auto h = make_stream(ten_packets());
        h.reader->seek_answer = [](media::SeekMode, const media::SeekTo&) -> Result<media::SeekedTo> {
            // Reading on replaces a seek only when the source cannot seek at all. Any other cause,
            // like this one, is a refusal even with ReadOn::WhenAhead.
            return tl::unexpected(Error::seek(media::SeekCause::OutOfRange));
        };
        const SeekLanding landing = h.stream->seek(450, ReadOn::WhenAhead);
        EXPECT_TRUE(landing.refused);
        EXPECT_EQ(landing.position_ms, 0u);
        EXPECT_FLOAT_EQ(first_sample(*h.stream), 0.10F);
    }
}

// Outer spaces go, control characters become spaces, and a value of nothing but punctuation or
// nothing at all gives no value; text outside ASCII is kept. The literal with \x7f is split
// because a following "c" would be read as another hex digit.
TEST(CleanTagValue, Table) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    } cases[] = {
        {"  Title  ", "Title"},
        {"a\tb\x7f" "c", "a b c"},
        {"!!! ...", std::nullopt},
        {"", std::nullopt},
        {"\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac"},
    };
    for (const auto& c : cases) EXPECT_EQ(clean_tag_value(c.in), c.out) << c.in;
    // Cut at 512 bytes on a character boundary: 511 ASCII bytes then a 3-byte character.
    std::string long_value(511, 'x');
    // The value is now 514 bytes long. A plain cut at 512 would keep one byte of the last
    // character, so the cut falls back to 511.
    long_value += "\xe6\x97\xa5";
    EXPECT_EQ(clean_tag_value(long_value)->size(), 511u);
}

// Names with a customary mixed spelling keep it, while the abbreviations come out in capitals.
TEST(CodecDisplayName, Table) {
    EXPECT_EQ(host_impl::codec_display_name("pcm"), "PCM");
    EXPECT_EQ(host_impl::codec_display_name("opus"), "Opus");
    EXPECT_EQ(host_impl::codec_display_name("vorbis"), "Vorbis");
    EXPECT_EQ(host_impl::codec_display_name("wavpack"), "WavPack");
    EXPECT_EQ(host_impl::codec_display_name("flac"), "FLAC");
    EXPECT_EQ(host_impl::codec_display_name("aac"), "AAC");
}

}  // namespace
}  // namespace larkspin::playback
