#pragma once
// The correspondence between FFmpeg's codec ids and channel layouts and the
// framework's own. Included only by the FFmpeg-backed readers and decoders.
#include <cstdint>
#include <optional>

#include "core/media/channels_desc.hpp"
#include "core/media/sample_format.hpp"
#include "core/media/ffmpeg/av_handles.hpp"

namespace larkspin::media::ffmpeg {

struct AvLibrary;

// The framework's codec id for an FFmpeg codec; codec::kNull when it has none.
std::uint32_t codec_from_av(AVCodecID id);

// FFmpeg's codec for a framework codec id; AV_CODEC_ID_NONE when it has none.
AVCodecID av_from_codec(std::uint32_t codec);

// A native-order layout whose positions all exist in the WAVE mask becomes a
// positioned description; anything else is that many discrete channels.
ChannelsDesc channels_from_av(const AVChannelLayout& layout);

// FFmpeg's layout for a description: the mask when positioned, else the
// default layout of the count.
void av_layout_from_channels(const AvLibrary& av, const ChannelsDesc& channels, AVChannelLayout& out);

// The framework's (planar) sample format for an FFmpeg format of either packing;
// 32-bit words holding 24 significant bits are S24. None for formats we do not map.
std::optional<SampleFormat> sample_format_from_av(const AvLibrary& av, int format, int raw_bits);

}  // namespace larkspin::media::ffmpeg
