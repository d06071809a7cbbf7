/*
 * Opens one block in memory as a libwavpack stream of its own, unpacks it in a single call and
 * closes the context on return. The caller's vector is the work area, so after a failed unpack it
 * may hold samples that must not be used.
 */
#include "core/audio_format/wavpack/block_decoder.hpp"

#include <wavpack/wavpack.h>

#include <memory>

namespace larkspin::audio_format::wavpack {

namespace {

struct ContextCloser {
    void operator()(WavpackContext* context) const noexcept { WavpackCloseFile(context); }
};
using Context = std::unique_ptr<WavpackContext, ContextCloser>;

}  // namespace

tl::expected<DecodedBlock, std::string> decode_block(std::span<const std::uint8_t> block, std::uint32_t block_samples,
                                                     std::vector<std::int32_t>& out) {
    char error[128] = {};
    // libwavpack reads the memory only; the checksum is not checked because the
    // caller may have patched the header.
    Context context(WavpackOpenRawDecoder(const_cast<std::uint8_t*>(block.data()), static_cast<std::int32_t>(block.size()),
                                          nullptr, 0, 0, error, OPEN_NO_CHECKSUM, 0));
    if (!context) return tl::unexpected(std::string(error[0] != 0 ? error : "cannot open block"));
    int channels = WavpackGetNumChannels(context.get());
    if (channels < 1 || channels > 2) return tl::unexpected(std::string("block declares ") + std::to_string(channels) + " channels");
    // libwavpack counts frames but writes one value per channel, so 1000 stereo frames need room
    // for 2000 values.
    out.resize(static_cast<std::size_t>(block_samples) * static_cast<std::size_t>(channels));
    std::uint32_t got = block_samples == 0 ? 0 : WavpackUnpackSamples(context.get(), out.data(), block_samples);
    // Errors are counted while unpacking, so this test has to follow that call.
    if (WavpackGetNumErrors(context.get()) > 0) {
        const char* message = WavpackGetErrorMessage(context.get());
        return tl::unexpected(std::string(message != nullptr && message[0] != 0 ? message : "checksum of the decoded audio differs"));
    }
    // Shrinks to what was really unpacked: 600 of 1000 stereo frames leave 1200 values, and the
    // returned frame count says 600.
    out.resize(static_cast<std::size_t>(got) * static_cast<std::size_t>(channels));
    return DecodedBlock{static_cast<std::uint32_t>(channels), got};
}

}  // namespace larkspin::audio_format::wavpack
