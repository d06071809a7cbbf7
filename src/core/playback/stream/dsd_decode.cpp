// The two DSD modes of the stream: opening a DSF or DSDIFF file, converting it to
// PCM step by step or packing it as DSD over PCM, and their seeks and resets.
#include <algorithm>
#include <limits>
#include <utility>

#include "core/audio_format/dsd/parser.hpp"
#include "core/logging/log.hpp"
#include "core/media/file_source.hpp"
#include "core/playback/stream/dsd_state.hpp"
#include "core/playback/stream/framework_state.hpp"

namespace larkspin::playback {

namespace {
constexpr std::string_view kDsdDecodeLogTarget = "larkspin_core::playback::stream";
// One step reads at most this much DSD data.
constexpr std::uint64_t kMaxStepBytes = 65'536;

// The product is formed in 128 bits, where two 64-bit factors cannot overflow, and then clamped. A
// huge seek position thus becomes a huge offset rather than a small wrapped one.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    return p > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                         : static_cast<std::uint64_t>(p);
}

// The number in each name is the rate divided by 44,100: 2,822,400 / 44,100 = 64. Any other rate
// gets the plain name.
std::string codec_name_for_rate(std::uint32_t rate) {
    switch (rate) {
        case 2'822'400: return "DSD64";
        case 5'644'800: return "DSD128";
        case 11'289'600: return "DSD256";
        case 22'579'200: return "DSD512";
        case 45'158'400: return "DSD1024";
        default: return "DSD";
    }
}

// The next request in whole frame units: at most one step's worth of what is left.
std::uint64_t next_request(std::uint64_t consumed, std::uint64_t data_size, std::uint64_t unit) {
    // With a unit of 6 bytes and plenty left, 65,536 is cut to 65,532. With 4 bytes left the
    // result is 0, which the callers take as the end of the data. The test before the subtraction
    // keeps a consumed beyond data_size from wrapping.
    const std::uint64_t remaining = data_size > consumed ? data_size - consumed : 0;
    const std::uint64_t n = std::min(remaining, kMaxStepBytes);
    return unit == 0 ? 0 : n - n % unit;
}
}  // namespace

PlaybackStream::PlaybackStream(std::unique_ptr<DsdState> dsd, SourceMode mode, std::any context, std::string label)
    : context_(std::move(context)), label_(std::move(label)), mode_(mode), dsd_(std::move(dsd)) {}

// Builds either the packer or the converter, according to dop, and leaves the file at the first
// byte of audio data, which is where consumed starts counting. No resampler is made here;
// decode_dsd_pcm builds one when it knows the output rate.
StreamResult<PlaybackStream> PlaybackStream::open_dsd(const std::string& path, bool dsdiff,
                                                                   std::any context, std::string label,
                                                                   std::uint32_t dsd_taps, bool dop) {
    auto file = media::FileSource::open(path);
    if (!file) return tl::unexpected(StreamError::from_media(StreamError::Kind::Open, "open: ", file.error()));
    auto header = dsdiff ? dsd::parse_dff_header(**file) : dsd::parse_dsf_header(**file);
    if (!header) return tl::unexpected(StreamError{StreamError::Kind::Open, (dsdiff ? "dff parse: " : "dsf parse: ") + header.error().display()});
    // The parsers accept only the five DSD rates; a rate of 0 would divide the
    // duration and every seek by zero, so it is refused here as well.
    if (header->sample_rate == 0) return tl::unexpected(StreamError{StreamError::Kind::Open, "dsd header: sample rate of 0"});
    // seek takes a signed offset, so a larger value would turn negative in the cast below.
    if (header->data_offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return tl::unexpected(StreamError{StreamError::Kind::Open, "dsd seek to data: offset out of range"});
    }
    auto sought = (*file)->seek(media::Whence::Start, static_cast<std::int64_t>(header->data_offset));
    if (!sought) return tl::unexpected(StreamError::from_media(StreamError::Kind::Open, "dsd seek to data: ", sought.error()));

    auto state = std::make_unique<DsdState>();
    state->file = std::move(*file);
    state->header = std::move(*header);
    state->read_buffer.reserve(kMaxStepBytes);
    if (dop) {
        state->packer.emplace(state->header);
    } else {
        state->taps = dsd_taps;
        state->converter.emplace(state->header, dsd_taps);
        state->pcm.reserve(kMaxStepBytes);
    }
    // The reference stays valid after state is moved into the stream, because the move passes on
    // the pointer and the DsdState itself stays where it is on the heap.
    const dsd::DsdHeader& h = state->header;
    PlaybackStream stream(std::move(state), dop ? SourceMode::Dop : SourceMode::DsdPcm, std::move(context),
                          std::move(label));
    // Multiplied in 128 bits because the count times 1000 may not fit in 64. For example,
    // 28,224,000 samples at 2,822,400 per second give 10,000 ms.
    const unsigned __int128 ms = static_cast<unsigned __int128>(h.sample_count) * 1000 / h.sample_rate;
    stream.duration_ms_ = static_cast<std::uint64_t>(std::min<unsigned __int128>(ms, std::numeric_limits<std::uint64_t>::max()));
    stream.codec_name_ = codec_name_for_rate(h.sample_rate);
    stream.source_channels_ = h.channel_count;
    stream.layout_ = dsd::channel_layout(h);
    stream.path_ = path;
    return stream;
}

