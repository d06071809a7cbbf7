#pragma once
// WavPack files made once per build by the wavpack tool from WAV files that
// ffmpeg generates, their reference decodes by wvunpack, and the helpers that open
// and decode them through a local probe and codec registry holding the
// framework's own entries followed by the WavPack ones.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/audio_format/wavpack/registration.hpp"
#include "core/media/codec_registry.hpp"
#include "core/media/ffmpeg/entries.hpp"
#include "core/media/file_source.hpp"
#include "core/media/format_reader.hpp"
#include "core/media/media_source.hpp"
#include "core/media/probe.hpp"
#include "support/fixture_cache.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::audio_format::wavpack::test {

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A WAV source: the ffmpeg arguments after the input, and the output name.
struct Source {
    const char* name;        // file stem
    const char* generator;   // aevalsrc expressions, one per channel
    const char* layout;      // ffmpeg channel layout
    const char* codec;       // ffmpeg PCM codec
    int rate;
    double seconds;
    const char* wavpack_args;  // extra arguments to the wavpack tool
};

// Channels differ in frequency and carry noise, so a swapped channel or a wrong
// sample anywhere shows.
inline constexpr const char* kTone = "0.6*sin(2*PI*440*t)+0.2*random(0)-0.1";
inline constexpr const char* kTone2 = "0.5*sin(2*PI*660*t)+0.2*random(1)-0.1";

inline const std::vector<Source>& sources() {
    static const std::vector<Source> list = {
        {"u8_stereo", "0.6*sin(2*PI*440*t)+0.2*random(0)-0.1|0.5*sin(2*PI*660*t)+0.2*random(1)-0.1", "stereo", "pcm_u8", 44100, 1.5, ""},
        {"s16_stereo", "0.6*sin(2*PI*440*t)+0.2*random(0)-0.1|0.5*sin(2*PI*660*t)+0.2*random(1)-0.1", "stereo", "pcm_s16le", 44100, 2.0, ""},
        {"s16_mono", "0.6*sin(2*PI*440*t)+0.2*random(0)-0.1", "mono", "pcm_s16le", 22050, 1.0, ""},
        {"s16_same", "0.6*sin(2*PI*440*t)|0.6*sin(2*PI*440*t)", "stereo", "pcm_s16le", 44100, 1.0, ""},
        {"s24_stereo", "0.6*sin(2*PI*440*t)+0.2*random(0)-0.1|0.5*sin(2*PI*660*t)+0.2*random(1)-0.1", "stereo", "pcm_s24le", 96000, 1.0, "-h"},
        {"s32_stereo", "0.6*sin(2*PI*440*t)+0.2*random(0)-0.1|0.5*sin(2*PI*660*t)+0.2*random(1)-0.1", "stereo", "pcm_s32le", 48000, 1.0, ""},
        {"f32_stereo", "0.6*sin(2*PI*440*t)+0.2*random(0)-0.1|0.5*sin(2*PI*660*t)+0.2*random(1)-0.1", "stereo", "pcm_f32le", 44100, 1.0, ""},
        {"s16_six", "0.6*sin(2*PI*440*t)|0.5*sin(2*PI*550*t)|0.4*sin(2*PI*660*t)+0.1*random(2)|0.3*sin(2*PI*110*t)|0.5*sin(2*PI*770*t)+0.1*random(4)|0.2*sin(2*PI*880*t)",
         "FL+FR+FC+LFE+BL+BR", "pcm_s16le", 44100, 2.0, ""},
        {"s24_six", "0.6*sin(2*PI*440*t)|0.5*sin(2*PI*550*t)|0.4*sin(2*PI*660*t)+0.1*random(2)|0.3*sin(2*PI*110*t)|0.5*sin(2*PI*770*t)+0.1*random(4)|0.2*sin(2*PI*880*t)",
         "FL+FR+FC+LFE+SL+SR", "pcm_s24le", 48000, 1.0, "-x3"},
        {"s16_long", "0.6*sin(2*PI*440*t)+0.2*random(0)-0.1|0.5*sin(2*PI*660*t)+0.2*random(1)-0.1", "stereo", "pcm_s16le", 48000, 6.0, ""},
        {"s8_mono_fast", "0.6*sin(2*PI*440*t)+0.2*random(0)-0.1", "mono", "pcm_u8", 8000, 1.0, "-f"},
        {"f32_six_high", "0.6*sin(2*PI*440*t)|0.5*sin(2*PI*550*t)|0.4*sin(2*PI*660*t)+0.1*random(2)|0.3*sin(2*PI*110*t)|0.5*sin(2*PI*770*t)+0.1*random(4)|0.2*sin(2*PI*880*t)",
         "FL+FR+FC+LFE+BL+BR", "pcm_f32le", 44100, 1.0, "-hh -x6"},
        {"s24_quantised", "0.6*sin(2*PI*440*t)+0.2*random(0)-0.1|0.5*sin(2*PI*660*t)+0.2*random(1)-0.1", "stereo", "pcm_s24le", 44100, 1.0, "--pre-quantize=20"},
        {"s16_big_blocks", "0.6*sin(2*PI*440*t)+0.2*random(0)-0.1|0.5*sin(2*PI*660*t)+0.2*random(1)-0.1", "stereo", "pcm_s16le", 44100, 4.0, "--blocksize=131072"},
        {"s32_mono_odd_rate", "0.6*sin(2*PI*440*t)+0.2*random(0)-0.1", "mono", "pcm_s32le", 37800, 1.0, ""},
        {"hybrid", "0.6*sin(2*PI*440*t)|0.5*sin(2*PI*660*t)", "stereo", "pcm_s16le", 44100, 1.0, "-b3"},
    };
    return list;
}

