// Real files made by ffmpeg, sox and opusenc, opened and decoded the way the
// decoder thread does, and compared with ffmpeg's own decoding.
#include <gtest/gtest.h>


#include <cmath>
#include <fstream>
#include <iterator>

#include "core/media/file_source.hpp"
#include "core/playback/stereo_layout.hpp"
#include "core/playback/read_ahead/preload.hpp"
#include "core/playback/stream/network_opener.hpp"
#include "core/playback/stream/open_track_decoder.hpp"
#include "core/playback/stream/stream.hpp"
#include "support/audio_fixture.hpp"
#include "support/fixture_cache.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::playback {
namespace {

namespace fs = std::filesystem;
using channels::ChannelPos;

using test::kStereo;
constexpr int kRate = 44100;
constexpr std::size_t kFrames = 3 * kRate;

// The commands that make the suite's files, run in its fixture folder: a 3 s
// stereo sine and its encodings.
std::vector<std::vector<std::string>> fixture_commands() {
    std::vector<std::vector<std::string>> commands{test::sine_command("source.wav", kRate, 2, 3.0, "-b16")};
    auto encode = [&](const std::string& name, std::vector<std::string> codec) {
        std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", "source.wav"};
        argv.insert(argv.end(), codec.begin(), codec.end());
        argv.push_back(name);
        commands.push_back(argv);
    };
    encode("f.flac", {"-c:a", "flac"});
    encode("f.mp3", {"-c:a", "libmp3lame", "-b:a", "192k"});
    encode("f.m4a", {"-c:a", "aac", "-b:a", "160k"});
    encode("f.aac", {"-c:a", "aac", "-b:a", "160k"});
    encode("alac.m4a", {"-c:a", "alac"});
    encode("f.ogg", {"-c:a", "libvorbis", "-q:a", "5"});
    encode("f.aiff", {});
    commands.push_back({"opusenc", "--quiet", "--bitrate", "160", "source.wav", "f.opus"});
    return commands;
}

// One folder of fixtures for the whole suite, made once per build and only read;
// each test writes what it makes itself into its own folder.
class StreamFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const auto commands = fixture_commands();
        auto made = test::cached_fixture("stream-files", test::recipe_text(commands), [&](const fs::path& folder) {
            // The source first; its encodings, independent of each other, side by side.
            if (!test::run_tool(commands.front(), folder)) return false;
            return test::run_tools_side_by_side_in(folder, {commands.begin() + 1, commands.end()});
        });
        ASSERT_TRUE(made) << made.error();
        dir_ = *made;
    }
    static fs::path path(const std::string& name) { return dir_ / name; }
    fs::path scratch(const std::string& name) const { return scratch_.path() / name; }

    static fs::path dir_;
    test::TempDir scratch_;
};
fs::path StreamFiles::dir_;

struct Decoded {
    std::vector<float> samples;
    std::optional<std::string> error;
};

Decoded decode_all(PlaybackStream& stream, std::uint32_t rate, const channels::Layout& layout) {
    Decoded d;
    std::vector<float> scratch;
    for (int step = 0; step < 100000; ++step) {
        auto ended = stream.decode_next(d.samples, scratch, rate, layout);
        if (!ended) {
            d.error = ended.error().text;
            break;
        }
        if (*ended) break;
    }
    return d;
}

Decoded open_and_decode(const fs::path& file, std::uint32_t rate = kRate, const channels::Layout& layout = kStereo) {
    auto stream = PlaybackStream::open(file.string(), {}, "test", 0, false);
    if (!stream) return {{}, stream.error().text};
    return decode_all(*stream, rate, layout);
}

double rms(std::span<const float> s) {
    double sum = 0;
    for (float v : s) sum += static_cast<double>(v) * v;
    return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
}

