/*
 * Turns a parsed header into a reason for refusal or nothing, the first failed test deciding. The
 * layout test comes first because whole_frame_count relies on the ordered seek table it checks.
 */
#include "core/audio_format/ape/support.hpp"

namespace larkspin::audio_format::ape {

namespace {

constexpr std::uint64_t kMaxFramePcm = 67'108'864;  // 64 MiB of PCM in one frame

bool impossible_layout(const ApeStreamInfo& info) {
    if (info.channels == 0 || info.sample_rate == 0 || info.blocks_per_frame == 0 || info.total_frames == 0 ||
        info.block_align == 0) {
        return true;
    }
    // Tested before the loop, which indexes the table up to total_frames - 1.
    if (info.seek_table.size() < info.total_frames) return true;
    for (std::uint32_t i = 1; i < info.total_frames; ++i) {
        if (info.seek_table[i] < info.seek_table[i - 1]) return true;
    }
    // Widened to 64 bits so the product cannot wrap; exactly 64 MiB still passes, for example
    // 16,777,216 blocks of 4 bytes.
    return std::uint64_t{info.blocks_per_frame} * info.block_align > kMaxFramePcm;
}

}  // namespace

std::optional<std::string> unsupported_reason(const ApeStreamInfo& info) {
    if (impossible_layout(info)) return "a Monkey's Audio stream with an impossible layout";
    if (info.version < 3950) return "Monkey's Audio older than format 3950";
    if (whole_frame_count(info) == 0) return "a Monkey's Audio file cut short inside its first frame";
    if (info.format_flags & kFlagFloat) return "floating-point Monkey's Audio";
    if (info.bits_per_sample == 32 && info.channels != 1) return "32-bit multichannel Monkey's Audio";
    return std::nullopt;
}

}  // namespace larkspin::audio_format::ape
