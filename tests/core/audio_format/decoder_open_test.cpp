/*
 * Runs the decoder openers against real audio files generated at test time, and checks both the
 * descriptions they return and the wording of their failures. The fixture writes each file into
 * its own temporary directory, then either a source opened on that file or its path goes to the
 * opener under test. Stream probing is compared with known rates, channels, bit depths and
 * durations, while a full open must also yield a packet that decodes. External encoders make most
 * inputs, so a tool that fails ends the test at once.
 */
#include "core/audio_format/decoder_open.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/media/file_source.hpp"
#include "support/audio_fixture.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;

// The open result is dereferenced unchecked, so the file must already exist. Each opener call gets
// a fresh source because ownership moves into it.
std::unique_ptr<media::ReadSeek> open_source(const fs::path& p) { return std::move(*media::FileSource::open(p.string())); }

TEST(CodecDisplayName, Table) {
    const std::pair<const char*, const char*> cases[] = {
        {"pcm_s16le", "PCM"}, {"pcm", "PCM"},   {"opus", "Opus"}, {"vorbis", "Vorbis"}, {"wavpack", "WavPack"},
        {"flac", "FLAC"},     {"mp3", "MP3"},   {"", ""},         {"Ape", "APE"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(host_impl::codec_display_name(in), out) << in;
}

class DecoderOpenTest : public ::testing::Test {
protected:
    test::TempDir tmp_;
    // A generation failure is recorded with EXPECT because gtest's fatal assertions need a void
    // function; the path is returned either way.
    fs::path sine(const std::string& name, int rate, int channels, double seconds, const std::string& extra = {}) {
        const auto file = tmp_.path() / name;
        EXPECT_TRUE(test::make_sine(file, rate, channels, seconds, extra)) << name;
        return file;
    }
};

TEST_F(DecoderOpenTest, StreamInfoOfRealFiles) {
    struct Case {
        fs::path file;
        std::optional<std::string> ext;
        host_impl::StreamInfo info;
    };
    const auto wav = sine("a.wav", 44100, 2, 1.5, "-b 16");
    const auto flac = sine("b.flac", 96000, 1, 2.0, "-b 24");
    const auto wv = tmp_.path() / "c.wv";
    ASSERT_TRUE(test::run_tool({"wavpack", "-q", "-y", wav.string(), "-o", wv.string()}));
    const auto opus = tmp_.path() / "d.opus";
    ASSERT_TRUE(test::run_tool({"ffmpeg", "-loglevel", "error", "-y", "-i", wav.string(), "-c:a", "libopus", opus.string()}));
    const auto ogg = tmp_.path() / "e.ogg";
    ASSERT_TRUE(test::run_tool({"oggenc", "-Q", "-o", ogg.string(), wav.string()}));
    // Lossless files must match exactly: 1.5 s gives 1500 ms. The WavPack file appears twice, so
    // detection has to work from content alone when no extension is given.
    const Case cases[] = {
        {wav, "wav", {44100, 2, 16, "PCM", 1500}},
        {flac, "flac", {96000, 1, 24, "FLAC", 2000}},
        {wv, "wv", {44100, 2, 16, "WavPack", 1500}},
        {wv, std::nullopt, {44100, 2, 16, "WavPack", 1500}},
    };
    for (const auto& c : cases) {
        const auto info = host_impl::probe_stream_info(open_source(c.file), c.ext);
        ASSERT_TRUE(info) << c.file;
        EXPECT_EQ(*info, c.info) << c.file;
    }
    // Lossy codecs: the name, rate and channels, and a duration close to the source's.
    for (const auto& [file, name] : {std::pair{opus, "Opus"}, std::pair{ogg, "Vorbis"}}) {
        // substr(1) drops the dot, turning ".opus" into "opus".
        const auto info = host_impl::probe_stream_info(open_source(file), file.extension().string().substr(1));
        ASSERT_TRUE(info) << file;
        EXPECT_EQ(info->codec, name);
        EXPECT_EQ(info->channels, 2u);
        // The tolerance accepts 1470 to 1530 ms.
        EXPECT_NEAR(static_cast<double>(info->duration_ms), 1500.0, 30.0) << file;
    }
}

TEST_F(DecoderOpenTest, OpenedDecoderDescribesTheTrack) {
    const auto flac = sine("t.flac", 48000, 2, 1.0, "-b 16");
    auto opened = host_impl::open_file_decoder(flac);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(opened->codec_params.sample_rate, 48000u);
    // One second at 48,000 Hz is 48,000 frames, reported in both fields.
    EXPECT_EQ(opened->length, 48000u);
    EXPECT_EQ(opened->frame_count, 48000u);
    ASSERT_TRUE(opened->time_base);
    ASSERT_TRUE(opened->reader && opened->decoder);
    auto packet = opened->reader->next_packet();
    ASSERT_TRUE(packet && *packet);
    EXPECT_EQ((*packet)->track_id, opened->track_id);
    EXPECT_TRUE(opened->decoder->decode(**packet));
}

TEST_F(DecoderOpenTest, FailureTextsOfEachOpener) {
    const auto junk = tmp_.path() / "junk.mp3";
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before it is opened below.
    std::ofstream(junk) << std::string(4096, 'z');
    const auto video = tmp_.path() / "video.mp4";
    // The only input is a generated test picture, which gives a valid container with no audio
    // track.
    ASSERT_TRUE(test::run_tool({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x64:rate=5",
                                "-t", "1", "-c:v", "mpeg4", video.string()}));

    // The same junk file is worded differently by each opener, so only the fixed prefix is
    // compared.
    const auto by_source = host_impl::open_decoder(open_source(junk), "mp3");
    ASSERT_FALSE(by_source);
    EXPECT_TRUE(by_source.error().starts_with("the player cannot read this container: ")) << by_source.error();
    const auto by_path = host_impl::open_file_decoder(junk);
    ASSERT_FALSE(by_path);
    EXPECT_TRUE(by_path.error().starts_with("probe: ")) << by_path.error();

    const auto no_audio = host_impl::open_decoder(open_source(video), "mp4");
    ASSERT_FALSE(no_audio);
    EXPECT_EQ(no_audio.error(), "the file holds no audio track");
    EXPECT_EQ(host_impl::open_file_decoder(video).error(), "no decodable track");
    EXPECT_EQ(host_impl::probe_stream_info(open_source(video), "mp4"), std::nullopt);

    const auto missing = host_impl::open_file_decoder(tmp_.path() / "missing.flac");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("open: ")) << missing.error();
    // The probe reports no reason: an unreadable container and a file without audio both come back
    // as nullopt.
    EXPECT_EQ(host_impl::probe_stream_info(open_source(junk), "mp3"), std::nullopt);
}

}  // namespace
}  // namespace larkspin