float max_difference(std::span<const float> a, std::span<const float> b) {
    float worst = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

TEST_F(StreamFiles, LosslessFilesDecodeBitExactAtTheirOwnRate) {
    const auto reference = test::cached_ffmpeg_decode(path("source.wav"), 2);
    ASSERT_EQ(reference.size(), kFrames * 2);
    for (const char* name : {"source.wav", "f.flac", "alac.m4a", "f.aiff"}) {
        auto d = open_and_decode(path(name));
        ASSERT_FALSE(d.error) << name << ": " << *d.error;
        ASSERT_EQ(d.samples.size(), reference.size()) << name;
        EXPECT_EQ(max_difference(d.samples, reference), 0.0f) << name;
    }
}

// The rate a track declares is known from the open on, before anything decodes;
// the converter's rate is set up only by the first decoded buffer, so a speed
// change before it has nothing to retune yet.
TEST_F(StreamFiles, AnOpenedStreamKnowsItsTracksRateBeforeTheFirstDecode) {
    ASSERT_TRUE(test::make_sine(scratch("48k.wav"), 48000, 2, 0.5));
    ASSERT_TRUE(test::make_sine(scratch("96k.flac"), 96000, 2, 0.5));
    const std::pair<fs::path, std::uint32_t> cases[] = {
        {scratch("48k.wav"), 48000}, {scratch("96k.flac"), 96000}, {path("f.mp3"), 44100}, {path("f.opus"), 48000}};
    for (const auto& [file, rate] : cases) {
        auto stream = PlaybackStream::open(file.string(), {}, "test", 0, false);
        ASSERT_TRUE(stream) << file << ": " << stream.error();
        EXPECT_EQ(stream->sample_rate(), rate) << file;
        EXPECT_EQ(stream->source_rate(), 0u) << file;
        auto retuned = stream->retune_resampler(1.5f, 48000, 2);
        ASSERT_TRUE(retuned) << file;
        EXPECT_EQ(*retuned, 0u) << file;
        EXPECT_EQ(stream->resampler(), nullptr) << file;

        // A decoder may answer its first packets with nothing while it primes.
        std::vector<float> out, scratch;
        for (int step = 0; step < 8 && out.empty(); ++step)
            ASSERT_TRUE(stream->decode_next(out, scratch, 48000, kStereo)) << file;
        EXPECT_EQ(stream->source_rate(), rate) << file;
        EXPECT_EQ(stream->sample_rate(), rate) << file;
    }
}

TEST_F(StreamFiles, LossyFilesHaveTheExactLengthAfterTrimsAndMatchFfmpeg) {
    // ADTS carries no encoder delay or padding, so its length is whole frames, as
    // ffmpeg's is. ffmpeg's own tool keeps up to one frame beyond the end of an MP4
    // edit list; the comparison covers the samples both have.
    struct Case {
        const char* name;
        int rate;
        bool trims_known;
        std::optional<std::string> ffmpeg_decoder;
    } cases[] = {
        {"f.mp3", kRate, true, std::nullopt},
        {"f.m4a", kRate, true, std::nullopt},
        {"f.aac", kRate, false, std::nullopt},
        {"f.ogg", kRate, true, std::nullopt},
        {"f.opus", 48000, true, std::string("libopus")},
    };
    const double source_rms = rms(test::cached_ffmpeg_decode(path("source.wav"), 2));
    for (const auto& c : cases) {
        auto d = open_and_decode(path(c.name), static_cast<std::uint32_t>(c.rate));
        ASSERT_FALSE(d.error) << c.name << ": " << *d.error;
        auto reference = test::cached_ffmpeg_decode(path(c.name), 2, std::nullopt, c.ffmpeg_decoder);
        ASSERT_FALSE(reference.empty()) << c.name;
        std::size_t expected = c.rate == kRate ? kFrames * 2 : static_cast<std::size_t>(3 * c.rate) * 2;
        EXPECT_EQ(d.samples.size(), c.trims_known ? expected : reference.size()) << c.name;
        EXPECT_LE(max_difference(d.samples, reference), 1e-4f) << c.name;
        EXPECT_NEAR(20 * std::log10(rms(d.samples) / source_rms), 0.0, 0.5) << c.name;
    }
}

// No HE-AAC encoder is at hand, so the test turns ffmpeg's AAC-LC file into one
// that signals spectral band replication: the 5-byte AudioSpecificConfig ffmpeg
// writes ends with the sync extension for SBR with its flag off; setting the flag
// and an extension rate of 88.2 kHz makes the stream HE-AAC (its SBR payload is
// empty, so the high band stays silent). The file's timescale stays the core
// rate, which real HE-AAC files do not do, so only the shape and the samples are
// compared, not the length after trims.
TEST_F(StreamFiles, HeAacSignallingDecodesAtTheDoubledRateLikeFfmpeg) {
    std::ifstream in(path("f.m4a"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string lc_config("\x12\x10\x56\xe5\x00", 5);
    auto at = bytes.find(lc_config);
    ASSERT_NE(at, std::string::npos);
    bytes[at + 4] = static_cast<char>(0x88);  // SBR present, extension rate index 1 (88.2 kHz)
    std::ofstream(scratch("he.m4a"), std::ios::binary) << bytes;

    auto stream = PlaybackStream::open(scratch("he.m4a").string(), {}, "test", 0, false);
    ASSERT_TRUE(stream) << stream.error();
    auto d = decode_all(*stream, 88200, kStereo);
    ASSERT_FALSE(d.error) << *d.error;
    EXPECT_EQ(stream->source_rate(), 88200u);
    EXPECT_EQ(stream->codec_name(), "AAC");
    auto reference = test::cached_ffmpeg_decode(scratch("he.m4a"), 2);
    ASSERT_GT(reference.size(), 88200u);
    EXPECT_NEAR(static_cast<double>(d.samples.size()), static_cast<double>(reference.size()), 2 * 2048.0 * 2);
    // Two different SBR implementations: close, not identical.
    EXPECT_LE(max_difference(d.samples, reference), 5e-3f);
}

TEST_F(StreamFiles, ConvertsToTheRequestedRateAndLayout) {
    // 44.1 → 48 kHz: round(frames x 48000 / 44100) frames plus the converter's delay.
    auto up = open_and_decode(path("f.flac"), 48000);
    ASSERT_FALSE(up.error) << *up.error;
    EXPECT_EQ(up.samples.size(), (144000u + 320u) * 2);
    const auto reference = test::cached_ffmpeg_decode(path("f.flac"), 2, 48000);
    EXPECT_NEAR(rms(std::span(up.samples).subspan(640)), rms(reference), 0.01);

    // Stereo to mono (FrontCentre): both sides at 0.5 after normalisation.
    auto mono = open_and_decode(path("f.flac"), kRate, {ChannelPos::FrontCentre});
    ASSERT_FALSE(mono.error);
    ASSERT_EQ(mono.samples.size(), kFrames);
    const auto stereo = test::cached_ffmpeg_decode(path("f.flac"), 2);
    for (std::size_t f = 0; f < kFrames; f += 997)
        EXPECT_NEAR(mono.samples[f], 0.5f * (stereo[2 * f] + stereo[2 * f + 1]), 1e-6f);
}

// Frequency of the left channel from its rising zero crossings over the middle
// half of the signal.
double left_frequency(const std::vector<float>& stereo, int rate) {
    const std::size_t frames = stereo.size() / 2;
    std::size_t first = 0, last = 0, crossings = 0;
    for (std::size_t f = frames / 4 + 1; f < frames * 3 / 4; ++f) {
        if (stereo[2 * (f - 1)] < 0.0f && stereo[2 * f] >= 0.0f) {
            if (crossings == 0) first = f;
            last = f;
            ++crossings;
        }
    }
    return crossings < 2 ? 0.0 : static_cast<double>(crossings - 1) * rate / static_cast<double>(last - first);
}

TEST_F(StreamFiles, KeepPitchAndPitchShiftGoThroughTheStretcher) {
    const fs::path tone = scratch("tone.flac");
    ASSERT_TRUE(test::run_tool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone.string(), "synth", "2", "sine",
                                "1000", "vol", "0.5"}));
    struct Case {
        float speed;
        float pitch;
        bool keep_pitch;
        std::size_t frames;
        double hz;
    } cases[] = {
        {1.25f, 0.0f, true, 70560, 1000.0},  // faster, same pitch: round(88200 / 1.25) frames
        {1.0f, 12.0f, false, 88200, 2000.0}, // an octave up, same length
    };
    for (const auto& c : cases) {
        auto stream = PlaybackStream::open(tone.string(), {}, "test", 0, false);
        ASSERT_TRUE(stream) << stream.error();
        stream->tempo = TempoSettings{c.speed, c.pitch, c.keep_pitch};
        auto d = decode_all(*stream, kRate, kStereo);
        ASSERT_FALSE(d.error) << *d.error;
        EXPECT_EQ(d.samples.size(), c.frames * 2) << c.speed << " " << c.pitch;
        EXPECT_NEAR(left_frequency(d.samples, kRate), c.hz, c.hz * 0.01) << c.speed << " " << c.pitch;
    }
}

TEST_F(StreamFiles, FiveOneFoldsToStereoWithTheNormalisedGains) {
    // Constant levels per channel: FL .1, FR .2, FC .3, LFE .4, RL .05, RR .06.
    const fs::path file = scratch("six.wav");
    // ffmpeg writes WAVE_FORMAT_EXTENSIBLE with the 5.1 speaker mask.
    ASSERT_TRUE(test::run_tool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                "aevalsrc=0.1|0.2|0.3|0.4|0.05|0.06:c=5.1:s=48000:d=0.5", "-c:a", "pcm_s24le",
                                file.string()}));
    auto d = open_and_decode(file, 48000);
    ASSERT_FALSE(d.error) << *d.error;
    ASSERT_EQ(d.samples.size(), 24000u * 2);
    const float g = 0.70710677f, norm = 1 + 2 * g;
    EXPECT_NEAR(d.samples[1000], (0.1f + g * 0.3f + g * 0.05f) / norm, 1e-5f);
    EXPECT_NEAR(d.samples[1001], (0.2f + g * 0.3f + g * 0.06f) / norm, 1e-5f);
}

