#pragma once
// The process-wide table from codec ids to decoders, built on first use from the
// framework's own decoders followed by the program's (a later registration of an
// id replaces the earlier one).
#include <functional>
#include <memory>
#include <unordered_map>

#include "core/media/decoder.hpp"

namespace larkspin::media {

using DecoderFactory = std::function<Result<std::unique_ptr<Decoder>>(const CodecParams&, const DecoderOptions&)>;

struct CodecEntry {
    CodecInfo info;
    DecoderFactory factory;
};

class CodecRegistry {
public:
    void register_codec(CodecEntry entry);
    const CodecEntry* find(std::uint32_t codec_id) const;
    // A decoder for the parameters' codec; "unsupported codec" when none is registered.
    Result<std::unique_ptr<Decoder>> make(const CodecParams& params, const DecoderOptions& options) const;

private:
    std::unordered_map<std::uint32_t, CodecEntry> entries_;
};


}  // namespace larkspin::media
