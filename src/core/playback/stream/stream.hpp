#pragma once
// One opened track being decoded for playback. Each decoding step appends
// interleaved 32-bit float samples at the output's rate and channel layout; seeks
// are `seek` followed by `reset`.
//
// Owned and used by the decoder thread only; it holds no lock. Its only links to
// other threads go through its byte source.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/media/channels.hpp"
#include "core/playback/resampler.hpp"
#include "core/playback/stream/stream_error.hpp"
#include "core/playback/stretch/stretcher.hpp"
#include "core/playback/tempo.hpp"

namespace larkspin::media {
class FormatReader;
class Decoder;
}  // namespace larkspin::media

namespace larkspin::playback {

enum class SourceMode : std::uint8_t { Framework, DsdPcm, Dop };

// Where a seek left a stream.
struct SeekLanding {
    std::uint64_t position_ms = 0;  // where the decoded audio goes on from
    // The stream could not get there and stays where it was, at `position_ms`.
    bool refused = false;
};

// What a seek may do when the source cannot seek. A recording of known length
// may be read on: the packets before the target are read and dropped undecoded,
// a step's worth at a time, so the target is reached at the pace of the network.
// A live station may not: what lies ahead has not been sent yet.
enum class ReadOn : std::uint8_t { Never, WhenAhead };

// Receives in-stream title and artist changes (a chained Ogg radio stream).
using MetadataListener = std::function<void(std::optional<std::string> title, std::optional<std::string> artist)>;

// What a framework-mode stream is made from: the reader, the decoder of its
// selected track and what the opening learnt about that track.
struct FrameworkSource {
    std::unique_ptr<media::FormatReader> reader;
    std::unique_ptr<media::Decoder> decoder;
    std::uint32_t track_id = 0;
    std::optional<std::int64_t> declared_end;  // start ts + length, when known and not negative
    std::int64_t start_ts = 0;
    std::uint64_t packet_duration_estimate = 0;
    std::optional<std::string> codec_name;
    std::optional<std::uint64_t> duration_ms;
    std::optional<std::uint32_t> sample_rate;  // as the track's header declares it
};

class PlaybackStream {
public:
    // Opens the track at `path` (a local file or an "lsnet://" location of the
    // network library). `context` and `label` are kept for the caller. A ".dsf"
    // or ".dff" file is read directly, never pre-loaded: as DSD over PCM words
    // when `dop` is set, else converted to PCM through a filter of `dsd_taps` taps.
    static StreamResult<PlaybackStream> open(const std::string& path, std::any context, std::string label,
                                                          std::uint32_t dsd_taps, bool dop);

    PlaybackStream(FrameworkSource source, std::any context, std::string label);
    PlaybackStream(PlaybackStream&&) noexcept;
    PlaybackStream& operator=(PlaybackStream&&) noexcept;
    ~PlaybackStream();

    // One bounded decoding step. Appends to `out` (never clears it); `scratch` is
    // cleared and reused. Answers whether the track has ended.
    StreamResult<bool> decode_next(std::vector<float>& out, std::vector<float>& scratch,
                                                std::uint32_t output_rate, const channels::Layout& output_layout);
    // The step of a DSD-over-PCM stream: appends DoP words (one per channel and
    // frame, the marker in bits 16 to 23) and answers whether the data is exhausted.
    StreamResult<bool> decode_dop_block(std::vector<std::uint32_t>& out);

    // Never fails: answers the position reached in ms (the requested one when the
    // format cannot say). A seek the source refuses leaves the stream where it
    // is, and says so with that position, unless `read_on` lets a target ahead
    // be reached by reading on; the target is then answered, reached once the
    // steps that follow have read that far.
    SeekLanding seek(std::uint64_t position_ms, ReadOn read_on = ReadOn::Never);
    // Called after every seek: drops decoder, resampler and stretch history.
    void reset();

    void set_metadata_listener(MetadataListener listener);

    // The cached mixer from `source` to `output`, rebuilt when either differs.
    const channels::ChannelMixer& mixer_for(const channels::Layout& source, const channels::Layout& output);

    // Applies a new speed: answers the new effective rate (0 while the source rate
    // is unknown) or the resampler's error.
    StreamResult<std::uint32_t> retune_resampler(float speed, std::uint32_t output_rate,
                                                              std::uint64_t output_channels);

    // Gapless joints. Without them every track would begin with its converter's
    // start-up delay, heard as a short silence between two tracks.
    //
    // This stream starts right after `finished` without a gap. It continues the
    // converter whose tail `finished` kept when its first decoded format needs the
    // same conversion, so the filter runs on across the joint as if the two tracks
    // were one; otherwise the kept tail comes first and the start-up delay of the
    // converter built anew is dropped. A successor that builds its converter
    // elsewhere (DSD) cannot take one over: the tail is drained into `out` instead.
    StreamResult<void> start_after(PlaybackStream& finished, std::vector<float>& out);
    // Whether the end of the input left the converter's tail for a successor.
    bool tail_held() const { return tail_held_; }
    // Drains a tail kept for a successor that did not come, as the end of the
    // input would have; does nothing when none is kept.
    StreamResult<void> drain_held_tail(std::vector<float>& out);

