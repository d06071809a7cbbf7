#pragma once
// The format-reader interface: a container reader publishes its tracks and hands
// out packets one at a time. Every reader (the FFmpeg-backed ones and the
// program's own) implements it; callers see nothing else of a reader.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/media/codec_params.hpp"
#include "core/media/error.hpp"
#include "core/media/metadata.hpp"
#include "core/media/packet.hpp"
#include "core/media/time.hpp"

namespace larkspin::media {

class MediaSource;
class ReadSeek;

struct FormatInfo {
    std::uint32_t id = 0;
    std::string short_name;
    std::string long_name;
};

struct Track {
    std::uint32_t id = 0;
    CodecParams params;
    bool is_default = false;
};

// What the reader publishes about the whole stream ahead of its first packet.
struct LeadingRecord {
    std::optional<std::uint64_t> frames;
    std::optional<TimeBase> time_base;
    std::uint32_t reserved = 0;
};

struct Cue {
    std::uint32_t index = 0;
    std::uint64_t start_ts = 0;
};

struct ChapterGroup {
    std::vector<std::pair<std::uint64_t, std::string>> chapters;  // start ts, title
};

// Coarse seeks may land before the target (at a sync point); accurate ones land
// as close to it as the format allows.
enum class SeekMode : std::uint8_t { Coarse, Accurate };

struct SeekTo {
    // Either a time or a timestamp (in the track's time base).
    std::variant<Time, std::uint64_t> target;
    std::optional<std::uint32_t> track_id;
};

struct SeekedTo {
    std::uint32_t track_id = 0;
    std::uint64_t required_ts = 0;  // what was asked for
    std::uint64_t actual_ts = 0;    // where output resumes
};

struct FormatOptions {
    // Tags read ahead of the container by the probe's metadata readers.
    MetadataLog metadata;
    std::shared_ptr<ChapterGroup> chapters;
};

// Used by one thread at a time; reading never blocks on another thread except
// through the byte source.
class FormatReader {
public:
    virtual ~FormatReader() = default;

    virtual const FormatInfo& format_info() const = 0;
    virtual const LeadingRecord& leading_record() const = 0;
    virtual std::vector<Cue> cues() const { return {}; }
    virtual const ChapterGroup* chapters() const { return nullptr; }
    virtual MetadataLog& metadata() = 0;
    virtual Result<SeekedTo> seek(SeekMode mode, const SeekTo& to) = 0;
    virtual const std::vector<Track>& tracks() const = 0;

    // The first track of `kind`; the first with parameters of that kind; the
    // first flagged as default, else the first with parameters. Audio is the only
    // kind with parameters here, so the three coincide for audio.
    const Track* first_track(CodecKind kind) const;
    const Track* first_track_with_params(CodecKind kind) const;
    const Track* default_track(CodecKind kind) const;

    // The next packet of any track; none at the end of the stream. A reader that
    // starts a new chained stream answers the reset-required error once, after
    // which its tracks describe the new stream.
    virtual Result<std::optional<Packet>> next_packet() = 0;

    // Gives the byte source back and frees the rest.
    virtual std::unique_ptr<ReadSeek> into_inner() = 0;
};

}  // namespace larkspin::media