TEST_F(StreamFiles, SeekLandsWithinOnePacketAndTheResetIsClean) {
    auto stream = PlaybackStream::open(path("f.flac").string(), {}, "test", 0, false);
    ASSERT_TRUE(stream) << stream.error();
    std::vector<float> out, scratch;
    ASSERT_TRUE(stream->decode_next(out, scratch, kRate, kStereo));
    const std::uint64_t landed = stream->seek(1500).position_ms;
    stream->reset();
    EXPECT_LE(landed, 1500u);
    EXPECT_GE(landed + 4096 * 1000 / kRate + 1, 1500u);
    out.clear();
    while (out.size() < 4096) ASSERT_FALSE(*stream->decode_next(out, scratch, kRate, kStereo));
    // The first samples after the reset are the file's own samples at the landed
    // frame: no leftover of the old position, no ramp.
    const auto reference = test::cached_ffmpeg_decode(path("f.flac"), 2);
    std::optional<std::size_t> found;
    for (std::size_t frame = 0; frame + 256 < kFrames && !found; ++frame) {
        if (std::equal(out.begin(), out.begin() + 512, reference.begin() + static_cast<std::ptrdiff_t>(2 * frame)))
            found = frame;
    }
    ASSERT_TRUE(found);
    EXPECT_NEAR(static_cast<double>(*found) * 1000.0 / kRate, static_cast<double>(landed), 1.0);
}

