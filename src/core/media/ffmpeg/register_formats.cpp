/*
 * Tells the probe how to recognise each container and tag format and what to build once one
 * matches. Each entry joins byte markers, a check function for the bytes found and a factory.
 * Container entries are generated from format_table(), with markers and checks picked by id; the
 * four tag formats are written out by hand. The container factories lead back to
 * make_format_reader, which looks the id up again and opens an FfFormatReader.
 */
#include <string>

#include "core/media/ffmpeg/entries.hpp"
#include "core/media/ffmpeg/ff_format_reader.hpp"
#include "core/media/ffmpeg/format_table.hpp"
#include "core/media/tag_readers/end_tag_readers.hpp"
#include "core/media/tag_readers/id3v2_reader.hpp"
#include "core/media/probe_checks.hpp"

namespace larkspin::media::ffmpeg {

namespace {
using Markers = std::vector<std::vector<std::uint8_t>>;

// The marker holds the characters without the terminating zero, which would otherwise have to
// match a file byte.
std::vector<std::uint8_t> text_marker(const char* text) {
    std::string s(text);
    return {s.begin(), s.end()};
}

// Every first-two-byte pattern of an MPEG audio frame of `layer`: the sync,
// versions 1, 2 and 2.5, with and without CRC.
Markers mpeg_markers(int layer) {
    Markers m;
    // The header codes layers in reverse: layer 1 is 3, layer 2 is 2 and layer 3 is 1.
    int layer_bits = 4 - layer;
    // Version bits 3, 2 and 0 mean MPEG 1, 2 and 2.5; the value 1 is reserved and left out. A crc
    // bit of 1 means no CRC. Layer 3, version 3, crc 1 gives 0xE0 | 0x18 | 0x02 | 0x01 = 0xFB, so
    // the marker is FF FB.
    for (int version : {3, 2, 0})
        for (int crc : {0, 1})
            m.push_back({0xFF, static_cast<std::uint8_t>(0xE0 | (version << 3) | (layer_bits << 1) | crc)});
    return m;
}

// An id without a case is treated as Ogg, here and in markers_for alike, so a new non-Ogg row in
// the format table needs a case in both.
ProbeCheck check_for(std::uint32_t id) {
    switch (id) {
        case format_id::kAdts: return adts_check;
        case format_id::kFlac: return flac_check;
        case format_id::kMp4: return mp4_check;
        case format_id::kMp1: return [](std::span<const std::uint8_t> v) { return mpeg_audio_check(v, 1); };
        case format_id::kMp2: return [](std::span<const std::uint8_t> v) { return mpeg_audio_check(v, 2); };
        case format_id::kMp3: return [](std::span<const std::uint8_t> v) { return mpeg_audio_check(v, 3); };
        case format_id::kAiff: return aiff_check;
        case format_id::kWave: return wave_check;
        default: return ogg_check;
    }
}

Markers markers_for(std::uint32_t id) {
    switch (id) {
        // ADTS shares the MPEG sync but has layer bits 00, which mpeg_markers never produces, so
        // the two sets do not overlap. The four cover MPEG-4 and MPEG-2, each without and with
        // CRC.
        case format_id::kAdts: return {{0xFF, 0xF1}, {0xFF, 0xF9}, {0xFF, 0xF0}, {0xFF, 0xF8}};
        case format_id::kFlac: return {text_marker("fLaC")};
        case format_id::kMp4:
            return {text_marker("ftyp"), text_marker("moov"), text_marker("mdat"), text_marker("free"), text_marker("skip"),
                    text_marker("wide")};
        case format_id::kMp1: return mpeg_markers(1);
        case format_id::kMp2: return mpeg_markers(2);
        case format_id::kMp3: return mpeg_markers(3);
        case format_id::kAiff: return {text_marker("FORM")};
        case format_id::kWave: return {text_marker("RIFF"), text_marker("RIFX"), text_marker("RF64"), text_marker("BW64")};
        default: return {text_marker("OggS")};
    }
}

ProbeEntry metadata_entry(std::uint32_t id, const char* short_name, const char* long_name, Markers markers, ProbeCheck check,
                          MetadataFactory factory) {
    ProbeEntry e;
    e.kind = ProbeKind::MetadataReader;
    e.id = id;
    e.short_name = short_name;
    e.long_name = long_name;
    e.markers = std::move(markers);
    e.check = std::move(check);
    e.metadata_factory = std::move(factory);
    return e;
}
}  // namespace

// Takes ownership of `source` either way: with an unknown id it is destroyed on return, not handed
// back.
Result<std::unique_ptr<FormatReader>> make_format_reader(std::uint32_t id, std::unique_ptr<MediaSource> source,
                                                         FormatOptions options) {
    const FormatDesc* desc = find_format(id);
    if (!desc) return tl::unexpected(Error::unsupported("no reader for this format"));
    return FfFormatReader::open(*desc, std::move(source), std::move(options));
}

void register_formats(Probe& probe) {
    for (const FormatDesc& f : format_table()) {
        ProbeEntry e;
        e.kind = ProbeKind::FormatReader;
        e.id = f.id;
        e.short_name = f.short_name;
        e.long_name = f.long_name;
        e.extensions = f.extensions;
        e.mime_types = f.mime_types;
        e.markers = markers_for(f.id);
        // An MP4 box starts with a 4-byte size, so its type text sits 4 bytes after the box's
        // start; the other formats' markers begin at offset 0.
        e.marker_lead = f.id == format_id::kMp4 ? 4 : 0;
        e.check = check_for(f.id);
        // Captures the id by value, so the factory does not depend on the loop's reference into
        // the table.
        e.format_factory = [id = f.id](std::unique_ptr<MediaSource> source, FormatOptions options) {
            return make_format_reader(id, std::move(source), std::move(options));
        };
        probe.register_entry(ProbeTier::Standard, std::move(e));
    }
    auto ape = [] { return std::unique_ptr<MetadataReader>(new tag_readers::ApeTagReader()); };
    // Both APE versions begin with the same eight characters, so the marker cannot separate them;
    // the version passed to ape_tag_check does, and one factory serves both.
    probe.register_entry(ProbeTier::Standard,
                         metadata_entry(format_id::kApev1, "apev1", "APEv1", {text_marker("APETAGEX")},
                                        [](std::span<const std::uint8_t> v) { return ape_tag_check(v, 1); }, ape));
    probe.register_entry(ProbeTier::Standard,
                         metadata_entry(format_id::kApev2, "apev2", "APEv2", {text_marker("APETAGEX")},
                                        [](std::span<const std::uint8_t> v) { return ape_tag_check(v, 2); }, ape));
    probe.register_entry(ProbeTier::Standard,
                         metadata_entry(format_id::kId3v1, "id3v1", "ID3v1", {text_marker("TAG")}, id3v1_check,
                                        [] { return std::unique_ptr<MetadataReader>(new tag_readers::Id3v1Reader()); }));
    probe.register_entry(ProbeTier::Standard,
                         metadata_entry(format_id::kId3v2, "id3v2", "ID3v2", {text_marker("ID3")}, id3v2_check,
                                        [] { return std::unique_ptr<MetadataReader>(new tag_readers::Id3v2Reader()); }));
}

}  // namespace larkspin::media::ffmpeg
