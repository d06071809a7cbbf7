// Real Monkey's Audio files made by the Java encoder of Debian (format 3990),
// decoded through a probe and codec registry built here with the program's
// entries, against ffmpeg's own decoding of the same files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "core/audio_format/ape/ape_reader.hpp"
#include "core/audio_format/ape/registration.hpp"
#include "core/audio_format/ape/scan.hpp"
#include "core/audio_format/format_duration.hpp"
#include "core/media/ffmpeg/entries.hpp"
#include "core/media/file_source.hpp"
#include "support/audio_fixture.hpp"
#include "support/fixture_cache.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::audio_format::ape {
namespace {

namespace fs = std::filesystem;
using larkspin::test::cached_fixture;
using larkspin::test::recipe_text;
using larkspin::test::run_tool;

// SetUp() skips the tests when nothing exists at this path, and encode() hands the same path to
// java.
const char* kEncoderJar = "/usr/share/java/jmac.jar";

// The stream-buffer iterators copy raw bytes and skip no whitespace. A file that cannot be opened
// gives an empty vector rather than an error, which is why tests assert that a reference is not
// empty before they compare with it.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the path held. The stream is flushed and closed when it goes out of scope, so
// a caller can open the file as soon as this returns.
void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Holds ffmpeg's entries beside the ape ones, so the short_name checks in the tests show which of
// the two was picked for a file.
struct Tables {
    media::Probe probe;
    media::CodecRegistry codecs;
    Tables() {
        media::ffmpeg::register_formats(probe);
        register_ape(probe);
        media::ffmpeg::register_codecs(codecs);
        codecs.register_codec(ape_codec_entry());
    }
};

// The tables are built on the first call and then shared read-only by later callers;
// initialisation of a function-local static is thread-safe.
const Tables& tables() {
    static const Tables t;
    return t;
}

// An open failure comes back as this function's own error, so callers have one result to check for
// opening and probing alike. The opened file is moved into the media source, which is handed on to
// the probe.
media::Result<std::unique_ptr<media::FormatReader>> probe_file(const fs::path& path) {
    auto file = media::FileSource::open(path.string());
    if (!file) return tl::unexpected(file.error());
    return tables().probe.format({}, std::make_unique<media::MediaSource>(std::move(*file)));
}

// A packet's decoded samples back in the file's interleaved little-endian
// layout (24-bit samples as 3 bytes).
void append_interleaved(const media::AudioBuffer& buffer, std::vector<std::uint8_t>& out) {
    const std::size_t channels = buffer.channel_count();
    // The buffer keeps one plane per channel, so walking frames outside and channels inside
    // restores the file's order: left 0, right 0, left 1, right 1.
    for (std::size_t k = 0; k < buffer.frames(); ++k) {
        for (std::size_t c = 0; c < channels; ++c) {
            switch (buffer.format()) {
                case media::SampleFormat::U8: out.push_back(buffer.plane<std::uint8_t>(c)[k]); break;
                case media::SampleFormat::S16: {
                    // The cast to unsigned keeps the bit pattern, so the bytes can be cut out with
                    // shifts: -2 becomes 0xFFFE and goes out as FE, FF.
                    auto v = static_cast<std::uint16_t>(buffer.plane<std::int16_t>(c)[k]);
                    out.push_back(static_cast<std::uint8_t>(v));
                    out.push_back(static_cast<std::uint8_t>(v >> 8));
                    break;
                }
                default: {
                    auto v = static_cast<std::uint32_t>(buffer.plane<std::int32_t>(c)[k]);
                    // S24 samples sit in 32-bit integers. Writing three bytes drops the top one,
                    // which holds only the sign extension, so a comparison of these bytes cannot
                    // tell whether the sign was extended; the 24-bit test checks that separately.
                    int width = buffer.format() == media::SampleFormat::S24 ? 3 : 4;
                    for (int b = 0; b < width; ++b) out.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
                    break;
                }
            }
        }
    }
}

struct Decoded {
    std::vector<std::uint8_t> pcm;
    // Timestamp of the first packet read; it stays 0 when there was none.
    std::uint64_t first_ts = 0;
};

// Decodes every packet from where the reader stands; an error fails the test.
Decoded decode_rest(media::FormatReader& reader, media::Decoder& decoder) {
    Decoded d;
    bool first = true;
    for (;;) {
        auto packet = reader.next_packet();
        // The text after << is evaluated only when the expectation fails, so error() is not asked
        // of a good result.
        EXPECT_TRUE(packet) << packet.error().display();
        // Two different endings meet here: a failed result, already reported above, and a good
        // result with nothing in it, which is the normal end of the stream.
        if (!packet || !*packet) break;
        if (first) d.first_ts = static_cast<std::uint64_t>((*packet)->pts);
        first = false;
        auto buffer = decoder.decode(**packet);
        EXPECT_TRUE(buffer) << buffer.error().display();
        if (!buffer) break;
        // The packet's announced duration must match what was decoded. After a seek this also
        // covers a first packet that starts in the middle of a frame.
        EXPECT_EQ((*buffer)->frames(), (*packet)->dur);
        append_interleaved(**buffer, d.pcm);
    }
    return d;
}

// Tests that need real files. Encoded files and ffmpeg's references come from a fixture cache and
// are only read; altered copies go into dir_.
class ApeFixtureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip raised in SetUp() keeps the test body from running. Only the jar is looked for
        // here; a sox, java or ffmpeg run that fails shows up as a failed expectation in encode()
        // or reference().
        if (!fs::exists(kEncoderJar)) GTEST_SKIP() << "the Java Monkey's Audio encoder is not installed";
    }

    // A sox-made WAV (noise and tones, so every predictor stage works) encoded at
    // `level` (1-5); made once per build and shared, so tests only read it.
    fs::path encode(const std::string& name, int channels, int bits, int rate, double seconds, int level) {
        const std::string wav = name + ".wav", ape = name + ".ape";
        // The same list is run and turned into the recipe text, so a changed argument cannot leave
        // the recipe describing other commands. File names are relative because the tools run
        // inside the fixture's folder.
        const std::vector<std::vector<std::string>> commands{
            {"sox", "-n", "-r", std::to_string(rate), "-c", std::to_string(channels), "-b", std::to_string(bits), wav,
             "synth", std::to_string(seconds), "pinknoise", "sine", "660", "gain", "-4"},
            {"java", "-jar", kEncoderJar, "c" + std::to_string(level), wav, ape}};
        auto made = cached_fixture("ape-" + name, recipe_text(commands), [&](const fs::path& folder) {
            for (const auto& argv : commands) {
                // The first failing tool ends the making of the fixture, so java is not started on
                // a WAV that sox did not finish.
                if (!run_tool(argv, folder)) return false;
            }
            // The WAV is needed only as the encoder's input, so the kept folder is left with the
            // encoded file.
            fs::remove(folder / wav);
            return true;
        });
        // EXPECT is used because ASSERT needs a function returning void. The caller goes on with
        // an empty path after a failure.
        EXPECT_TRUE(made) << made.error();
        return made ? *made / ape : fs::path{};
    }

    // ffmpeg's decoding of `file` in the raw sample format `format` ("s16le", "u8",
    // "s32le"), kept per build for the file's content.
    std::vector<std::uint8_t> reference(const fs::path& file, const std::string& format) {
        const auto bytes = read_bytes(file);
        const std::string input = file.filename().string(), raw = file.stem().string() + "." + format;
        const std::vector<std::string> ffmpeg{"ffmpeg", "-v", "error", "-y", "-i", input, "-f", format, raw};
        // The file's own bytes are part of the recipe, so two files of the same name but different
        // content do not share a reference. Building the string from iterators keeps zero bytes.
        const std::string recipe = recipe_text({ffmpeg}) + std::string(bytes.begin(), bytes.end());
        auto made = cached_fixture("ape-ref-" + file.stem().string(), recipe, [&](const fs::path& folder) {
            // ffmpeg works on a copy inside the fixture's folder, which keeps the command free of
            // the varying path of the source file. The copy is removed afterwards, whether or not
            // decoding succeeded.
            write_bytes(folder / input, bytes);
            const bool decoded = run_tool(ffmpeg, folder);
            fs::remove(folder / input);
            return decoded;
        });
        EXPECT_TRUE(made) << made.error();
        return made ? read_bytes(*made / raw) : std::vector<std::uint8_t>{};
    }

    // A copy of `file` with one header field changed.
    fs::path patched(const fs::path& file, const std::string& name, std::size_t header_offset, std::uint16_t value) {
        auto bytes = read_bytes(file);
        // The descriptor's length is stored little-endian from byte 8, and the header follows the
        // descriptor. With a length of 52, the bits field at header offset 16 is bytes 68 and 69.
        // This expects a file that starts with its descriptor, with no tag in front.
        std::uint32_t descriptor = bytes[8] | (bytes[9] << 8);
        bytes[descriptor + header_offset] = static_cast<std::uint8_t>(value);
        bytes[descriptor + header_offset + 1] = static_cast<std::uint8_t>(value >> 8);
        auto out = dir_.path() / name;
        write_bytes(out, bytes);
        return out;
    }

    // Receives the patched, cut and renamed copies, so the shared cached files stay as they were
    // made.
    larkspin::test::TempDir dir_;
};