TEST_F(StreamFiles, AChainedOggStreamReportsBothTitles) {
    const fs::path a = scratch("a.ogg"), b = scratch("b.ogg"), chained = scratch("chained.ogg");
    for (auto [file, title, artist] : {std::tuple{a, "One", "Alpha"}, std::tuple{b, "Two", "Beta"}}) {
        ASSERT_TRUE(test::run_tool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", path("source.wav").string(),
                                    "-c:a", "libvorbis", "-metadata", std::string("title=") + title, "-metadata",
                                    std::string("artist=") + artist, file.string()}));
    }
    {
        std::ofstream out(chained, std::ios::binary);
        for (const auto& part : {a, b}) out << std::ifstream(part, std::ios::binary).rdbuf();
    }
    auto stream = PlaybackStream::open(chained.string(), {}, "radio", 0, false);
    ASSERT_TRUE(stream) << stream.error();
    std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> reports;
    stream->set_metadata_listener([&](auto title, auto artist) { reports.emplace_back(title, artist); });
    auto d = decode_all(*stream, kRate, kStereo);
    ASSERT_FALSE(d.error) << *d.error;
    std::vector<std::string> titles;
    for (const auto& r : reports)
        if (r.first) titles.push_back(*r.first);
    EXPECT_EQ(titles, (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(reports.back().second, "Beta");
    EXPECT_EQ(d.samples.size(), 2 * kFrames * 2);
}

TEST_F(StreamFiles, DamagedFilesSkipOrEndCleanly) {
    const auto original = std::filesystem::file_size(path("f.flac"));
    std::vector<char> bytes(original);
    std::ifstream(path("f.flac"), std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(original));

    // A corrupt frame in the middle is skipped; the rest plays.
    auto corrupt = bytes;
    for (std::size_t i = original / 2; i < original / 2 + 64; ++i) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    std::ofstream(scratch("corrupt.flac"), std::ios::binary).write(corrupt.data(), static_cast<std::streamsize>(corrupt.size()));
    auto damaged = open_and_decode(scratch("corrupt.flac"));
    ASSERT_FALSE(damaged.error) << *damaged.error;
    EXPECT_LT(damaged.samples.size(), kFrames * 2);
    EXPECT_GE(damaged.samples.size(), (kFrames - 3 * 4608) * 2);

    // A file cut in half ends without an error after what it holds.
    std::ofstream(scratch("cut.flac"), std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(original / 2));
    auto cut = open_and_decode(scratch("cut.flac"));
    ASSERT_FALSE(cut.error) << *cut.error;
    EXPECT_NEAR(static_cast<double>(cut.samples.size()) / (kFrames * 2), 0.5, 0.1);
}

// An atom of the sample table that claims 4 GiB leaves the track with no packet
// at all: the file fails to open instead of playing for 0 ms and counting as ended.
TEST_F(StreamFiles, AnM4aWhoseSampleTableClaimsGigabytesFailsToOpen) {
    const auto original = std::filesystem::file_size(path("f.m4a"));
    std::string bytes(original, '\0');
    std::ifstream(path("f.m4a"), std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(original));
    for (const std::string atom : {"stsd", "stts", "stsz"}) {
        std::string patched = bytes;
        const auto at = patched.find(atom);
        ASSERT_NE(at, std::string::npos) << atom;
        patched.replace(at - 4, 4, "\xff\xff\xff\xff");
        const auto file = scratch(atom + ".m4a");
        std::ofstream(file, std::ios::binary) << patched;
        auto opened = PlaybackStream::open(file.string(), {}, "test", 0, false);
        ASSERT_FALSE(opened) << atom;
        EXPECT_EQ(opened.error().kind, StreamError::Kind::Open) << atom;
        EXPECT_EQ(opened.error(), "the track holds no audio") << atom;
    }
}

TEST_F(StreamFiles, RefusalTexts) {
    EXPECT_EQ(open_and_decode(scratch("missing.flac")).error, "open: No such file or directory");
    std::ofstream(scratch("noise.bin"), std::ios::binary) << std::string(5000, '\x07');
    EXPECT_EQ(open_and_decode(scratch("noise.bin")).error, "probe: unsupported feature: no suitable format reader found");

    ASSERT_TRUE(test::run_tool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                "color=c=black:s=16x16:d=0.2", "-c:v", "mpeg4", scratch("video.mp4").string()}));
    EXPECT_EQ(open_and_decode(scratch("video.mp4")).error, "no decodable track");

    auto stream = PlaybackStream::open(path("f.flac").string(), {}, "test", 0, false);
    ASSERT_TRUE(stream);
    std::vector<std::uint32_t> out;
    EXPECT_EQ(stream->decode_dop_block(out).error(), "decode_dop_block called on a non-DoP stream");
    EXPECT_EQ(stream->codec_name(), "FLAC");
    EXPECT_EQ(stream->duration_ms(), 3000u);
    EXPECT_EQ(stream->path(), path("f.flac").string());
}

