// Transport-stream segments from anywhere, cut into two calls at a place the input
// chooses: the carry stays under one packet, the output never exceeds the input,
// and the packed-audio helpers stay inside their bytes.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/playback/hls/id3_skip.hpp"
#include "core/playback/hls/ts/demux.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace larkspin;
    if (size < 2) return 0;
    const std::size_t cut = (std::size_t{data[0]} << 8 | data[1]) % (size - 1);
    const std::span<const std::uint8_t> bytes(data + 2, size - 2);
    ts::TsDemuxState state;
    std::vector<std::uint8_t> out;
    ts::extract_audio(state, bytes.first(cut), out);
    if (state.carry.size() >= 188) std::abort();
    ts::extract_audio(state, bytes.subspan(cut), out);
    if (state.carry.size() >= 188 || out.size() > bytes.size()) std::abort();
    (void)ts::is_transport_stream(bytes);
    const auto rest = hls::skip_id3(bytes);
    if (!rest.empty() && (rest.data() < bytes.data() || rest.data() + rest.size() != bytes.data() + bytes.size()))
        std::abort();
    (void)hls::packed_audio_kind(rest);
    return 0;
}
