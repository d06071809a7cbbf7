/*
 * Holds the fixed table that ties each container format id to its names, FFmpeg demuxer, file
 * extensions and MIME types, and looks entries up by id.
 */
#include "core/media/ffmpeg/format_table.hpp"

#include "core/media/ffmpeg/entries.hpp"

namespace larkspin::media::ffmpeg {

const std::vector<FormatDesc>& format_table() {
    // Built once, on the first call, and never changed, so references and pointers to its entries
    // stay valid. The three MPEG layers have separate ids but share one demuxer, so a demuxer name
    // does not identify an entry.
    static const std::vector<FormatDesc> table{
        {format_id::kAdts, "aac", "Audio Data Transport Stream (native AAC)", "aac", {"aac"}, {"audio/aac"}},
        {format_id::kFlac, "flac", "Free Lossless Audio Codec Native", "flac", {"flac"}, {"audio/flac"}},
        {format_id::kMp4, "isomp4", "ISO Base Media File Format", "mov", {"mp4", "m4a", "m4p", "m4b", "m4r", "m4v", "mov"},
         {"audio/mp4", "audio/m4a", "video/mp4"}},
        {format_id::kMp1, "mp1", "MPEG Audio Layer 1 Native", "mp3", {"mp1"}, {"audio/mpeg"}},
        {format_id::kMp2, "mp2", "MPEG Audio Layer 2 Native", "mp3", {"mp2"}, {"audio/mpeg"}},
        {format_id::kMp3, "mp3", "MPEG Audio Layer 3 Native", "mp3", {"mp3"}, {"audio/mp3", "audio/mpeg"}},
        {format_id::kAiff, "aiff", "Audio Interchange File Format", "aiff", {"aiff", "aif", "aifc"},
         {"audio/aiff", "audio/x-aiff", "sound/aiff", "audio/x-pn-aiff"}},
        {format_id::kWave, "wave", "Waveform Audio File Format", "wav", {"wav", "wave"},
         {"audio/vnd.wave", "audio/x-wav", "audio/wav", "audio/wave"}},
        {format_id::kOgg, "ogg", "OGG", "ogg", {"ogg", "ogv", "oga", "ogx", "ogm", "spx", "opus"},
         {"video/ogg", "audio/ogg", "application/ogg"}},
    };
    return table;
}

// A linear scan that returns the first match, pointing into the static table; the caller must not
// free it.
const FormatDesc* find_format(std::uint32_t id) {
    for (const auto& f : format_table())
        if (f.id == id) return &f;
    return nullptr;
}

}  // namespace larkspin::media::ffmpeg