    // Written by the decoder thread.
    TempoSettings tempo;
    float output_gain = 1.0f;
    bool coarse_seek = false;
    // Set while a successor is due to follow gaplessly: the end of the input then
    // keeps the converter's tail (see `start_after`) instead of draining it with
    // silence. Not applied while the stretcher is in use.
    bool hold_tail_for_successor = false;

    const std::any& context() const { return context_; }
    const std::string& label() const { return label_; }
    const std::optional<std::string>& path() const { return path_; }
    SourceMode mode() const { return mode_; }
    const channels::Layout& layout() const { return layout_; }
    const std::optional<std::string>& codec_name() const { return codec_name_; }
    std::optional<std::uint64_t> duration_ms() const { return duration_ms_; }
    // The track's rate as its header declares it, known from the open on, so a
    // load can fit the output to it before anything is decoded. `source_rate` is
    // the rate the converter was last set up for: 0 until the first decoded
    // buffer, then whatever the decoder delivers.
    std::optional<std::uint32_t> sample_rate() const { return sample_rate_; }
    std::uint64_t source_rate() const { return source_rate_; }
    std::uint64_t source_channels() const { return source_channels_; }
    const Resampler* resampler() const { return resampler_ ? &*resampler_ : nullptr; }
    std::uint64_t packet_bytes() const { return packet_bytes_; }
    std::uint64_t decoded_frames() const { return decoded_frames_; }

private:
    struct FrameworkState;
    struct DsdState;

    PlaybackStream(std::unique_ptr<DsdState> dsd, SourceMode mode, std::any context, std::string label);
    static StreamResult<PlaybackStream> open_dsd(const std::string& path, bool dsdiff, std::any context,
                                                              std::string label, std::uint32_t dsd_taps, bool dop);
    StreamResult<bool> decode_dsd_pcm(std::vector<float>& out, std::vector<float>& scratch,
                                                   std::uint32_t output_rate, const channels::Layout& output_layout);
    std::uint64_t seek_dsd(std::uint64_t position_ms);
    SeekLanding refused_seek(std::uint64_t position_ms, ReadOn read_on);
    void reset_dsd();

    StreamResult<bool> decode_framework(std::vector<float>& out, std::vector<float>& scratch,
                                                     std::uint32_t output_rate, const channels::Layout& output_layout);
    StreamResult<void> start_chained_stream();
    StreamResult<void> look_for_first_packet();
    StreamResult<void> configure(const channels::Layout& buffer_layout, std::size_t channel_count,
                                              std::uint32_t rate, std::uint32_t output_rate,
                                              const channels::Layout& output_layout, std::vector<float>& out);
    StreamResult<bool> finish_step(bool ended, std::vector<float>& out);
    StreamResult<void> build_resampler(std::uint32_t rate, std::uint32_t output_rate,
                                                    std::uint64_t output_channels, std::vector<float>& out);
    StreamResult<void> drain_carried(std::vector<float>& out);
    void arm_start_up_skip();
    void drop_start_up(std::vector<float>& out, std::size_t from);
    StreamResult<void> stretch_stage(std::vector<float>& out, std::size_t step_start,
                                                  std::uint32_t output_rate, std::uint64_t output_channels,
                                                  bool drained_now);
    void report_metadata();

    std::any context_;
    std::string label_;
    std::optional<std::string> path_;
    SourceMode mode_ = SourceMode::Framework;
    std::unique_ptr<FrameworkState> framework_;
    std::unique_ptr<DsdState> dsd_;

    channels::Layout layout_;
    std::optional<std::string> codec_name_;
    std::optional<std::uint64_t> duration_ms_;
    std::optional<std::uint32_t> sample_rate_;
    std::vector<float> decoded_;
    std::optional<channels::ChannelMixer> mixer_;
    std::optional<Resampler> resampler_;
    std::optional<Stretcher> stretcher_;
    std::vector<float> stretch_input_;
    std::uint64_t skip_samples_ = 0;  // converter-delay samples still to drop before the stretcher
    std::uint64_t source_channels_ = 0;
    std::uint32_t source_rate_ = 0;
    bool configured_ = false;
    bool tail_flushed_ = false;
    bool tail_held_ = false;           // the end of the input kept the tail for a successor
    bool joint_start_ = false;         // began at a gapless joint and has not built its converter yet
    std::optional<Resampler> carried_;  // a gapless predecessor's converter, its tail not yet out
    std::uint64_t start_up_skip_samples_ = 0;  // start-up delay of a converter built at a joint, still to drop

    struct Listener {
        MetadataListener callback;
        bool reported = false;
        bool seen_revision = false;
    };
    std::optional<Listener> listener_;

    std::uint64_t packet_bytes_ = 0;
    std::uint64_t decoded_frames_ = 0;
};

// Applies a new speed to `stream` (see PlaybackStream::retune_resampler).
StreamResult<std::uint32_t> retune_resampler(PlaybackStream& stream, float speed,
                                                          std::uint32_t output_rate, std::uint64_t output_channels);

// Cuts a tag value to 512 bytes (at a character boundary), turns control
// characters into spaces and trims; none unless a letter or digit is left.
std::optional<std::string> clean_tag_value(std::string_view value);

}  // namespace larkspin::playback
