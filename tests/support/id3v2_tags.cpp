/*
 * Assembles ID3v2 tags from the inside out: content is wrapped into frames, frames are joined by
 * concat, and tag puts the header before them and padding after. Each step returns new bytes and
 * checks nothing, so a test can also build tags that are wrong on purpose. The version passed to
 * the frames and to the tag must agree, because it decides how frame sizes are written.
 */
#include "support/id3v2_tags.hpp"

#include <algorithm>

namespace larkspin::test::id3v2 {

namespace {

void put_be32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Seven bits to a byte, with the top bit clear: 257 becomes 00 00 02 01. Only the low 28 bits of
// the value are kept.
void put_syncsafe(Bytes& out, std::uint32_t v) {
    for (int shift = 21; shift >= 0; shift -= 7) out.push_back(static_cast<std::uint8_t>((v >> shift) & 0x7F));
}

void put_size(Bytes& out, unsigned version, std::uint32_t v) {
    if (version == 4) {
        put_syncsafe(out, v);
    } else {
        put_be32(out, v);
    }
}

}  // namespace

Bytes text_content(std::string_view text) {
    // The encoding byte (0, Latin-1), then the text.
    Bytes out(text.size() + 1, 0);
    std::copy(text.begin(), text.end(), out.begin() + 1);
    return out;
}

// The size counts the content alone, without the ten header bytes. The id is copied as given, so
// it must have four characters to make a valid header.
Bytes frame(unsigned version, std::string_view id, const Bytes& content, std::uint8_t flags) {
    Bytes out(id.begin(), id.end());
    put_size(out, version, static_cast<std::uint32_t>(content.size()));
    out.push_back(0);
    out.push_back(flags);
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

Bytes compressed_frame(unsigned version, std::string_view id, std::uint32_t inflated, const Bytes& zlib) {
    Bytes content;
    put_size(content, version, inflated);
    content.insert(content.end(), zlib.begin(), zlib.end());
    // Version 2.4 sets two bits, 0x08 for compression and 0x01 for the data-length indicator; 2.3
    // has the single bit 0x80.
    return frame(version, id, content, version == 4 ? 0x09 : 0x80);
}

Bytes chapter_content(std::string_view element_id, const std::vector<Bytes>& frames) {
    Bytes out(element_id.begin(), element_id.end());
    out.push_back(0);
    // Start and end in milliseconds, then the two byte offsets, where all ones means that the
    // times are to be used instead.
    for (std::uint32_t time : {0U, 1000U, 0xFFFFFFFFU, 0xFFFFFFFFU}) put_be32(out, time);
    const Bytes embedded = concat(frames);
    out.insert(out.end(), embedded.begin(), embedded.end());
    return out;
}

Bytes unsynchronise(const Bytes& bytes) {
    Bytes out;
    // FF E0 becomes FF 00 E0, and FF 00 becomes FF 00 00, so removing one zero after each FF
    // restores the input. An FF at the very end gets its zero too.
    for (const std::uint8_t b : bytes) {
        out.push_back(b);
        if (b == 0xFF) out.push_back(0);
    }
    return out;
}

Bytes tag(unsigned version, std::uint8_t flags, const Bytes& frames) {
    Bytes out{'I', 'D', '3', static_cast<std::uint8_t>(version), 0, flags};
    // The tag size covers frames and padding but not the ten-byte header: 100 bytes of frames give
    // 164, written 00 00 01 24.
    put_syncsafe(out, static_cast<std::uint32_t>(frames.size() + 64));
    out.insert(out.end(), frames.begin(), frames.end());
    out.resize(out.size() + 64, 0);
    return out;
}

Bytes concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace larkspin::test::id3v2
