/*
 * Packs raw DSD bytes into DoP words; each channel's unpaired byte and the marker count carry over
 * between calls, so consecutive input must arrive in order and clear must follow a jump.
 */
#include "core/audio_format/dsd/dop.hpp"

#include <algorithm>

#include "core/audio_format/dsd/deinterleave.hpp"

namespace larkspin::dsd {

DopPacker::DopPacker(const DsdHeader& header)
    : channels_(header.channel_count),
      block_size_(header.block_size),
      lsb_first_(header.lsb_first),
      dop_rate_(header.sample_rate / 16),
      pending_(header.channel_count),
      lists_(header.channel_count) {}

void DopPacker::clear() {
    // lists_ needs no reset here, since pack empties it first.
    std::fill(pending_.begin(), pending_.end(), std::nullopt);
    marker_count_ = 0;
}

void DopPacker::pack(std::span<const std::uint8_t> raw, std::vector<std::uint32_t>& out) {
    // With no channels, frames would stay at SIZE_MAX and the loop below would run on.
    if (channels_ == 0) return;
    for (std::size_t k = 0; k < channels_; ++k) {
        lists_[k].clear();
        // The held byte goes in front of the new ones, as it is the older half of its pair.
        if (pending_[k]) lists_[k].push_back(*pending_[k]);
        pending_[k].reset();
    }
    deinterleave(raw, block_size_, lists_);

    std::size_t frames = SIZE_MAX;
    for (std::size_t k = 0; k < channels_; ++k) {
        auto& list = lists_[k];
        // The leftover byte is kept as the file stores it: it is reversed with
        // its pair on the next call, and reversing it now would undo that.
        if (list.size() % 2 == 1) pending_[k] = list.back();
        if (lsb_first_) {
            for (auto& b : list) b = reverse_bits(b);
        }
        frames = std::min(frames, list.size() / 2);
    }

    out.reserve(out.size() + frames * channels_);
    for (std::size_t f = 0; f < frames; ++f) {
        const std::uint32_t marker =
            (marker_count_ & 1) == 0 ? kDopMarkerEven : kDopMarkerOdd;
        ++marker_count_;
        for (std::size_t k = 0; k < channels_; ++k) {
            // Bytes 0x12 and 0x34 under the even marker give 0x051234.
            const std::uint32_t value = (std::uint32_t{lists_[k][2 * f]} << 8) | lists_[k][2 * f + 1];
            out.push_back((marker << 16) | value);
        }
    }
}

}  // namespace larkspin::dsd
