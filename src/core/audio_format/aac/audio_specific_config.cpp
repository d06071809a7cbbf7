/*
 * Reads an AudioSpecificConfig bit by bit, and builds and writes plain ones. The parser calls its
 * helpers in stream order on one shared BitReader, so a helper must consume exactly its own fields
 * or those after it shift. Running out of bits is checked once after the core's fields; the
 * trailing extension comes after that check because its absence or truncation leaves the core
 * configuration usable. The make and encode functions work the other way, for streams that bring
 * no configuration bytes.
 */
#include "core/audio_format/aac/audio_specific_config.hpp"

#include <array>

#include "core/audio_format/aac/bit_reader.hpp"

namespace larkspin::audio_format::aac {

namespace {

constexpr std::array<std::uint32_t, 13> kSamplingFrequencies{96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                             22050, 16000, 12000, 11025, 8000,  7350};
constexpr std::uint8_t kExplicitFrequency = 15;
constexpr std::uint32_t kSyncExtensionType = 0x2b7;
constexpr std::uint32_t kPsSyncExtensionType = 0x548;
constexpr std::uint8_t kAotErBsac = 22;

std::uint8_t read_object_type(BitReader& r) {
    auto aot = static_cast<std::uint8_t>(r.read(5));
    // 31 is an escape: six more bits are added to 32, so 31 followed by 10 gives type 42.
    if (aot == 31) aot = static_cast<std::uint8_t>(32 + r.read(6));
    return aot;
}

// Index 4 gives 44100; index 15 is followed by the frequency itself in 24 bits; 13 and 14 lie past
// the table and are refused. The index is written back even on failure.
tl::expected<std::uint32_t, std::string> read_frequency(BitReader& r, std::uint8_t& index) {
    index = static_cast<std::uint8_t>(r.read(4));
    if (index == kExplicitFrequency) return r.read(24);
    if (index >= kSamplingFrequencies.size()) return tl::unexpected(std::string("reserved sampling frequency index"));
    return kSamplingFrequencies[index];
}

// The coders whose configuration is a GASpecificConfig: the AAC family,
// TwinVQ and the error-resilient AAC variants.
bool is_general_audio(std::uint8_t aot) {
    switch (aot) {
        case 1: case 2: case 3: case 4: case 6: case 7:
        case 17: case 19: case 20: case 21: case 22: case 23:
            return true;
        default:
            return false;
    }
}

bool is_error_resilient(std::uint8_t aot) { return aot >= 17 && aot <= 27; }

void read_ga_specific_config(BitReader& r, AudioSpecificConfig& asc) {
    r.skip(1);                   // frame length flag
    if (r.read_flag()) r.skip(14);  // depends on core coder: core coder delay
    bool extension = r.read_flag();
    // With channel configuration 0 the speakers are described by an element at this very point, so
    // it must be read before the fields below.
    if (asc.channel_config == 0) asc.pce = read_program_config(r);
    if (asc.object_type == 6 || asc.object_type == 20) r.skip(3);  // layer number
    if (extension) {
        if (asc.object_type == kAotErBsac) r.skip(5 + 11);
        if (asc.object_type == 17 || asc.object_type == 19 || asc.object_type == 20 || asc.object_type == 23) r.skip(3);
        r.skip(1);  // extension flag 3
    }
}

// The backward-compatible signalling of an extension after the core's config.
void read_sync_extension(BitReader& r, AudioSpecificConfig& asc) {
    // Sixteen bits are the 11-bit sync word plus a five-bit object type. A mismatch has consumed
    // its bits too, which does no harm because nothing is read after this function.
    if (r.bits_left() < 16 || r.read(11) != kSyncExtensionType) return;
    std::uint8_t ext = read_object_type(r);
    if (ext != kAotSbr) return;
    if (!r.read_flag()) return;
    std::uint8_t index = 0;
    auto freq = read_frequency(r, index);
    // The fields are set only after the frequency was read in full, so a truncated extension
    // leaves a plain core configuration.
    if (!freq || r.overrun()) return;
    asc.sbr = true;
    asc.extension_frequency = *freq;
    // Twelve bits are the second sync word and its flag.
    if (r.bits_left() >= 12 && r.read(11) == kPsSyncExtensionType) asc.ps = r.read_flag();
}

}  // namespace

tl::expected<AudioSpecificConfig, std::string> parse_audio_specific_config(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 2) return tl::unexpected(std::string("AudioSpecificConfig is shorter than two bytes"));
    BitReader r(bytes);
    AudioSpecificConfig asc;
    asc.object_type = read_object_type(r);
    auto freq = read_frequency(r, asc.sampling_index);
    if (!freq) return tl::unexpected(freq.error());
    asc.sampling_frequency = *freq;
    asc.channel_config = static_cast<std::uint8_t>(r.read(4));

