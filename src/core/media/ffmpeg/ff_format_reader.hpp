#pragma once
// The framework's container readers, all one class over FFmpeg's demuxers: the
// probe has already chosen the format, so the demuxer is forced, never guessed.
// Timestamps are published in 1/sample-rate units for every audio track.
#include <memory>
#include <optional>
#include <vector>

#include "core/media/ffmpeg/av_handles.hpp"
#include "core/media/ffmpeg/avio_window.hpp"
#include "core/media/ffmpeg/format_table.hpp"
#include "core/media/format_reader.hpp"

namespace larkspin::media::ffmpeg {

struct AvLibrary;

// Used by one thread at a time (the thread decoding the stream).
class FfFormatReader final : public FormatReader {
public:
    static Result<std::unique_ptr<FormatReader>> open(const FormatDesc& format, std::unique_ptr<MediaSource> source,
                                                      FormatOptions options);
    ~FfFormatReader() override;

    const FormatInfo& format_info() const override { return info_; }
    const LeadingRecord& leading_record() const override { return leading_; }
    const ChapterGroup* chapters() const override { return chapters_.get(); }
    MetadataLog& metadata() override { return metadata_; }
    Result<SeekedTo> seek(SeekMode mode, const SeekTo& to) override;
    const std::vector<Track>& tracks() const override { return tracks_; }
    Result<std::optional<Packet>> next_packet() override;
    std::unique_ptr<ReadSeek> into_inner() override;

private:
    // How one FFmpeg stream's timestamps map to the published track.
    struct StreamState {
        AVRational av_tb{1, 1};
        AVRational tb{1, 1};
        bool audio = false;
        bool seen_packet = false;
        std::uint64_t carry_trim = 0;  // start trim left over for the next packets
        std::int64_t next_ts = 0;
        std::uint64_t fixed_frames = 0;  // frames every packet decodes to, where the container may shorten the last
    };

    explicit FfFormatReader(const AvLibrary& av) : av_(&av) {}
    Result<void> init(const FormatDesc& format);
    Track make_track(int index, bool is_default);
    MetadataRevision revision_from(const AVDictionary* dict) const;
    // Reads the next FFmpeg packet of an audio stream into `pkt_`; false at the end.
    Result<bool> read_av_packet();
    Packet convert(StreamState& state);
    Error error_from(int averror);
    bool starts_new_link(const StreamState& state);

    const AvLibrary* av_;
    FormatInfo info_;
    LeadingRecord leading_;
    std::shared_ptr<ChapterGroup> chapters_;
    MetadataLog metadata_;
    std::vector<Track> tracks_;
    std::vector<StreamState> streams_;
    std::unique_ptr<AvioWindow> window_;
    AvFormatContext fmt_;
    AvPacket pkt_;
    std::optional<Packet> pending_;  // a packet already read (after a seek or a new link)
    bool ogg_ = false;
    bool mp3_ = false;
    bool mp4_ = false;
};

}  // namespace larkspin::media::ffmpeg
