#pragma once
// The plug-in host's decode service: a byte source becomes a playback stream
// decoded through the decoder framework. It lives beside the playback stream,
// which calls it directly, so start-up registers no decoder provider for it.
#include <any>
#include <memory>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "core/audio_format/decoder_open.hpp"  // codec_display_name
#include "core/media/read_seek.hpp"
#include "core/playback/stream/stream.hpp"

namespace larkspin::host_impl {

// Probes `source` (with the extension hint), takes its default track and makes the
// track's decoder. Errors: "probe: …", "no decodable track", "track has no audio
// codec params", "codec init: …", all of kind Open (Released when the source's
// reads were released meanwhile).
playback::StreamResult<playback::PlaybackStream> open_track_decoder(std::unique_ptr<media::ReadSeek> source,
                                                                    const std::optional<std::string>& extension_hint,
                                                                    std::any context, std::string label);

}  // namespace larkspin::host_impl