// A DSF file of silence-pattern DSD64 for the wavpack tool's DSD input.
inline std::vector<std::uint8_t> dsf_file() {
    auto le = [](std::vector<std::uint8_t>& v, std::uint64_t x, int n) {
        for (int i = 0; i < n; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
    };
    const std::uint32_t channels = 2, block = 4096, blocks = 8;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(block) * channels * blocks, 0x69);
    std::vector<std::uint8_t> out{'D', 'S', 'D', ' '};
    std::uint64_t total = 28 + 52 + 12 + data.size();
    le(out, 28, 8), le(out, total, 8), le(out, 0, 8);
    out.insert(out.end(), {'f', 'm', 't', ' '});
    le(out, 52, 8), le(out, 1, 4), le(out, 0, 4), le(out, 2, 4), le(out, channels, 4), le(out, 2822400, 4);
    le(out, 1, 4), le(out, static_cast<std::uint64_t>(block) * 8 * blocks, 8), le(out, block, 4), le(out, 0, 4);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    le(out, 12 + data.size(), 8);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The shell commands that make the files, run in the fixture folder after
// dsd.dsf has been written there: one group per file, each in order.
inline std::vector<std::vector<std::string>> build_commands() {
    std::vector<std::vector<std::string>> groups;
    for (const auto& s : sources()) {
        const std::string name = s.name;
        auto& commands = groups.emplace_back();
        commands.push_back("ffmpeg -nostdin -v error -y -f lavfi -i \"aevalsrc='" + std::string(s.generator) +
                           "':channel_layout=" + s.layout + ":sample_rate=" + std::to_string(s.rate) + ":duration=" +
                           std::to_string(s.seconds) + "\" -c:a " + s.codec + " '" + name + ".wav'");
        commands.push_back("wavpack -q -y " + std::string(s.wavpack_args) + " '" + name + ".wav' -o '" + name +
                           ".wv' >/dev/null 2>&1");
        if (name != "hybrid")
            commands.push_back("wvunpack -q -y --raw '" + name + ".wv' -o '" + name + ".raw' >/dev/null 2>&1");
    }
    groups.push_back({"wavpack -q -y dsd.dsf -o dsd.wv >/dev/null 2>&1"});
    return groups;
}

// The shared folder of every file above; tests write what they derive from these
// files into their own temporary folder.
inline const std::filesystem::path& fixtures() {
    static const std::filesystem::path dir = [] {
        const auto dsf = dsf_file();
        const auto commands = build_commands();
        std::string recipe(dsf.begin(), dsf.end());
        for (const auto& group : commands)
            for (const auto& c : group) recipe += "\n" + c;
        auto made = larkspin::test::cached_fixture("wavpack", recipe, [&](const std::filesystem::path& folder) {
            write_bytes(folder / "dsd.dsf", dsf);
            if (!larkspin::test::run_shell_groups_in(folder, commands))
                throw std::runtime_error("a wavpack fixture command failed");
            return true;
        });
        if (!made) throw std::runtime_error(made.error());
        return *made;
    }();
    return dir;
}

inline std::filesystem::path fixture(const std::string& name) { return fixtures() / name; }

// The framework's own entries, then the WavPack ones, as the process-wide tables hold them.
struct Framework {
    media::Probe probe;
    media::CodecRegistry registry;
    Framework() {
        media::ffmpeg::register_formats(probe);
        register_wavpack(probe);
        media::ffmpeg::register_codecs(registry);
        registry.register_codec(wavpack_codec_entry());
    }
};

inline const Framework& framework() {
    static const Framework fw;
    return fw;
}

inline std::unique_ptr<media::MediaSource> source_for(const std::filesystem::path& path) {
    auto file = media::FileSource::open(path.string());
    if (!file) throw std::runtime_error("cannot open " + path.string());
    return std::make_unique<media::MediaSource>(std::move(*file));
}

inline media::Result<std::unique_ptr<media::FormatReader>> open_file(const std::filesystem::path& path) {
    return framework().probe.format(media::Hint{}, source_for(path));
}

// Decoded samples as 32-bit values: integers sign-extended, floats as bit patterns.
struct Decoded {
    std::vector<std::int32_t> values;  // interleaved
    std::size_t channels = 0;
    std::size_t frames = 0;
    std::optional<media::Error> error;  // what ended decoding early
    int decode_errors = 0;
};

inline void append_values(const media::AudioBuffer& buf, Decoded& out) {
    std::size_t channels = buf.channel_count(), frames = buf.frames(), base = out.values.size();
    out.values.resize(base + channels * frames);
    for (std::size_t c = 0; c < channels; ++c) {
        for (std::size_t f = 0; f < frames; ++f) {
            std::int32_t v = 0;
            switch (buf.format()) {
                case media::SampleFormat::S8: v = buf.plane<std::int8_t>(c)[f]; break;
                case media::SampleFormat::S16: v = buf.plane<std::int16_t>(c)[f]; break;
                case media::SampleFormat::F32: std::memcpy(&v, &buf.plane<float>(c)[f], 4); break;
                default: v = buf.plane<std::int32_t>(c)[f]; break;
            }
            out.values[base + f * channels + c] = v;
        }
    }
    out.channels = channels;
    out.frames += frames;
}

// Decodes every packet the reader gives from where it stands (at most `max_frames`).
inline Decoded decode_rest(media::FormatReader& reader, media::Decoder& decoder,
                           std::size_t max_frames = static_cast<std::size_t>(-1)) {
    Decoded out;
    while (out.frames < max_frames) {
        auto packet = reader.next_packet();
        if (!packet) {
            out.error = packet.error();
            break;
        }
        if (!*packet) break;
        auto buffer = decoder.decode(**packet);
        if (!buffer) {
            ++out.decode_errors;
            out.error = buffer.error();
            continue;
        }
        append_values(**buffer, out);
    }
    return out;
}

inline std::unique_ptr<media::Decoder> decoder_for(const media::FormatReader& reader) {
    const auto* track = reader.default_track(media::CodecKind::Audio);
    if (!track) throw std::runtime_error("no audio track");
    auto decoder = framework().registry.make(track->params, media::DecoderOptions{.trim = true});
    if (!decoder) throw std::runtime_error(decoder.error().display());
    return std::move(*decoder);
}

// wvunpack's raw output as 32-bit values like Decoded's (8-bit PCM is unsigned
// there and signed in the decoder's output).
inline std::vector<std::int32_t> reference_values(const std::string& stem, int bytes_per_sample, bool is_float) {
    auto raw = read_bytes(fixture(stem + ".raw"));
    std::vector<std::int32_t> out(raw.size() / static_cast<std::size_t>(bytes_per_sample));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint8_t* p = raw.data() + i * static_cast<std::size_t>(bytes_per_sample);
        std::uint32_t u = 0;
        for (int b = 0; b < bytes_per_sample; ++b) u |= static_cast<std::uint32_t>(p[b]) << (8 * b);
        std::int32_t v = 0;
        switch (bytes_per_sample) {
            case 1: v = static_cast<std::int32_t>(p[0]) - 128; break;
            case 2: v = static_cast<std::int16_t>(u); break;
            case 3: v = static_cast<std::int32_t>(u << 8) >> 8; break;
            default: v = static_cast<std::int32_t>(u); break;
        }
        (void)is_float;  // float samples compare as bit patterns, like 32-bit integers
        out[i] = v;
    }
    return out;
}

}  // namespace larkspin::audio_format::wavpack::test