constexpr std::size_t kBitsField = 16;      // offsets inside the 24-byte header
constexpr std::size_t kChannelsField = 18;
constexpr std::size_t kLevelField = 0;

TEST_F(ApeFixtureTest, EncodedFilesDecodeSampleExactly) {
    struct Case {
        const char* name;
        int channels;
        int bits;
        int rate;
        double seconds;
        int level;
        // ffmpeg's name for the raw format. Its sample width has to agree with `bits`, as whole
        // byte strings are compared.
        const char* raw;
    };
    const Case cases[] = {
        {"stereo16_fast", 2, 16, 44100, 3.5, 1, "s16le"},
        {"stereo16_normal", 2, 16, 44100, 3.5, 2, "s16le"},
        {"stereo16_high", 2, 16, 48000, 2.0, 3, "s16le"},
        {"stereo16_extra", 2, 16, 44100, 2.0, 4, "s16le"},
        {"stereo16_insane", 2, 16, 44100, 8.0, 5, "s16le"},
        {"mono16", 1, 16, 22050, 4.0, 2, "s16le"},
        {"mono8", 1, 8, 22050, 4.0, 2, "u8"},
        {"stereo8", 2, 8, 8000, 10.0, 3, "u8"},
    };
    // Each encoding starts a Java machine: made side by side, the sets are ready
    // in the time of the slowest instead of the sum.
    {
        // A jthread joins when destroyed, so the closing brace of this block waits for every
        // encoder. The loop below then asks for the same names and recipes again and finds them
        // made.
        std::vector<std::jthread> encoders;
        for (const auto& c : cases)
            encoders.emplace_back([&, c] { encode(c.name, c.channels, c.bits, c.rate, c.seconds, c.level); });
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = encode(c.name, c.channels, c.bits, c.rate, c.seconds, c.level);
        auto reader = probe_file(file);
        ASSERT_TRUE(reader) << reader.error().display();
        EXPECT_EQ((*reader)->format_info().short_name, "ape");
        const auto& params = (*reader)->tracks()[0].params;
        auto decoder = tables().codecs.make(params, {});
        ASSERT_TRUE(decoder) << decoder.error().display();
        EXPECT_EQ((*decoder)->codec_info().short_name, "ape");
        auto expected = reference(file, c.raw);
        // Without this, a failed reference and a decoder that gave nothing would compare as equal.
        ASSERT_FALSE(expected.empty());
        auto decoded = decode_rest(**reader, **decoder);
        // The size is compared on its own for a readable message; the content goes through
        // EXPECT_TRUE so that a mismatch does not print whole vectors.
        EXPECT_EQ(decoded.pcm.size(), expected.size());
        EXPECT_TRUE(decoded.pcm == expected);
        // For stereo16_fast, 3.5 s at 44,100 Hz is 154,350 frames of 2 channels and 2 bytes,
        // 617,400 bytes in all.
        EXPECT_EQ(*params.n_frames * c.channels * (c.bits / 8), expected.size());
        // No value means that the scan has no objection to the file.
        EXPECT_EQ(open_reader(file.string()), std::nullopt);
    }
}

