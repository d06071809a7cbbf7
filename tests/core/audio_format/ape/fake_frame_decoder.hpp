#pragma once
// A frame decoder for the tests: it understands the marker frames of
// ape_file_builder.hpp (frame i filled with byte i + 1) and answers 16-bit
// stereo PCM in which block g of the stream holds g's low half on the left and
// its high half on the right, so every packet shows which blocks it carries.
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

#include "core/audio_format/ape/frame_decoder.hpp"

namespace larkspin::audio_format::ape::test {

// Shared between a test and the workers' decoders (which may outlive the reader).
struct FakeControl {
    std::uint32_t blocks_per_frame = 73728;
    std::set<std::uint32_t> short_frames;  // answered one block short
    std::set<std::uint32_t> throw_frames;  // the decoder throws: the worker dies
    bool refuse = false;                   // creation refused
    std::set<std::uint32_t> held_frames;   // decoding waits until `let_go` (a slow frame)
    bool holding = false;                  // a held frame is being decoded (under `mutex`)
    bool let_go = false;                   // under `mutex`
    std::condition_variable held;          // on `holding` and `let_go`
    std::atomic<int> created{0};
    std::mutex mutex;
    std::vector<std::uint32_t> decoded;  // frame indices in decoding order
    std::map<std::uint32_t, std::size_t> valid_lengths;  // by frame: the bytes the last job of it held
};

class FakeFrameDecoder final : public FrameDecoder {
public:
    explicit FakeFrameDecoder(std::shared_ptr<FakeControl> control) : control_(std::move(control)) {}

    tl::expected<std::vector<std::uint8_t>, std::string> decode(std::span<const std::uint8_t> bytes, std::uint32_t skip,
                                                                std::uint64_t blocks) override {
        if (bytes.size() <= skip) return tl::unexpected(std::string("no frame bytes"));
        const std::uint32_t frame = bytes[skip] - 1u;
        // The bytes before the frame belong to the frame before it.
        if (skip > 0 && bytes[skip - 1] != frame) return tl::unexpected(std::string("wrong skip"));
        {
            std::lock_guard lock(control_->mutex);
            control_->decoded.push_back(frame);
            control_->valid_lengths[frame] = bytes.size();
        }
        if (control_->held_frames.count(frame)) {
            std::unique_lock lock(control_->mutex);
            control_->holding = true;
            control_->held.notify_all();
            control_->held.wait(lock, [&] { return control_->let_go; });
        }
        if (control_->throw_frames.count(frame)) throw std::runtime_error("decoder fault");
        std::uint64_t n = control_->short_frames.count(frame) ? blocks - 1 : blocks;
        std::vector<std::uint8_t> pcm;
        pcm.reserve(n * 4);
        for (std::uint64_t b = 0; b < n; ++b) {
            auto g = static_cast<std::uint32_t>(std::uint64_t{frame} * control_->blocks_per_frame + b);
            for (int i = 0; i < 4; ++i) pcm.push_back(static_cast<std::uint8_t>(g >> (8 * i)));
        }
        return pcm;
    }

private:
    std::shared_ptr<FakeControl> control_;
};

inline FrameDecoderFactory fake_factory(std::shared_ptr<FakeControl> control) {
    return [control](const FrameDecoderParams&) -> tl::expected<std::unique_ptr<FrameDecoder>, std::string> {
        if (control->refuse) return tl::unexpected(std::string("refused"));
        ++control->created;
        return std::make_unique<FakeFrameDecoder>(control);
    };
}

// The stream block carried by the first block of a fake packet.
inline std::uint32_t first_block_of(const std::vector<std::uint8_t>& data) {
    return std::uint32_t{data[0]} | (std::uint32_t{data[1]} << 8) | (std::uint32_t{data[2]} << 16) |
           (std::uint32_t{data[3]} << 24);
}

}  // namespace larkspin::audio_format::ape::test
