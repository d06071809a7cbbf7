#pragma once
// The AIFF stream the guarded AIFF reader hands to the framework: the FORM header,
// the sound data chunk taken from the source in place, and a copy of the common
// chunk, and nothing else. Every other chunk (an ID3 chunk among them) stays out
// of the framework's reach.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/media/media_source.hpp"

namespace larkspin::audio_format::chapter_guard {

// Owned by the framework stream that reads it (one thread at a time).
class AiffSplice final : public media::ReadSeek {
public:
    AiffSplice(std::unique_ptr<media::MediaSource> source, std::vector<std::uint8_t> head, std::uint64_t sound_offset,
               std::uint64_t sound_len, std::vector<std::uint8_t> tail);

    media::Result<std::size_t> read(std::span<std::uint8_t> buffer) override;
    // From the start, the end or the current position; an overflow or a target
    // before 0 is an invalid-input error. Positions past the end read as the end.
    media::Result<std::uint64_t> seek(media::Whence whence, std::int64_t offset) override;
    std::optional<std::uint64_t> byte_length() override { return total(); }
    bool is_seekable() const override { return true; }

    std::uint64_t total() const { return head_.size() + sound_len_ + tail_.size(); }
    // Gives the original stream back.
    std::unique_ptr<media::MediaSource> take_source() { return std::move(source_); }

private:
    std::unique_ptr<media::MediaSource> source_;
    std::vector<std::uint8_t> head_;
    std::uint64_t sound_offset_;
    std::uint64_t sound_len_;
    std::vector<std::uint8_t> tail_;
    std::uint64_t position_ = 0;
    std::optional<std::uint64_t> source_at_;  // where the source was last left, when known
};

}  // namespace larkspin::audio_format::chapter_guard
