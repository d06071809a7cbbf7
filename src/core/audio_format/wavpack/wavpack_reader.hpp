#pragma once
// The WavPack format reader: cuts a file into packets of one frame group each,
// publishes the stream's single track, detects files cut short and seeks exactly
// to a frame (the decoder trims the frames before it from the first packet).
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/audio_format/wavpack/block_reader.hpp"
#include "core/audio_format/wavpack/seek_index.hpp"
#include "core/media/format_reader.hpp"
#include "core/media/media_source.hpp"

namespace larkspin::audio_format::wavpack {

inline constexpr std::uint32_t kFormatId = 0x10A;

// Created, used and dropped by one thread at a time (the decoder thread or a scan worker).
class WavpackReader final : public media::FormatReader {
public:
    // Reads up to the first block with audio (and on to the end of its frame group
    // when that block does not close it), describes the stream and, with
    // `verify_end`, checks how much of the declared length the file really holds.
    static media::Result<std::unique_ptr<WavpackReader>> create(std::unique_ptr<media::MediaSource> source,
                                                                media::FormatOptions options, bool verify_end);

    WavpackReader(const WavpackReader&) = delete;
    WavpackReader& operator=(const WavpackReader&) = delete;

    const media::FormatInfo& format_info() const override;
    const media::LeadingRecord& leading_record() const override { return leading_; }
    const media::ChapterGroup* chapters() const override { return options_.chapters.get(); }
    media::MetadataLog& metadata() override { return options_.metadata; }
    // Exact to the frame; the mode is ignored. Fails with the seek error's cause
    // not seekable or out of range, or with a header refusal met while indexing.
    media::Result<media::SeekedTo> seek(media::SeekMode mode, const media::SeekTo& to) override;
    const std::vector<media::Track>& tracks() const override { return tracks_; }
    media::Result<std::optional<media::Packet>> next_packet() override;
    std::unique_ptr<media::ReadSeek> into_inner() override;

    std::optional<std::uint64_t> declared_frames() const { return declared_; }
    std::optional<std::uint64_t> playable_frames() const { return playable_; }
    std::uint32_t sample_rate() const { return sample_rate_; }

private:
    WavpackReader(std::unique_ptr<media::MediaSource> source, media::FormatOptions options, std::uint64_t data_start);

    media::Result<std::uint64_t> target_frame(const media::SeekTo& to) const;

    std::unique_ptr<media::MediaSource> source_;
    media::FormatOptions options_;
    std::optional<std::uint64_t> declared_;
    std::optional<std::uint64_t> playable_;
    std::uint32_t sample_rate_ = 0;
    std::vector<media::Track> tracks_;
    media::LeadingRecord leading_;
    SeekIndex index_;
    std::optional<WavpackBlock> pending_;
    std::uint64_t frames_to_skip_ = 0;
    std::uint64_t min_frames_after_seek_ = 0;
};

}  // namespace larkspin::audio_format::wavpack