TEST_F(ApeFixtureTest, TwentyFourBitSamplesComeOutSignExtended) {
    // The encoder writes no 24-bit files; the same frames declared 24-bit decode to
    // the same integers, which ffmpeg puts in the top bits of 32-bit words.
    auto file = patched(encode("src24", 2, 16, 44100, 2.0, 2), "w24.ape", kBitsField, 24);
    auto raw = reference(file, "s32le");
    ASSERT_FALSE(raw.empty());
    std::vector<std::uint8_t> expected;
    for (std::size_t at = 0; at + 4 <= raw.size(); at += 4) {
        std::int32_t v;
        std::memcpy(&v, raw.data() + at, 4);
        // The arithmetic shift brings the sample down from the top 24 bits and keeps its sign: -2
        // arrives as 0xFFFFFE00, becomes 0xFFFFFFFE and is stored as FE, FF, FF.
        auto u = static_cast<std::uint32_t>(v >> 8);
        for (int b = 0; b < 3; ++b) expected.push_back(static_cast<std::uint8_t>(u >> (8 * b)));
    }
    auto reader = probe_file(file);
    ASSERT_TRUE(reader) << reader.error().display();
    EXPECT_EQ((*reader)->tracks()[0].params.sample_format, media::SampleFormat::S24);
    auto decoder = tables().codecs.make((*reader)->tracks()[0].params, {});
    ASSERT_TRUE(decoder);
    auto decoded = decode_rest(**reader, **decoder);
    EXPECT_TRUE(decoded.pcm == expected);
    // Negative samples really are negative in their 32-bit containers.
    bool negative = false;
    for (std::size_t c = 0; c < 2; ++c) {
        // After decode_rest() the decoder still holds the last packet, so this looks at that
        // packet alone. The plane is limited to the buffer's frame count before it is read.
        for (auto s : (*decoder)->last_decoded().plane<std::int32_t>(c).first((*decoder)->last_decoded().frames())) {
            // A sample left without sign extension would break the upper bound: -1 would read as
            // 0x00FFFFFF, which is 16,777,215.
            EXPECT_GE(s, -8'388'608);
            EXPECT_LE(s, 8'388'607);
            negative |= s < 0;
        }
    }
    // If no sample were negative, the range checks above would say nothing about the sign.
    EXPECT_TRUE(negative);
}

