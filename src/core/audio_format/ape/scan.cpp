/*
 * Answers from the header alone whether a file can be played and how long a truncated one lasts.
 * Both answers use one helper: its outer empty value means the file did not open, its inner error
 * that the header could not be read.
 */
#include "core/audio_format/ape/scan.hpp"

#include "core/audio_format/ape/header_reader.hpp"
#include "core/audio_format/ape/support.hpp"
#include "core/media/file_source.hpp"

namespace larkspin::audio_format::ape {

namespace {

constexpr std::size_t kScanBuffer = 8 * 1024;

std::optional<media::Result<ApeStreamInfo>> read_file_header(const std::string& path) {
    auto file = media::FileSource::open(path);
    if (!file) return std::nullopt;
    media::MediaSource source(std::move(*file), kScanBuffer);
    return read_header(source);
}

}  // namespace

std::optional<std::string> open_reader(const std::string& path) {
    auto header = read_file_header(path);
    if (!header) return std::nullopt;  // the scan does not refuse a file it cannot open
    if (!*header) return "not a Monkey's Audio stream";
    return unsupported_reason(**header);
}

std::optional<std::uint64_t> held_duration_ms(const std::string& path) {
    auto header = read_file_header(path);
    if (!header || !*header || unsupported_reason(**header)) return std::nullopt;
    const ApeStreamInfo& info = **header;
    std::uint32_t whole = whole_frame_count(info);
    if (whole == info.total_frames) return std::nullopt;
    // The support check above has ruled out a zero sample rate, and 128 bits keep the product from
    // overflowing: 10 whole frames of 73,728 blocks at 44,100 Hz give 16,718 ms, rounded down.
    auto ms = static_cast<unsigned __int128>(whole) * info.blocks_per_frame * 1000 / info.sample_rate;
    return static_cast<std::uint64_t>(ms);
}

}  // namespace larkspin::audio_format::ape