// One step reads a block of whole frame units, converts it to PCM, maps the channels and converts
// the rate if needed. Each way of reaching the end goes through finish_step, so the converter's
// tail is flushed or held there.
StreamResult<bool> PlaybackStream::decode_dsd_pcm(std::vector<float>& out, std::vector<float>& scratch,
                                                               std::uint32_t output_rate,
                                                               const channels::Layout& output_layout) {
    auto& d = *dsd_;
    const std::uint64_t data_size = d.header.data_length;
    if (d.consumed >= data_size) return finish_step(true, out);
    const std::uint64_t unit = dsd::frame_unit(d.header);
    const std::uint64_t request = next_request(d.consumed, data_size, unit);
    if (request == 0) {  // a trailing part shorter than one frame is not played
        // Marking all data as consumed makes later calls end at the first test, without reading
        // the file again.
        d.consumed = data_size;
        return finish_step(true, out);
    }
    d.read_buffer.resize(request);
    auto got = media::read_fully(*d.file, d.read_buffer);
    if (!got) return tl::unexpected(StreamError::from_media(StreamError::Kind::Decode, "dsd read: ", got.error()));
    // The file may hold less than its header declares. What was read is cut to whole units, and if
    // not even one is left the track ends here without an error.
    const std::uint64_t whole = *got - *got % unit;
    if (whole == 0) {
        d.consumed = data_size;
        return finish_step(true, out);
    }
    d.consumed += whole;

    d.pcm.clear();
    d.converter->process(std::span<const std::uint8_t>(d.read_buffer.data(), whole), d.pcm);
    // A block may yield no PCM. The step then returns false with nothing appended, and the caller
    // goes on to the next block.
    if (!d.pcm.empty()) {
        scratch.clear();
        mixer_for(layout_, output_layout).apply(d.pcm, scratch);
        const std::uint32_t pcm_rate = d.converter->output_rate();
        const std::uint32_t effective = tempo::effective_sample_rate(tempo, pcm_rate);
        // A resampler is needed if the rates differ, or if the tempo setting changes the effective
        // rate even though they match. Once built, it is kept for the following steps.
        if (!resampler_ && (pcm_rate != output_rate || effective != pcm_rate)) {
            auto built = Resampler::create(effective, output_rate, output_layout.size());
            if (!built) return tl::unexpected(StreamError{StreamError::Kind::Convert, "dsd resampler init: " + built.error()});
            resampler_ = std::move(*built);
            // This stores the PCM rate rather than the effective one, because stretch_stage
            // derives its ratio from source_rate_ and the tempo.
            source_rate_ = pcm_rate;
            // The exchange clears the joint mark, so the skip is armed once, for the first
            // converter built after a joint.
            if (std::exchange(joint_start_, false)) arm_start_up_skip();
        } else if (source_rate_ == 0) {
            // Without a resampler the rate must still be recorded: stretch_stage does nothing
            // while it is 0, and start_after reads a nonzero rate as a stream that has already
            // decoded.
            source_rate_ = pcm_rate;
        }
        if (resampler_) {
            const std::size_t before = out.size();
            auto converted = resampler_->process(scratch, out);
            if (!converted) return tl::unexpected(StreamError{StreamError::Kind::Convert, "dsd resample: " + converted.error()});
            drop_start_up(out, before);
        } else {
            out.insert(out.end(), scratch.begin(), scratch.end());
        }
    }
    return finish_step(false, out);
}

