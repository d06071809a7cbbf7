#pragma once
// The decode check of AAC and MP4 files: a file whose first packets do not decode
// is not listed, because the player could not play it anyway.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "core/audio_format/decoder_open.hpp"
#include "core/scanner/tags/file_tags.hpp"

namespace larkspin::scanner::decode_check {

inline constexpr int kMaxPacketsTried = 64;

// Reads packets of the chosen track in order and decodes them; the first one
// that decodes gives the channel count of its audio. Fails with "the player
// cannot decode this stream: none of its first N packets decodes" when 64 packets
// failed, the stream ended or a packet could not be read.
tl::expected<std::uint32_t, std::string> decode_first_packets(host_impl::OpenedDecoder& opened);

// Nothing for file types other than AAC and MP4; otherwise the channel count of
// the first packet that decodes, or the error text ("open: …", the opener's texts,
// or the packet sentence above).
tl::expected<std::optional<std::uint32_t>, std::string> check_file(const std::filesystem::path& path, FileType type);

// The same over a source the caller opened (a file on a network share), with
// the file's extension as the container hint.
tl::expected<std::optional<std::uint32_t>, std::string> check_reader(std::unique_ptr<media::ReadSeek> source,
                                                                     FileType type,
                                                                     const std::optional<std::string>& extension);

}  // namespace larkspin::scanner::decode_check
