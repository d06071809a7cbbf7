// DSF and DSDIFF files built in the test, opened the way the decoder thread
// does and played as DSD over PCM words and as PCM.
#include <gtest/gtest.h>


#include <cmath>
#include <cstring>
#include <numbers>

#include "core/audio_format/dsd/dsd_writer.hpp"
#include "core/audio_format/dsd/pcm.hpp"
#include "core/playback/stereo_layout.hpp"
#include "core/playback/stream/stream.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::playback {
namespace {

namespace files = test::dsd_files;
namespace fs = std::filesystem;
using channels::ChannelPos;

using test::kStereo;

// A channel's bytes as the DSF file stores them (first sample in bit 0).
files::Bytes counter_bytes(std::size_t n, std::uint8_t seed) {
    files::Bytes b(n);
    // The step of 7 is odd, so the bytes pass through all 256 values before repeating, and
    // neighbouring bytes always differ. Separate seeds keep the channels distinguishable.
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return b;
}

// DoP words carry the first sample in the highest bit, so DSF bytes have to be mirrored: 0x01
// becomes 0x80.
std::uint8_t rev(std::uint8_t v) { return files::reversed_bits(files::Bytes{v})[0]; }

// Writes the built files into a directory held by the fixture and drains streams to their end.
// GoogleTest makes a new fixture object for each test, so tests do not share this member.
class StreamDsd : public ::testing::Test {
protected:
    std::string write(const std::string& name, const files::Bytes& bytes) {
        const fs::path p = dir_.path() / name;
        files::write(p, bytes);
        return p.string();
    }

    // Words pile up in one vector, since each decode call appends. The result is true at the end
    // of the stream, and that last call is not counted in blocks. The loop limit stops a stream
    // that never reports its end from hanging the test.
    static std::vector<std::uint32_t> all_dop(PlaybackStream& s, int* blocks = nullptr) {
        std::vector<std::uint32_t> words;
        for (int i = 0; i < 10'000; ++i) {
            auto ended = s.decode_dop_block(words);
            EXPECT_TRUE(ended) << ended.error();
            if (!ended || *ended) break;
            if (blocks) ++*blocks;
        }
        return words;
    }

    // The PCM twin of all_dop. The output rate and layout go in with each call rather than at
    // open, so the stream can only learn here whether it must resample or remix.
    static std::vector<float> all_pcm(PlaybackStream& s, std::uint32_t rate, const channels::Layout& layout) {
        std::vector<float> out, scratch;
        for (int i = 0; i < 100'000; ++i) {
            auto ended = s.decode_next(out, scratch, rate, layout);
            EXPECT_TRUE(ended) << ended.error();
            if (!ended || *ended) break;
        }
        return out;
    }

