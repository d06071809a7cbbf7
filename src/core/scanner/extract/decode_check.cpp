/*
 * Tests whether an audio stream can be played by decoding its opening packets until one gives
 * audio. A path is opened as a file source and handed to check_reader, which opens the decoder and
 * runs the packet loop; an error at any stage comes back as text. An empty optional means the type
 * needs no check, not that the check failed.
 */
#include "core/scanner/extract/decode_check.hpp"

#include "core/media/file_source.hpp"

namespace larkspin::scanner::decode_check {

tl::expected<std::uint32_t, std::string> decode_first_packets(host_impl::OpenedDecoder& opened) {
    int tried = 0;
    while (tried < kMaxPacketsTried) {
        auto packet = opened.reader->next_packet();
        if (!packet || !*packet) break;
        // Packets of other tracks are passed over before the count, so the limit of 64 applies to
        // the chosen track alone.
        if ((*packet)->track_id != opened.track_id) continue;
        ++tried;
        auto decoded = opened.decoder->decode(**packet);
        // A packet that fails or gives no audio does not end the check; the next one is tried.
        if (decoded && *decoded) return static_cast<std::uint32_t>((*decoded)->channels().count());
    }
    return tl::unexpected("the player cannot decode this stream: none of its first " + std::to_string(tried) +
                          " packets decodes");
}

tl::expected<std::optional<std::uint32_t>, std::string> check_file(const std::filesystem::path& path, FileType type) {
    // Tested before opening, so a file of another type costs no file access.
    if (type != FileType::Aac && type != FileType::Mp4) return std::optional<std::uint32_t>{};
    auto file = media::FileSource::open(path.string());
    if (!file) return tl::unexpected("open: " + file.error().display());
    return check_reader(std::move(*file), type, host_impl::extension_hint(path));
}

tl::expected<std::optional<std::uint32_t>, std::string> check_reader(std::unique_ptr<media::ReadSeek> source,
                                                                     FileType type,
                                                                     const std::optional<std::string>& extension) {
    if (type != FileType::Aac && type != FileType::Mp4) return std::optional<std::uint32_t>{};
    auto opened = host_impl::open_decoder(std::move(source), extension);
    if (!opened) return tl::unexpected(opened.error());
    auto channels = decode_first_packets(*opened);
    if (!channels) return tl::unexpected(channels.error());
    return std::optional<std::uint32_t>{*channels};
}

}  // namespace larkspin::scanner::decode_check