    // With explicit signalling the first object type names the extension, and the core's own type
    // follows the second frequency. Type 5, index 7, channels 2, index 4, type 2 gives a core of
    // type 2 at 22050 with an extension frequency of 44100.
    bool explicit_extension = asc.object_type == kAotSbr || asc.object_type == kAotPs;
    if (explicit_extension) {
        asc.sbr = true;
        asc.ps = asc.object_type == kAotPs;
        std::uint8_t index = 0;
        auto ext = read_frequency(r, index);
        if (!ext) return tl::unexpected(ext.error());
        asc.extension_frequency = *ext;
        asc.object_type = read_object_type(r);
        if (asc.object_type == kAotErBsac) r.skip(4);  // extension channel configuration
    }
    if (!is_general_audio(asc.object_type)) {
        return tl::unexpected("audio object type " + std::to_string(asc.object_type) + " is not decoded");
    }
    if (asc.channel_config > 7) return tl::unexpected(std::string("reserved channel configuration"));
    read_ga_specific_config(r, asc);
    if (is_error_resilient(asc.object_type)) {
        auto ep_config = r.read(2);
        if (ep_config >= 2) return tl::unexpected("error protection configuration " + std::to_string(ep_config));
    }
    // The reader supplies zeros past the end, so the fields above may hold made-up values until
    // this check has passed.
    if (r.overrun()) return tl::unexpected(std::string("AudioSpecificConfig is cut short"));
    if (!explicit_extension) read_sync_extension(r, asc);
    return asc;
}

AudioSpecificConfig make_audio_specific_config(std::uint8_t object_type, std::uint32_t sampling_frequency,
                                               std::uint8_t channel_config) {
    AudioSpecificConfig asc;
    asc.object_type = object_type;
    asc.sampling_frequency = sampling_frequency;
    asc.channel_config = channel_config;
    // Remains 15 for a frequency outside the table, which makes the encoder write the frequency
    // out in 24 bits.
    asc.sampling_index = kExplicitFrequency;
    for (std::size_t i = 0; i < kSamplingFrequencies.size(); ++i) {
        if (kSamplingFrequencies[i] == sampling_frequency) asc.sampling_index = static_cast<std::uint8_t>(i);
    }
    return asc;
}

std::vector<std::uint8_t> encode_audio_specific_config(const AudioSpecificConfig& asc) {
    std::vector<bool> bits;
    auto put = [&bits](std::uint32_t value, unsigned width) {
        for (unsigned i = width; i-- > 0;) bits.push_back(((value >> i) & 1u) != 0);
    };
    if (asc.object_type >= 31) {
        put(31, 5);
        put(asc.object_type - 32u, 6);
    } else {
        put(asc.object_type, 5);
    }
    put(asc.sampling_index, 4);
    if (asc.sampling_index == kExplicitFrequency) put(asc.sampling_frequency, 24);
    put(asc.channel_config, 4);
    put(0, 3);  // GASpecificConfig: 1024-sample frames, no core coder, no extension
    // Rounded up to whole bytes, with zeros in the unused low bits. Type 2, index 4 and two
    // channels give 00010 0100 0010 000, which is the bytes 0x12 0x10.
    std::vector<std::uint8_t> out((bits.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (bits[i]) out[i / 8] |= static_cast<std::uint8_t>(0x80u >> (i % 8));
    }
    return out;
}

}  // namespace larkspin::audio_format::aac