    test::TempDir dir_;
};

TEST_F(StreamDsd, DsfPlaysAsDopWordsAcrossBlocks) {
    // Ten 4,096-byte block pairs: more than one 64 KiB step.
    const auto left = counter_bytes(40'960, 1);
    const auto right = counter_bytes(40'960, 100);
    files::Dsf f;
    f.data = files::dsf_blocks({left, right}, 4096);
    const auto path = write("a.dsf", files::build(f));

    // The last argument chooses the mode: true gives DoP words, false converts to PCM. The number
    // before it is the filter's tap count for the PCM conversion.
    auto s = PlaybackStream::open(path, {}, "test", 256, true);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->mode(), SourceMode::Dop);
    EXPECT_EQ(s->codec_name(), "DSD64");
    // Eight one-bit samples per byte: 327,680 samples at 2,822,400 Hz last 116 ms after
    // truncation.
    EXPECT_EQ(s->duration_ms(), 40'960u * 8 * 1000 / 2'822'400);
    EXPECT_EQ(s->layout(), kStereo);
    EXPECT_EQ(s->source_channels(), 2u);
    EXPECT_EQ(s->path(), path);
    std::vector<float> out, scratch;
    // The refused call must not consume data, because the words checked below begin at the file's
    // first byte.
    EXPECT_EQ(s->decode_next(out, scratch, 176'400, kStereo).error(),
              "decode_next called on a DoP stream (use decode_dop_block)");

    int blocks = 0;
    const auto words = all_dop(*s, &blocks);
    // Both channels together hold 81,920 bytes: one full step of 65,536 and a second of 16,384.
    EXPECT_EQ(blocks, 2);
    ASSERT_EQ(words.size(), 40'960u);  // one word per channel per two bytes
    for (std::size_t frame = 0; frame < words.size() / 2; ++frame) {
        const std::uint32_t marker = frame % 2 == 0 ? 0x05 : 0xFA;
        // The marker sits above two data bytes, the earlier one higher. In frame 0 the left bytes
        // 1 and 8 mirror to 0x80 and 0x10, giving 0x058010. The marker alternates per frame, is
        // the same for both channels and carries on across blocks.
        const std::uint32_t l = (marker << 16) | (rev(left[2 * frame]) << 8) | rev(left[2 * frame + 1]);
        const std::uint32_t r = (marker << 16) | (rev(right[2 * frame]) << 8) | rev(right[2 * frame + 1]);
        ASSERT_EQ(words[2 * frame], l) << frame;
        ASSERT_EQ(words[2 * frame + 1], r) << frame;
    }
    // Exhausted stays exhausted.
    std::vector<std::uint32_t> more;
    EXPECT_EQ(s->decode_dop_block(more), true);
    EXPECT_TRUE(more.empty());
}

TEST_F(StreamDsd, DsdiffWithOddChunksAndTagPlaysAsDop) {
    files::Dff f;
    f.rate = 5'644'800;
    // Nine bytes is an odd chunk length, which DSDIFF pads to even, so the reader has to step over
    // the pad to find the next chunk.
    f.before_audio.push_back({"COMT", files::Bytes(9, 'c')});
    // This tag follows the audio, so the word count below also shows that playback stops at the
    // end of the sound data.
    f.after_audio.push_back({"ID3 ", files::id3_tag({{"TIT2", "Title"}, {"TPE1", "Artist"}})});
    const auto left = counter_bytes(5001, 3);
    const auto right = counter_bytes(5001, 9);
    f.data = files::dff_bytes({left, right});
    const auto path = write("b.DFF", files::build(f));  // the extension counts in any case

    auto s = PlaybackStream::open(path, {}, "test", 0, true);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->codec_name(), "DSD128");
    const auto words = all_dop(*s);
    // 5,001 bytes per channel: 2,500 pairs, the odd byte stays pending.
    ASSERT_EQ(words.size(), 5000u);
    for (std::size_t frame = 0; frame < 2500; ++frame) {
        const std::uint32_t marker = frame % 2 == 0 ? 0x05 : 0xFA;
        // No mirroring here: DSDIFF already stores the first sample in the highest bit, the order
        // that DoP uses.
        ASSERT_EQ(words[2 * frame], (marker << 16) | (left[2 * frame] << 8) | left[2 * frame + 1]);
        ASSERT_EQ(words[2 * frame + 1], (marker << 16) | (right[2 * frame] << 8) | right[2 * frame + 1]);
    }
}

TEST_F(StreamDsd, PlaysAsPcmInEveryPrecision) {
    const double rate = 2'822'400.0;
    const std::size_t bytes = 35'280;  // 100 ms per channel
    // The channels get different amplitudes so that swapped or mixed channels show up in the level
    // check.
    const auto left = files::sigma_delta_sine(8 * bytes, 1000.0, 0.5, rate);
    const auto right = files::sigma_delta_sine(8 * bytes, 1000.0, 0.25, rate);
    files::Dff dff;
    dff.data = files::dff_bytes({left, right});
    files::Dsf dsf;
    // Mirrored bits give the DSF file the same signal as the DSDIFF file, so both can be held to
    // the same levels.
    dsf.data = files::dsf_blocks({files::reversed_bits(left), files::reversed_bits(right)}, 4096);
    const auto dff_path = write("s.dff", files::build(dff));
    const auto dsf_path = write("s.dsf", files::build(dsf));

    for (const auto& path : {dff_path, dsf_path}) {
        for (std::uint32_t taps : {0u, 256u, 1024u, 2048u}) {
            auto s = PlaybackStream::open(path, {}, "test", taps, false);
            ASSERT_TRUE(s) << s.error();
            EXPECT_EQ(s->mode(), SourceMode::DsdPcm);
            const auto out = all_pcm(*s, 44'100, kStereo);
            EXPECT_EQ(s->resampler(), nullptr);
            EXPECT_EQ(s->source_rate(), 44'100u);
            // The DSF file's last block pair is padded with silence.
            const std::size_t data_frames = (path == dff_path ? bytes : 9 * 4096) * 8 / 64;
            // The output is shorter by one frame per 64 taps, and a tap count of 0 counts as 64.
            // The DSDIFF file thus yields 4,409 frames with 0 taps and 4,378 with 2,048.
            const std::size_t n = std::max(taps, 64u);
            ASSERT_EQ(out.size(), 2 * (data_frames - n / 64)) << path << " taps " << taps;
            for (int ch = 0; ch < 2; ++ch) {
                double s1 = 0, c1 = 0;
                std::size_t count = 0;
                // Correlating with both sine and cosine finds the 1 kHz amplitude whatever the
                // phase, so the filter's delay does not matter. The range skips the start and ends
                // before the shortest output of 4,378 frames.
                for (std::size_t f = 100; f < 4000; ++f) {
                    const double t = static_cast<double>(f) / 44'100.0;
                    s1 += out[2 * f + ch] * std::sin(2 * std::numbers::pi * 1000 * t);
                    c1 += out[2 * f + ch] * std::cos(2 * std::numbers::pi * 1000 * t);
                    ++count;
                }
                // A sine squared averages one half, hence the factor 2 over the count.
                EXPECT_NEAR(2 * std::hypot(s1, c1) / static_cast<double>(count), ch == 0 ? 0.5 : 0.25, 0.01)
                    << path << " taps " << taps;
            }
        }
    }

    // Another output rate goes through the resampler, another layout through the mixer.
    auto s = PlaybackStream::open(dff_path, {}, "test", 256, false);
    ASSERT_TRUE(s);
    const auto out = all_pcm(*s, 48'000, {ChannelPos::FrontCentre});
    ASSERT_NE(s->resampler(), nullptr);
    EXPECT_EQ(s->source_rate(), 44'100u);
    // The output is mono, so its size is already a frame count. Taking off the resampler's delay
    // leaves the frames that stand for real input.
    const double produced = static_cast<double>(out.size()) - static_cast<double>(s->resampler()->delay_frames());
    // 4,410 frames less 4 for the 256 taps is 4,406, which becomes about 4,795.6 at 48,000 Hz.
    EXPECT_NEAR(produced, (bytes * 8 / 64 - 4) * 48'000.0 / 44'100.0, 2.0);

    // A speed without kept pitch plays the PCM faster through a resampler even
    // when the converter's rate is the output rate.
    auto fast = PlaybackStream::open(dff_path, {}, "test", 256, false);
    ASSERT_TRUE(fast);
    // Set before the first decode, so the whole file plays at double speed: 4,406 frames shrink to
    // 2,203. The reported source rate stays the converter's own.
    fast->tempo.speed = 2.0f;
    const auto quick = all_pcm(*fast, 44'100, kStereo);
    ASSERT_NE(fast->resampler(), nullptr);
    EXPECT_EQ(fast->source_rate(), 44'100u);
    const double quick_frames = static_cast<double>(quick.size() / 2) - static_cast<double>(fast->resampler()->delay_frames());
    EXPECT_NEAR(quick_frames, (bytes * 8 / 64 - 4) / 2.0, 2.0);
}

TEST_F(StreamDsd, SeeksLandOnWholeFramesAndRestartMarkersAndFilter) {
    // 1.2 s of DSD64 stereo in 4,096-byte blocks.
    const std::size_t per_channel = 4096 * 104;
    const auto left = counter_bytes(per_channel, 5);
    const auto right = counter_bytes(per_channel, 77);
    files::Dsf f;
    f.data = files::dsf_blocks({left, right}, 4096);
    const auto path = write("seek.dsf", files::build(f));

    auto dop = PlaybackStream::open(path, {}, "test", 256, true);
    ASSERT_TRUE(dop);
    std::vector<std::uint32_t> words;
    ASSERT_EQ(dop->decode_dop_block(words), false);  // the marker count is now odd
    // One second is 705,600 bytes over both channels. Landing must be on a whole block pair of
    // 8,192 bytes, since channels alternate by block: 86 pairs make 704,512 bytes, or 998 ms. The
    // call returns the place reached, not the one asked for.
    EXPECT_EQ(dop->seek(1000).position_ms, 998u);  // 705,600 bytes aligned down to 704,512
    // Reset follows each seek in this test before decoding resumes, so the next words start with a
    // fresh marker.
    dop->reset();
    words.clear();
    ASSERT_EQ(dop->decode_dop_block(words), false);
    // Halving the file offset works only because it covers whole block pairs, in which each
    // channel owns exactly half.
    const std::size_t at = 704'512 / 2;  // each channel's byte index
    EXPECT_EQ(words[0], (0x05u << 16) | (rev(left[at]) << 8) | rev(left[at + 1]));
    EXPECT_EQ(words[1], (0x05u << 16) | (rev(right[at]) << 8) | rev(right[at + 1]));
    EXPECT_EQ(words[2] >> 16, 0xFAu);

    // Past the end: capped at the data length, and the next step is the end.
    EXPECT_EQ(dop->seek(60'000).position_ms, f.data.size() * 8000 / (2'822'400ull * 2));
    dop->reset();
    EXPECT_EQ(dop->decode_dop_block(words), true);

    // PCM after a seek equals a fresh converter fed from the landing point.
    auto pcm = PlaybackStream::open(path, {}, "test", 1024, false);
    ASSERT_TRUE(pcm);
    std::vector<float> out, scratch;
    // Decoding before the seek fills the converter with earlier samples. If they outlived the
    // reset, the first frames after the seek would differ from the fresh converter's.
    ASSERT_EQ(pcm->decode_next(out, scratch, 44'100, kStereo), false);
    EXPECT_EQ(pcm->seek(500).position_ms, 499u);  // 352,800 bytes aligned down to 352,256
    pcm->reset();
    // Decoding appends, so the block from before the seek has to go before sizes are compared.
    out.clear();
    ASSERT_EQ(pcm->decode_next(out, scratch, 44'100, kStereo), false);

    dsd::DsdHeader h;
    // These fields must match the file built above, or the reference converter would read the same
    // bytes in another channel or bit order.
    h.channel_count = 2;
    h.sample_rate = 2'822'400;
    h.block_size = 4096;
    h.lsb_first = true;
    dsd::DsdToPcm fresh(h, 1024);
    std::vector<float> expected;
    // Exactly one 64 KiB step from the landing offset, to match the single decode call. The offset
    // here counts both channels' bytes, unlike the per-channel index used in the DoP part.
    fresh.process(std::span(f.data).subspan(352'256, 65'536), expected);
    ASSERT_EQ(out.size(), expected.size());
    // Compares the bytes, so the floats must agree exactly. The size check above keeps the
    // comparison inside both buffers.
    EXPECT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)), 0);
}

TEST_F(StreamDsd, TrailingPartialFrameIsNotPlayed) {
    files::Dsf f;
    f.data = files::dsf_blocks({counter_bytes(8192, 1), counter_bytes(8192, 2)}, 4096);
    // A block pair is 8,192 bytes, so these 100 cannot be divided between the channels.
    f.data.resize(f.data.size() + 100, 0x69);  // less than one block pair
    const auto path = write("tail.dsf", files::build(f));
    auto s = PlaybackStream::open(path, {}, "test", 0, true);
    ASSERT_TRUE(s);
    // 8,192 bytes per channel make 4,096 frames of two words, with nothing added for the tail.
    EXPECT_EQ(all_dop(*s).size(), 8192u);
    auto p = PlaybackStream::open(path, {}, "test", 0, false);
    ASSERT_TRUE(p);
    // 1,024 frames less one, because 0 taps count as 64: 2,046 samples.
    EXPECT_EQ(all_pcm(*p, 44'100, kStereo).size(), 2u * (8192 * 8 / 64 - 1));
}

TEST_F(StreamDsd, RefusalsAtOpen) {
    // Starts from a small DSF file and lets each case change one thing, so the expected error can
    // be traced to that change. The edits capture nothing, which lets them pass as plain function
    // pointers.
    auto dsf_with = [&](const std::string& name, void (*edit)(files::Dsf&)) {
        files::Dsf f;
        f.data.assign(8192, 0x69);
        edit(f);
        return write(name, files::build(f));
    };
    // A directory with a DSF extension, so the refusal comes from opening it and not from its
    // name.
    const std::string folder = (dir_.path() / "folder.dsf").string();
    fs::create_directory(folder);
    files::Dff dst;
    // Replaces the identifier of the audio chunk, so the parser reaches the end without finding a
    // DSD chunk and reports that.
    dst.audio_id = "DST ";
    dst.data.assign(16, 0);
    struct Case {
        std::string path;
        std::string text;
    };
    // Texts are compared in full, prefix included, so rewording an error means changing it here
    // too. The bad magic is printed as decimal bytes: RIFF is 82, 73, 70, 70.
    const Case cases[] = {
        {(dir_.path() / "missing.dsf").string(), "open: No such file or directory"},
        {folder, "open: Is a directory"},
        {dsf_with("zero.dsf", [](files::Dsf& f) { f.block_size = 0; }), "dsf parse: malformed: block size per channel is 0"},
        {dsf_with("huge.dsf", [](files::Dsf& f) { f.block_size = 1 << 20; }),
         "dsf parse: malformed: block of 1048576 bytes x 2 channels exceeds 65536 bytes"},
        {dsf_with("norate.dsf", [](files::Dsf& f) { f.rate = 0; }), "dsf parse: unsupported sample rate 0 Hz"},
        {dsf_with("riff.dsf", [](files::Dsf& f) { f.magic = "RIFF"; }),
         "dsf parse: not a DSD container (bad magic [82, 73, 70, 70])"},
        {write("dst.dff", files::build(dst)), "dff parse: malformed: DFF missing DSD chunk"},
        // "dsd" is not a DSD extension: the decoder framework gets the file.
        {dsf_with("other.dsd", [](files::Dsf&) {}), "probe: unsupported feature: no suitable format reader found"},
    };
    for (const auto& c : cases) {
        // Each file must be refused with the same text in both modes, so the outcome may not
        // depend on how it would have been played.
        for (bool dop : {false, true}) {
            auto s = PlaybackStream::open(c.path, {}, "test", 256, dop);
            ASSERT_FALSE(s) << c.path;
            EXPECT_EQ(s.error(), c.text);
        }
    }
}

}  // namespace
}  // namespace larkspin::playback
