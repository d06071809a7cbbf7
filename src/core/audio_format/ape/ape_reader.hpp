#pragma once
// The Monkey's Audio format reader: publishes the stream's one track and hands
// out packets of decoded PCM. It reads each frame's compressed bytes itself and
// has them decoded on its "ape-decoder" worker, one frame ahead of playing.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/audio_format/ape/decode_worker.hpp"
#include "core/audio_format/ape/frame_decoder.hpp"
#include "core/audio_format/ape/stream_info.hpp"
#include "core/media/format_reader.hpp"
#include "core/media/media_source.hpp"

namespace larkspin::audio_format::ape {

inline constexpr std::uint32_t kFormatId = 0xED616320;
inline constexpr std::uint64_t kMaxFramesPerPacket = 4096;

// Used by one thread at a time (the player's decoder thread). Its worker shares
// nothing with it but the two channels of the worker handle.
class ApeReader final : public media::FormatReader {
public:
    // Reads the header, checks the stream and sets the worker on frame 0. Refusals:
    // decode error "ape: invalid file header", unsupported "ape: this stream is not
    // supported" or "ape: unsupported bit depth"; the frame decoder's refusal
    // "ape: unsupported stream parameters"; I/O errors of the source unchanged.
    // `make_decoder` is the frame decoder the worker uses (libavcodec's by default).
    static media::Result<std::unique_ptr<ApeReader>> create(std::unique_ptr<media::MediaSource> source,
                                                            media::FormatOptions options,
                                                            FrameDecoderFactory make_decoder = av_frame_decoder_factory());

    ApeReader(const ApeReader&) = delete;
    ApeReader& operator=(const ApeReader&) = delete;
    ~ApeReader() override = default;  // dropping the worker handle stops the worker

    const media::FormatInfo& format_info() const override;
    const media::LeadingRecord& leading_record() const override { return leading_; }
    const media::ChapterGroup* chapters() const override { return chapters_.get(); }
    media::MetadataLog& metadata() override { return metadata_; }
    // Exact to the block whatever the mode; a target in the missing part of a cut
    // short file resumes at its end.
    media::Result<media::SeekedTo> seek(media::SeekMode mode, const media::SeekTo& to) override;
    const std::vector<media::Track>& tracks() const override { return tracks_; }
    // Packets of at most 4096 blocks; a packet without data stands for a frame
    // that could not be decoded. May wait for the worker.
    media::Result<std::optional<media::Packet>> next_packet() override;
    std::unique_ptr<media::ReadSeek> into_inner() override;

    const ApeStreamInfo& stream_info() const { return info_; }
    std::uint32_t whole_frames() const { return whole_frames_; }
    std::uint64_t playable_blocks() const { return playable_; }
    // Whether a worker is running for this reader (as far as the reader knows).
    bool has_worker() const { return worker_.has_value(); }

private:
    struct CurrentFrame {
        std::vector<std::uint8_t> pcm;
        std::size_t position = 0;
        std::uint32_t index = 0;
    };

    ApeReader(std::unique_ptr<media::MediaSource> source, media::FormatOptions options, ApeStreamInfo info,
              std::uint32_t whole_frames, media::Track track, FrameDecoderFactory make_decoder);

    media::Result<void> request_frame(std::uint32_t index);
    media::Result<DecodeJob> read_frame_bytes(std::uint32_t index);
    media::Result<DecodeReply> wait_for_reply();
    void stop_worker(bool drop_stored_reply);
    media::Packet emit_from_current();

    std::unique_ptr<media::MediaSource> source_;
    ApeStreamInfo info_;
    std::uint32_t whole_frames_;
    std::uint64_t playable_;
    std::vector<media::Track> tracks_;
    media::LeadingRecord leading_;
    media::MetadataLog metadata_;
    std::shared_ptr<media::ChapterGroup> chapters_;
    FrameDecoderFactory make_decoder_;

    std::optional<WorkerHandle> worker_;
    std::optional<std::uint32_t> pending_;  // the frame the worker was last asked for
    std::optional<DecodeReply> stored_reply_;
    std::optional<CurrentFrame> current_;
    std::uint32_t next_frame_ = 0;
    std::uint64_t next_ts_ = 0;  // in blocks
    std::uint64_t byte_skip_ = 0;
    bool just_seeked_ = false;
};

}  // namespace larkspin::audio_format::ape
