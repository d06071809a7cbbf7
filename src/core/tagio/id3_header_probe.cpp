/*
 * Works out the whole length of a leading tag from its ten header bytes, without reading the body.
 * A short source, another marker and a size the syncsafe decoder rejects all give none, so an
 * error always means that a seek or read failed.
 */
#include "core/tagio/id3_header_probe.hpp"

#include <array>

#include "core/io/id3v2_bytes.hpp"

namespace larkspin::tagio {
namespace {

constexpr std::size_t kHeaderLength = 10;
constexpr std::uint8_t kFooterFlag = 0x10;

}  // namespace

media::Result<std::optional<Id3HeaderProbe>> id3_header_probe(media::ReadSeek& source) {
    if (auto at = source.seek(media::Whence::Start, 0); !at) return tl::unexpected(at.error());
    std::array<std::uint8_t, kHeaderLength> header{};
    auto got = media::read_fully(source, header);
    if (!got) {
        if (got.error().is_unexpected_eof()) return std::nullopt;
        return tl::unexpected(got.error());
    }
    if (*got < kHeaderLength) return std::nullopt;
    if (header[0] != 'I' || header[1] != 'D' || header[2] != '3') return std::nullopt;
    const auto size = id3::synchsafe_to_u32(std::span(header).subspan(6, 4));
    if (!size) return std::nullopt;
    const bool footer = (header[5] & kFooterFlag) != 0;
    // The stored size counts neither header nor footer: 257 gives 267 without a footer and 277
    // with one.
    return Id3HeaderProbe{std::uint64_t{*size} + (footer ? 20 : 10), footer};
}

}  // namespace larkspin::tagio