// Returns true once the data is used up, with nothing appended on that call. There is no mixing,
// resampling or tail here, so finish_step is not involved.
StreamResult<bool> PlaybackStream::decode_dop_block(std::vector<std::uint32_t>& out) {
    if (mode_ != SourceMode::Dop || !dsd_) {
        return tl::unexpected(StreamError{StreamError::Kind::Misuse, "decode_dop_block called on a non-DoP stream"});
    }
    auto& d = *dsd_;
    const std::uint64_t data_size = d.header.data_length;
    if (d.consumed >= data_size) return true;
    const std::uint64_t unit = dsd::frame_unit(d.header);
    const std::uint64_t request = next_request(d.consumed, data_size, unit);
    if (request == 0) {
        d.consumed = data_size;
        return true;
    }
    d.read_buffer.assign(request, 0);
    // A short read is completed by further reads, so a block is only cut at the
    // end of the file.
    auto got = media::read_fully(*d.file, d.read_buffer);
    if (!got) return tl::unexpected(StreamError::from_media(StreamError::Kind::Decode, "dop read: ", got.error()));
    const std::uint64_t whole = *got - *got % unit;
    if (whole == 0) {
        d.consumed = data_size;
        return true;
    }
    d.consumed += whole;
    // The packer gets just the whole units that were read, not the full buffer, whose remainder
    // may still be zero fill.
    d.packer->pack(std::span<const std::uint8_t>(d.read_buffer.data(), whole), out);
    return false;
}

// Moves to the frame unit at or before the requested time and returns the time actually reached,
// which can be a little earlier than asked.
std::uint64_t PlaybackStream::seek_dsd(std::uint64_t position_ms) {
    auto& d = *dsd_;
    const std::uint64_t unit = dsd::frame_unit(d.header);
    const std::uint64_t per_second = std::uint64_t{d.header.sample_rate} * d.header.channel_count;
    // per_second counts bits, so dividing by 8 and by 1000 gives bytes per millisecond. In stereo
    // at 2,822,400 it is 5,644,800, and 1,000 ms give 705,600 bytes. A unit of 8,192 rounds that
    // down to 704,512, which is reported back as 998 ms.
    std::uint64_t offset = saturating_mul(position_ms, per_second) / 8000;
    if (unit != 0) offset -= offset % unit;
    // A position past the end lands on data_length, so the next step reports the end of the track.
    offset = std::min(offset, d.header.data_length);
    const std::uint64_t target = d.header.data_offset + offset;
    auto sought = target > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                      ? media::Result<std::uint64_t>(tl::unexpected(
                            media::Error::io(media::IoKind::InvalidInput, "seek target out of range")))
                      : d.file->seek(media::Whence::Start, static_cast<std::int64_t>(target));
    if (!sought) {
        log::warn(kDsdDecodeLogTarget, mode_ == SourceMode::Dop ? "dop seek failed" : "dsd seek failed",
                  {{"err", sought.error().display()}, {"ms", position_ms}});
        return position_ms;
    }
    // Set after the seek has succeeded, so a failed one leaves the count and the packer as they
    // were.
    d.consumed = offset;
    // Whatever the packer keeps between blocks belongs to the old position and must not run into
    // the new one.
    if (d.packer) d.packer->clear();
    if (per_second == 0) return 0;
    return static_cast<std::uint64_t>(static_cast<unsigned __int128>(offset) * 8000 / per_second);
}

// Clears conversion state without touching the file position or consumed. The converter is rebuilt
// from the stored header and taps, which is why taps is kept in the state.
void PlaybackStream::reset_dsd() {
    auto& d = *dsd_;
    if (d.packer) d.packer->clear();
    if (d.converter) d.converter.emplace(d.header, d.taps);
}

}  // namespace larkspin::playback
