/*
 * Gives a test two sets of samples to compare: open_file and decode_all go through the framework's
 * probe, reader and decoder, while reference_samples takes ffmpeg's own output. The first call of
 * fixtures() hands a recipe text and build_all to the fixture cache; build_all runs the ffmpeg
 * commands and then joins or cuts their results byte by byte. Opening and decoding share one
 * Framework, filled on first use and const afterwards. A failed build throws, a failed open comes
 * back as a Result, and failures while decoding are recorded in Decoded.
 */
#pragma once
// Audio files made once per build by the ffmpeg command-line tool in a shared
// fixture folder, and the helpers that open and decode them through the
// framework's own entries registered into a local probe and codec registry.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/media/codec_registry.hpp"
#include "core/media/format_reader.hpp"
#include "core/media/probe.hpp"
#include "support/fixture_cache.hpp"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "core/media/ffmpeg/entries.hpp"
#include "core/media/ffmpeg/plane_access.hpp"
#include "core/media/file_source.hpp"
#include "core/media/media_source.hpp"

namespace larkspin::media::ffmpeg::test {

// A probe and a registry holding only the framework's own entries.
struct Framework {
    Probe probe;
    CodecRegistry registry;
    Framework();
};

// What decode_all gathered from one reader. The channels, rate and layout are those of the last
// buffer that held frames, so after a chained stream they describe its last part.
struct Decoded {
    std::vector<float> samples;  // interleaved
    std::size_t frames = 0;
    std::size_t channels = 0;
    std::uint32_t rate = 0;
    ChannelsDesc layout;
    int resets = 0;
    int decode_errors = 0;
    std::optional<Error> end_error;  // the reader's error that ended decoding, if any
};

const std::filesystem::path& fixtures();

namespace detail {
inline constexpr const char* kSine = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2";
inline constexpr const char* kSineB = "-f lavfi -i sine=frequency=660:sample_rate=44100:duration=1";

inline std::string q(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

inline void write_bytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// An ID3v2.3 tag whose title frame is UTF-16 with a byte-order mark.
inline std::vector<std::uint8_t> id3v23_title(const std::string& ascii_title) {
    std::vector<std::uint8_t> frame{1, 0xFF, 0xFE};
    for (char c : ascii_title) frame.insert(frame.end(), {static_cast<std::uint8_t>(c), 0});
    frame.insert(frame.end(), {0, 0});
    // Name, big-endian size and two flag bytes. The size goes into its last byte alone, so the
    // frame must stay below 256 bytes; "Tagged Flac" takes 3 + 11 * 2 + 2 = 27.
    std::vector<std::uint8_t> body{'T', 'I', 'T', '2', 0, 0, 0, static_cast<std::uint8_t>(frame.size()), 0, 0};
    body.insert(body.end(), frame.begin(), frame.end());
    body.resize(body.size() + 64, 0);  // padding
    // The tag size counts what follows the ten-byte tag header, padding included, in four bytes of
    // seven bits each. Here 10 + 27 + 64 = 101 is written as 0, 0, 0, 101; 200 would become 0, 0,
    // 1, 72.
    std::uint32_t n = static_cast<std::uint32_t>(body.size());
    std::vector<std::uint8_t> tag{'I', 'D', '3', 3, 0, 0, static_cast<std::uint8_t>((n >> 21) & 0x7F),
                                  static_cast<std::uint8_t>((n >> 14) & 0x7F), static_cast<std::uint8_t>((n >> 7) & 0x7F),
                                  static_cast<std::uint8_t>(n & 0x7F)};
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

// The ffmpeg runs that fill the fixture folder: the encoded files, then ffmpeg's
// own decoding of each (<file>.f32), the tests' reference.
inline std::vector<std::string> encode_commands() {
    const std::string s = kSine;
    const std::string st = s + " -ac 2";
    const std::pair<std::string, const char*> runs[] = {
        {st + " -c:a flac", "s16.flac"},
        {st + " -c:a flac -sample_fmt s32 -bits_per_raw_sample 24", "s24.flac"},
        {st + " -c:a alac", "alac.m4a"},
        {st + " -c:a pcm_s16le", "s16.wav"},
        {st + " -c:a pcm_s24le", "s24.wav"},
        {st + " -c:a pcm_f32le", "f32.wav"},
        {st + " -c:a pcm_u8", "u8.wav"},
        {s + " -af 'pan=5.1(side)|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0' -c:a pcm_s16le", "six.wav"},
        {st + " -c:a pcm_s16be", "s16.aiff"},
        {st + " -c:a pcm_f32be", "f32.aifc"},
        {st + " -c:a libmp3lame -b:a 128k -metadata title=Mp3Title", "lame.mp3"},
        {st + " -c:a mp2 -b:a 192k", "layer2.mp2"},
        {st + " -c:a aac -b:a 128k", "lc.aac"},
        {st + " -c:a aac -b:a 128k", "lc.m4a"},
        {st + " -c:a libvorbis -q:a 3 -metadata title=First", "first.ogg"},
        {std::string(kSineB) + " -ac 2 -c:a libvorbis -q:a 3 -metadata title=Second -metadata artist=B", "second.ogg"},
        {st + " -c:a libopus -b:a 96k", "opus.ogg"},
    };
    // The encodings come first and the decodings follow in the same order. build_all relies on
    // this to pair them: with 17 runs, command 0 belongs to command 17.
    std::vector<std::string> commands;
    for (const auto& [args, out] : runs) commands.push_back("ffmpeg -nostdin -v error -y " + args + " " + out);
    for (const auto& [args, out] : runs)
        commands.push_back("ffmpeg -nostdin -v error -i " + std::string(out) + " -f f32le " + out + ".f32");
    return commands;
}

// The files made from the encoded ones: a FLAC behind an ID3v2 tag, a FLAC cut at
// 6/10 of its length, and two Ogg Vorbis streams chained.
inline constexpr const char* kDerived = "tagged.flac = tag + s16.flac; truncated.flac = 6/10 of s16.flac; "
                                        "chained.ogg = first.ogg + second.ogg";
inline constexpr const char* kTaggedTitle = "Tagged Flac";

inline bool build_all(const std::filesystem::path& dir) {
    // One group per file, side by side: its encoding, then ffmpeg's decoding of it.
    const auto commands = encode_commands();
    const std::size_t files = commands.size() / 2;
    std::vector<std::vector<std::string>> groups;
    for (std::size_t i = 0; i < files; ++i) groups.push_back({commands[i], commands[files + i]});
    if (!larkspin::test::run_shell_groups_in(dir, groups)) throw std::runtime_error("an ffmpeg fixture command failed");

    // The groups must have finished by now, as these files are made from their output. They get no
    // .f32 beside them, so reference_samples runs ffmpeg for them during the test.
    auto flac = read_bytes(dir / "s16.flac");
    auto tagged = id3v23_title(kTaggedTitle);
    tagged.insert(tagged.end(), flac.begin(), flac.end());
    write_bytes(dir / "tagged.flac", tagged);
    // The cut ignores frame borders, so it can fall inside a frame. 1001 bytes keep 6006 / 10 =
    // 600.
    write_bytes(dir / "truncated.flac", std::vector<std::uint8_t>(flac.begin(), flac.begin() + static_cast<long>(flac.size() * 6 / 10)));

    auto a = read_bytes(dir / "first.ogg");
    auto b = read_bytes(dir / "second.ogg");
    a.insert(a.end(), b.begin(), b.end());
    write_bytes(dir / "chained.ogg", a);
    return true;
}

// Names what the folder is made from. The joining and cutting in build_all shows up here only
// through kDerived, so a change to those steps must be written there too, or the recipe stays the
// same.
inline std::string recipe() {
    std::string text = kDerived;
    const auto tag = id3v23_title(kTaggedTitle);
    text.append(tag.begin(), tag.end());
    for (const auto& c : encode_commands()) text += "\n" + c;
    return text;
}
}  // namespace detail

// The shared folder of the files above; tests only read it.
inline const std::filesystem::path& fixtures() {
    // Built by the first caller and kept for the rest of the process. If the build throws, the
    // static stays uninitialised and the next call tries again.
    static const std::filesystem::path dir = [] {
        auto made = larkspin::test::cached_fixture("ffmpeg-entries", detail::recipe(), detail::build_all);
        if (!made) throw std::runtime_error(made.error());
        return *made;
    }();
    return dir;
}

inline std::filesystem::path fixture(const std::string& name) { return fixtures() / name; }

inline Framework::Framework() {
    register_formats(probe);
    register_codecs(registry);
}

inline const Framework& framework() {
    static const Framework fw;
    return fw;
}

inline Result<std::unique_ptr<FormatReader>> open_file(const std::filesystem::path& path) {
    auto file = FileSource::open(path.string());
    if (!file) return tl::unexpected(file.error());
    auto source = std::make_unique<MediaSource>(std::move(*file));
    return framework().probe.format(Hint{}, std::move(source));
}

// Interleaved floats of a buffer, scaled as the framework scales each format.
inline void append_f32(const AudioBuffer& buf, std::vector<float>& out) {
    std::size_t channels = buf.channel_count(), frames = buf.frames(), base = out.size();
    out.resize(base + channels * frames);
    // Turns planes into interleaved order: with two channels, frame 3 of channel 1 lands at base +
    // 3 * 2 + 1 = base + 7. The tag argument carries the plane's sample type; its value is not
    // used.
    auto put = [&](auto tag, auto convert) {
        using T = decltype(tag);
        for (std::size_t c = 0; c < channels; ++c) {
            const T* src = plane_data<T>(buf, c);
            for (std::size_t f = 0; f < frames; ++f) out[base + f * channels + c] = convert(src[f]);
        }
    };
    // Integer formats are divided so that their lowest value becomes -1.0. U8 is centred first: 0
    // gives -1.0, 128 gives 0.0 and 192 gives 0.5.
    switch (buf.format()) {
        case SampleFormat::U8: put(std::uint8_t{}, [](std::uint8_t s) { return (static_cast<float>(s) - 128.0f) / 128.0f; }); break;
        case SampleFormat::S16: put(std::int16_t{}, [](std::int16_t s) { return static_cast<float>(s) / 32768.0f; }); break;
        case SampleFormat::S24: put(std::int32_t{}, [](std::int32_t s) { return static_cast<float>(s) / 8388608.0f; }); break;
        case SampleFormat::S32:
            put(std::int32_t{}, [](std::int32_t s) { return static_cast<float>(static_cast<double>(s) / 2147483648.0); });
            break;
        case SampleFormat::F32: put(float{}, [](float s) { return s; }); break;
        case SampleFormat::F64: put(double{}, [](double s) { return static_cast<float>(s); }); break;
        // A format not listed gives back the space reserved above, so nothing is appended.
        default: out.resize(base); break;
    }
}

// Decodes the default audio track to its end. A reader asking for a reset gets a new decoder, a
// packet that fails to decode is counted and passed over, and another reader error or a decoder
// that cannot be made ends the run, with the samples so far kept. Without an audio track the
// result is empty and end_error unset.
inline Decoded decode_all(FormatReader& reader) {
    Decoded out;
    const Track* track = reader.default_track(CodecKind::Audio);
    if (!track) return out;
    std::uint32_t id = track->id;
    DecoderOptions options{.trim = true};
    auto decoder = framework().registry.make(track->params, options);
    if (!decoder) {
        out.end_error = decoder.error();
        return out;
    }
    for (;;) {
        auto packet = reader.next_packet();
        if (!packet) {
            // After a reset both the track id and the decoder belong to the stream that ended, so
            // they are fetched anew; with the old id, packets of the next stream could be dropped
            // by the check below. No packet came with this answer.
            if (packet.error().kind == Error::Kind::ResetRequired) {
                ++out.resets;
                track = reader.default_track(CodecKind::Audio);
                id = track->id;
                decoder = framework().registry.make(track->params, options);
                if (!decoder) {
                    out.end_error = decoder.error();
                    return out;
                }
                continue;
            }
            out.end_error = packet.error();
            return out;
        }
        if (!*packet) return out;
        if ((*packet)->track_id != id) continue;
        auto buffer = (*decoder)->decode(**packet);
        if (!buffer) {
            ++out.decode_errors;
            continue;
        }
        const AudioBuffer& buf = **buffer;
        if (buf.frames() == 0) continue;
        out.frames += buf.frames();
        out.channels = buf.channel_count();
        out.rate = buf.rate();
        out.layout = buf.channels();
        append_f32(buf, out.samples);
    }
}

// ffmpeg's decoding of `path` as interleaved floats: the one made with the
// fixtures when there is one beside it.
inline std::vector<float> reference_samples(const std::filesystem::path& path) {
    std::vector<float> samples;
    // The suffix is added without a separator, so first.ogg leads to first.ogg.f32. Working on a
    // copy keeps path intact for the command below.
    if (auto made = path; std::filesystem::exists(made += ".f32")) {
        const auto bytes = detail::read_bytes(made);
        // A trailing part of a float is dropped: 10 bytes give 2 floats, and 8 bytes are copied.
        // They are copied unswapped, which needs a little-endian host.
        samples.resize(bytes.size() / sizeof(float));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        return samples;
    }
    std::string cmd = "ffmpeg -nostdin -v error -i " + detail::q(path) + " -f f32le -";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe) return samples;
    float chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, sizeof(float), 4096, pipe)) > 0) samples.insert(samples.end(), chunk, chunk + got);
    ::pclose(pipe);
    return samples;
}

}  // namespace larkspin::media::ffmpeg::test