// The decoder stays silent about a play that ended because the network library
// released its reads; it learns so from the error's kind, never from its text.
TEST_F(StreamFiles, ErrorsCarryTheKindTheDecoderBranchesOn) {
    auto shared = std::make_shared<read_ahead::PreloadShared>();
    read_ahead::PreloadShared::release(shared);
    auto released = host_impl::open_track_decoder(
        std::make_unique<read_ahead::PreloadReader>(shared, nullptr, 1000), std::string("flac"), {}, "test");
    ASSERT_FALSE(released);
    EXPECT_EQ(released.error().kind, StreamError::Kind::Released);
    EXPECT_EQ(released.error(), "probe: network read released");

    auto missing = PlaybackStream::open(scratch("none.flac").string(), {}, "test", 0, false);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, StreamError::Kind::Open);
    auto stream = PlaybackStream::open(path("f.flac").string(), {}, "test", 0, false);
    ASSERT_TRUE(stream);
    std::vector<std::uint32_t> out;
    EXPECT_EQ(stream->decode_dop_block(out).error().kind, StreamError::Kind::Misuse);

    struct Case {
        media::Error error;
        StreamError::Kind kind;
        const char* text;
    };
    const Case cases[] = {
        {media::Error::io(media::IoKind::ConnectionAborted, read_ahead::kReleasedText), StreamError::Kind::Released,
         "next_packet: network read released"},
        {media::Error::io(media::IoKind::ConnectionAborted, "Software caused connection abort"), StreamError::Kind::Decode,
         "next_packet: Software caused connection abort"},
        {media::Error::io(media::IoKind::Other, read_ahead::kReleasedText), StreamError::Kind::Decode,
         "next_packet: network read released"},
        {media::Error::decode("bad frame"), StreamError::Kind::Decode, "next_packet: malformed stream: bad frame"},
    };
    for (const auto& c : cases) {
        const auto e = StreamError::from_media(StreamError::Kind::Decode, "next_packet: ", c.error);
        EXPECT_EQ(e.kind, c.kind) << c.text;
        EXPECT_EQ(e, c.text);
    }
}

