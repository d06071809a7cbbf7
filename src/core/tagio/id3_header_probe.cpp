#include "core/tagio/id3_header_probe.hpp"

#include <array>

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
    std::uint64_t size = 0;
    for (std::size_t i = 6; i < kHeaderLength; ++i) {
        if (header[i] & 0x80) return std::nullopt;  // not syncsafe
        size = (size << 7) | header[i];
    }
    const bool footer = (header[5] & kFooterFlag) != 0;
    return Id3HeaderProbe{size + (footer ? 20 : 10), footer};
}

}  // namespace larkspin::tagio
