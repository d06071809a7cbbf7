#pragma once
// The sample entry of an MP4 file's first sound track: the four-character code
// of its audio coding and the sample size it declares. TagLib reports that
// sample size as the bit depth of every MP4 file, 16 for lossy AAC as for ALAC;
// only a lossless coding has a bit depth. Reads the atom headers along
// moov/trak/mdia/minf/stbl/stsd and nothing else, so it is cheap enough for a
// pass over every MP4 file of a library.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <taglib/tiostream.h>

namespace larkspin::scanner::tags {

struct Mp4AudioEntry {
    std::string coding;  // "mp4a" (AAC), "alac", "fLaC", "ipcm", "sowt", ...
    std::uint16_t sample_size = 0;
    // The bit depth the coding's own configuration states (the ALAC cookie, the
    // FLAC stream information, a version-2 sound description), where it has one.
    std::optional<std::uint8_t> stated_bits;
};

// The first sample entry of the first track whose handler is "soun"; none when
// the stream is no MP4 file, has no sound track, or is cut before the entry.
// Reads from the start and leaves the position anywhere.
std::optional<Mp4AudioEntry> first_audio_entry(TagLib::IOStream& stream);

// The same for a file; none also when the file cannot be opened.
std::optional<Mp4AudioEntry> first_audio_entry(const std::filesystem::path& path);

// The bit depth of a lossless coding (ALAC, FLAC, integer or float PCM), from
// its configuration, its name (QuickTime's "in24" and the like) or else the
// entry's sample size; none for a lossy or
// unknown coding (AAC among them) and for a size outside 1..255.
std::optional<std::uint8_t> lossless_bit_depth(const Mp4AudioEntry& entry);

}  // namespace larkspin::scanner::tags
