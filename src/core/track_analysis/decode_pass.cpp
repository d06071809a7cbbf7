/*
 * Pulls packets from the reader, decodes those of the chosen track and hands their samples to the
 * caller's sink until the stream ends, an error cannot be passed over or the sink stops it.
 */
#include "core/track_analysis/decode_pass.hpp"

#include <vector>

#include "core/logging/log.hpp"

namespace larkspin::analysis {

namespace {

bool ends_stream(const media::Error& error) {
    return error.kind == media::Error::Kind::ResetRequired || error.is_unexpected_eof();
}

}  // namespace

tl::expected<bool, std::string> decode_pass(host_impl::OpenedDecoder& opened, const PassLog& log,
                                            const BufferSink& each) {
    std::vector<float> samples;
    for (;;) {
        auto packet = opened.reader->next_packet();
        if (!packet) {
            if (ends_stream(packet.error())) return true;
            return tl::unexpected("next_packet: " + packet.error().display());
        }
        // A successful read that holds no packet is the normal end of the stream.
        if (!*packet) return true;
        if ((*packet)->track_id != opened.track_id) continue;
        auto decoded = opened.decoder->decode(**packet);
        if (!decoded) {
            if (decoded.error().kind == media::Error::Kind::ResetRequired) return true;
            if (decoded.error().kind != media::Error::Kind::Decode)
                return tl::unexpected("decode: " + decoded.error().display());
            log::warn(log.target, log.skip_message, {{"error", decoded.error().display()}});
            continue;
        }
        // The samples are appended, so without clearing, earlier buffers would be delivered again.
        // The vector is reused, so a sink must not keep the span after it returns.
        samples.clear();
        (*decoded)->append_interleaved_f32(samples);
        if (each(**decoded, samples) == PassStep::Stop) return false;
    }
}

}  // namespace larkspin::analysis