TEST_F(ApeFixtureTest, SeekResumesAtTheExactSample) {
    auto file = encode("seek", 2, 16, 44100, 5.0, 3);
    auto expected = reference(file, "s16le");
    auto reader = probe_file(file);
    ASSERT_TRUE(reader);
    auto decoder = tables().codecs.make((*reader)->tracks()[0].params, {});
    ASSERT_TRUE(decoder);
    // After the first round each seek starts from the end of the stream, where decode_rest() left
    // the reader. The same decoder serves all rounds without being reset here, so samples
    // predicted from an earlier position would show up as differences. 73,727 and 73,728 test two
    // neighbouring samples.
    for (std::uint64_t target : {100'000u, 73'727u, 73'728u, 150'000u, 5u}) {
        SCOPED_TRACE(target);
        auto seeked = (*reader)->seek(media::SeekMode::Accurate, media::SeekTo{target, std::nullopt});
        ASSERT_TRUE(seeked);
        EXPECT_EQ(seeked->actual_ts, target);
        auto rest = decode_rest(**reader, **decoder);
        EXPECT_EQ(rest.first_ts, target);
        // One stereo 16-bit frame is 4 bytes. The file has 220,500 frames, 882,000 bytes, so a
        // seek to 100,000 leaves 482,000. This must be an ASSERT, as std::equal below relies on
        // the sizes to stay inside `expected`.
        ASSERT_EQ(rest.pcm.size(), expected.size() - target * 4);
        EXPECT_TRUE(std::equal(rest.pcm.begin(), rest.pcm.end(), expected.begin() + static_cast<std::ptrdiff_t>(target * 4)));
    }
}

