#pragma once
// The decoder interface: turns one track's packets into planar sample buffers.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/media/audio_buffer.hpp"
#include "core/media/codec_params.hpp"
#include "core/media/error.hpp"
#include "core/media/packet.hpp"

namespace larkspin::media {

struct CodecProfile {
    std::uint32_t id = 0;
    std::string short_name;
    std::string long_name;
};

struct CodecInfo {
    std::uint32_t id = 0;
    std::string short_name;
    std::string long_name;
    std::vector<CodecProfile> profiles;
};

struct DecoderOptions {
    bool trim = false;    // drop the packets' start and end trims (the playback stream turns it on)
    bool verify = false;  // check a stream's own checksum at the end, where it has one
};

enum class VerifyResult : std::uint8_t { None, Passed, Failed };

// Used by one thread at a time.
class Decoder {
public:
    virtual ~Decoder() = default;

    // Drops all decoding history (after a seek).
    virtual void reset() = 0;
    virtual const CodecInfo& codec_info() const = 0;
    virtual const CodecParams& codec_params() const = 0;
    // Decodes one packet into the decoder's buffer (0 frames is a valid result).
    // A decode error leaves the stream usable: the caller may go on with the next packet.
    virtual Result<const AudioBuffer*> decode(const Packet& packet) = 0;
    virtual VerifyResult finalize() { return VerifyResult::None; }
    virtual const AudioBuffer& last_decoded() const = 0;
};

}  // namespace larkspin::media
