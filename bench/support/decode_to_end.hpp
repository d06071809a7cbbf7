#pragma once
// Decoding a whole playback stream to interleaved stereo float at 44.1 kHz, the
// loop the decode benchmarks time: the frames it delivered, or the stream's error.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/playback/stream/stream.hpp"

namespace larkspin::bench {

inline tl::expected<std::uint64_t, std::string> decode_to_end(playback::PlaybackStream& stream) {
    const channels::Layout stereo{channels::ChannelPos::FrontLeft, channels::ChannelPos::FrontRight};
    std::vector<float> out, scratch;
    std::uint64_t frames = 0;
    for (;;) {
        out.clear();
        auto ended = stream.decode_next(out, scratch, 44100, stereo);
        if (!ended) return tl::unexpected(ended.error().text);
        frames += out.size() / 2;
        benchmark::DoNotOptimize(out.data());
        if (*ended) return frames;
    }
}

}  // namespace larkspin::bench