TEST_F(ApeFixtureTest, CutShortFilePlaysItsWholeFramesOnly) {
    auto file = encode("full", 2, 16, 44100, 4.0, 2);  // 176,400 blocks: frames of 73,728, 73,728 and 28,944
    auto expected = reference(file, "s16le");
    auto bytes = read_bytes(file);
    // Taking 100 bytes off the end leaves the last frame incomplete, while the two before it keep
    // all their data.
    bytes.resize(bytes.size() - 100);
    auto cut = dir_.path() / "cut.ape";
    write_bytes(cut, bytes);
    EXPECT_EQ(held_duration_ms(file.string()), std::nullopt);
    // The two whole frames hold 147,456 blocks; 147,456,000 / 44,100 is 3,343 ms after integer
    // division drops the remainder.
    EXPECT_EQ(held_duration_ms(cut.string()), 2u * 73'728 * 1000 / 44100);
    // The scan asks by the file's extension, in any letter case; another
    // extension is not this reader's to answer.
    const auto upper = dir_.path() / "CUT.APE";
    const auto other = dir_.path() / "cut.flac";
    // Both copies have the bytes of the cut file, so the different answers below can come only
    // from the names.
    fs::copy_file(cut, upper);
    fs::copy_file(cut, other);
    EXPECT_EQ(format_duration::own_reader_duration(upper), 2u * 73'728 * 1000 / 44100);
    EXPECT_EQ(format_duration::own_reader_duration(other), std::nullopt);
    EXPECT_EQ(format_duration::own_reader_duration(file), std::nullopt);

    auto reader = probe_file(cut);
    ASSERT_TRUE(reader) << reader.error().display();
    EXPECT_EQ((*reader)->tracks()[0].params.n_frames, 2u * 73'728);
    auto decoder = tables().codecs.make((*reader)->tracks()[0].params, {});
    ASSERT_TRUE(decoder);
    auto decoded = decode_rest(**reader, **decoder);
    // 147,456 frames of 4 bytes are 589,824 bytes. The reference of the full file has 705,600, so
    // the comparison below is with its beginning.
    ASSERT_EQ(decoded.pcm.size(), 2u * 73'728 * 4);
    EXPECT_TRUE(std::equal(decoded.pcm.begin(), decoded.pcm.end(), expected.begin()));
}

TEST_F(ApeFixtureTest, ParametersTheFrameDecoderCannotTakeAreRefused) {
    auto stereo = encode("stereo", 2, 16, 44100, 1.0, 2);
    auto mono = encode("mono", 1, 16, 44100, 1.0, 2);
    struct Case {
        const char* name;
        fs::path file;
    };
    // Each copy differs from a valid file in one field. The 32-bit case starts from the mono file
    // because the scan already refuses 32-bit stereo, and the refusal tested here must come from a
    // later stage.
    const Case cases[] = {
        {"three channels", patched(stereo, "ch3.ape", kChannelsField, 3)},
        {"six channels", patched(stereo, "ch6.ape", kChannelsField, 6)},
        {"32-bit mono", patched(mono, "b32.ape", kBitsField, 32)},
        {"level 6000", patched(stereo, "l6000.ape", kLevelField, 6000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(open_reader(c.file.string()), std::nullopt);  // the scan passes them
        auto reader = probe_file(c.file);
        // The refusal arrives while the reader is being made, before a packet is read or a decoder
        // asked for.
        ASSERT_FALSE(reader);
        EXPECT_EQ(reader.error().display(), "unsupported feature: ape: unsupported stream parameters");
    }
}

}  // namespace
}  // namespace larkspin::audio_format::ape
