#pragma once
// One pass over an opened file's decoded audio, as every whole-file measure
// (the analysis, the spectrogram) reads it: each decoded buffer of the file's
// audio track, with its samples as interleaved floats. A packet that fails to
// decode is logged and passed over; a reset or an early end of the stream ends
// the pass as if the file had ended there. Blocking and CPU-bound.
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/audio_format/decoder_open.hpp"

namespace larkspin::analysis {

// What the caller wants after one buffer.
enum class PassStep { Go, Stop };

using BufferSink = std::function<PassStep(const media::AudioBuffer& buffer, std::span<const float> interleaved)>;

struct PassLog {
    std::string_view target;        // the caller's log target
    std::string_view skip_message;  // the warning for a packet passed over
};

// True when the pass reached the end of the file, false when `each` stopped it.
// Errors: "next_packet: …" and "decode: …" with the reader's or decoder's text.
tl::expected<bool, std::string> decode_pass(host_impl::OpenedDecoder& opened, const PassLog& log,
                                            const BufferSink& each);

}  // namespace larkspin::analysis
