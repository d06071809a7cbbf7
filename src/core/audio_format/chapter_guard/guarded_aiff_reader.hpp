#pragma once
// The AIFF format reader registered in place of the framework's own: it refuses
// files whose ID3v2 chapter frames nest, then opens the framework's AIFF reader
// over a spliced stream that holds only the FORM header, SSND and COMM.
#include <memory>

#include "core/media/format_reader.hpp"
#include "core/media/media_source.hpp"

namespace larkspin::audio_format::chapter_guard {

// Used by one thread at a time, like every format reader.
class GuardedAiffReader final : public media::FormatReader {
public:
    // `source` is positioned at the "FORM" marker. Errors: unsupported "aiff: a
    // stream that cannot seek" and "aiff: larger than a form can declare", decode
    // "id3v2: nested chapter frames" and "aiff: missing common element", I/O
    // errors of the source, and the framework reader's own errors unchanged.
    static media::Result<std::unique_ptr<media::FormatReader>> try_new(std::unique_ptr<media::MediaSource> source,
                                                                       media::FormatOptions options);

    const media::FormatInfo& format_info() const override { return inner_->format_info(); }
    const media::LeadingRecord& leading_record() const override { return inner_->leading_record(); }
    std::vector<media::Cue> cues() const override { return inner_->cues(); }
    const media::ChapterGroup* chapters() const override { return inner_->chapters(); }
    media::MetadataLog& metadata() override { return inner_->metadata(); }
    media::Result<media::SeekedTo> seek(media::SeekMode mode, const media::SeekTo& to) override {
        return inner_->seek(mode, to);
    }
    const std::vector<media::Track>& tracks() const override { return inner_->tracks(); }
    media::Result<std::optional<media::Packet>> next_packet() override { return inner_->next_packet(); }
    // The original byte source, not the spliced one.
    std::unique_ptr<media::ReadSeek> into_inner() override;

private:
    explicit GuardedAiffReader(std::unique_ptr<media::FormatReader> inner) : inner_(std::move(inner)) {}
    std::unique_ptr<media::FormatReader> inner_;
};

}  // namespace larkspin::audio_format::chapter_guard