TEST_F(StreamFiles, NetworkLocationsGoThroughTheRegisteredOpener) {
    EXPECT_EQ(open_and_decode("lsnet://src-1/a.flac").error, "no network source support in this build");
    std::vector<std::string> asked;
    decode::set_network_opener([&](const std::string& location) -> tl::expected<std::unique_ptr<media::ReadSeek>, std::string> {
        asked.push_back(location);
        auto file = media::FileSource::open(path("f.flac").string());
        if (!file) return tl::unexpected(file.error().display());
        return std::unique_ptr<media::ReadSeek>(std::move(*file));
    });
    // A second registration is dropped: the first opener stays.
    decode::set_network_opener([](const std::string&) -> tl::expected<std::unique_ptr<media::ReadSeek>, std::string> {
        return tl::unexpected(std::string("second opener"));
    });
    auto d = open_and_decode("lsnet://src-1/a.flac");
    ASSERT_FALSE(d.error) << *d.error;
    EXPECT_EQ(d.samples.size(), kFrames * 2);
    EXPECT_EQ(asked, std::vector<std::string>{"lsnet://src-1/a.flac"});

    // Bytes that are not valid text are no location: they are opened as a file name.
    auto not_text = open_and_decode("lsnet://src-1/\xff.flac");
    ASSERT_TRUE(not_text.error);
    EXPECT_TRUE(not_text.error->starts_with("open: ")) << *not_text.error;
    EXPECT_EQ(asked.size(), 1u);
}

}  // namespace
}  // namespace larkspin::playback
