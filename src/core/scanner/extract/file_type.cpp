/*
 * Maps each file type to a fixed display name through one switch, where none means that there is
 * no name to show.
 */
#include "core/scanner/extract/file_type.hpp"

namespace larkspin::scanner::extract {

std::optional<std::string_view> file_type_name(FileType type, std::string_view custom_name) {
    switch (type) {
        case FileType::Aac: return "AAC";
        case FileType::Aiff: return "AIFF";
        case FileType::Ape: return "APE";
        case FileType::Flac: return "FLAC";
        case FileType::Mpeg: return "MP3";
        case FileType::Mp4: return "AAC";
        case FileType::Musepack: return std::nullopt;
        case FileType::Opus: return "Opus";
        case FileType::Vorbis: return "Vorbis";
        case FileType::Speex: return "Speex";
        case FileType::Wav: return "WAV";
        case FileType::WavPack: return "WavPack";
        // The view still points at the caller's text, which must outlive it; without a custom name
        // the result is an empty view, not none.
        case FileType::Custom: return custom_name;
    }
    return std::nullopt;
}

}  // namespace larkspin::scanner::extract
