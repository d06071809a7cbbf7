/*
 * Estimates how many frames a file really holds by loading its tail and searching it backwards for
 * an acceptable block header. frames_held() notes the position first and seeks back afterwards,
 * even when the tail could not be read, because read_tail() moves the source.
 */
#include "core/audio_format/wavpack/end_check.hpp"

#include <vector>

#include "core/audio_format/wavpack/block_header.hpp"

namespace larkspin::audio_format::wavpack {

namespace {

std::optional<std::vector<std::uint8_t>> read_tail(media::MediaSource& source) {
    auto length = source.seek(media::Whence::End, 0);
    if (!length) return std::nullopt;
    std::uint64_t len = std::min(*length, kTailLen);
    if (!source.seek(media::Whence::Start, static_cast<std::int64_t>(*length - len))) return std::nullopt;
    std::vector<std::uint8_t> tail(static_cast<std::size_t>(len));
    if (!source.read_exact(tail)) return std::nullopt;
    return tail;
}

// Scans backwards for the last block header that is accepted and lies within the
// declared length.
std::optional<std::uint64_t> scan_tail(const std::vector<std::uint8_t>& tail, std::uint64_t declared_total) {
    if (tail.size() < kHeaderLen) return std::nullopt;
    // Starts at the last offset where a full header fits, 68 for a tail of 100 bytes, and still
    // tests offset 0.
    for (std::size_t i = tail.size() - kHeaderLen + 1; i-- > 0;) {
        auto at = std::span<const std::uint8_t>(tail).subspan(i, kHeaderLen);
        if (!has_marker(at) || block_size_field(at) > kMaxBlockSize) continue;
        auto header = parse_header(at);
        if (!header) continue;
        // Marker bytes can turn up inside audio data; an end past the declared total rules out
        // some of these chance matches.
        if (header->block_samples == 0 || header->end_frame() > declared_total) continue;
        bool whole = header->is_final() && header->whole_size() <= tail.size() - i;
        // A block at frame 44100 with 22050 frames gives 66150 when it is whole and final.
        // Otherwise its group is incomplete, and only the 44100 frames before it count.
        return whole ? header->end_frame() : header->block_index;
    }
    return std::nullopt;
}

}  // namespace

media::Result<std::optional<std::uint64_t>> frames_held(media::MediaSource& source, std::uint64_t declared_total) {
    std::uint64_t noted = source.position();
    auto tail = read_tail(source);
    std::optional<std::uint64_t> held;
    if (tail) held = scan_tail(*tail, declared_total);
    if (auto back = source.seek(media::Whence::Start, static_cast<std::int64_t>(noted)); !back)
        return tl::unexpected(back.error());
    return held;
}

}  // namespace larkspin::audio_format::wavpack
