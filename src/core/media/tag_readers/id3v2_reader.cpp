/*
 * Reads a whole ID3v2 tag into memory, strips its tag-wide layers and collects the text frames as
 * tags. Id3v2Reader::read_all takes the header, body and any footer from the source, undoes
 * unsynchronisation, steps over the extended header and hands the rest to parse_id3v2_frames. That
 * function removes the per-frame extras and lets text_values split and convert each payload to
 * UTF-8. The version number decides sizes and flag meanings throughout, so it accompanies the
 * bytes.
 */
#include "core/media/tag_readers/id3v2_reader.hpp"
#include "core/io/id3v2_bytes.hpp"

#include <string>
#include <vector>

#include "core/base/utf8.hpp"
#include "core/media/claimed_read.hpp"

namespace larkspin::media::tag_readers {

namespace {
constexpr std::uint8_t kFlagUnsync = 0x80;
constexpr std::uint8_t kFlagExtended = 0x40;
constexpr std::uint8_t kFlagFooter = 0x10;

// Big-endian value of n bytes; n may be at most 4, or the first bytes are shifted out.
std::uint32_t be(const std::uint8_t* p, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}



// The values of a text frame: encoding byte, then values separated by the
// encoding's terminator.
std::vector<std::string> text_values(std::span<const std::uint8_t> data) {
    std::vector<std::string> values;
    if (data.empty()) return values;
    std::uint8_t encoding = data[0];
    data = data.subspan(1);
    std::string cur;
    auto flush = [&] {
        values.push_back(cur);
        cur.clear();
    };
    if (encoding == 1 || encoding == 2) {
        bool big = encoding == 2;
        // Only encoding 1 carries a byte-order mark. Without one the first value is read as
        // little-endian, and later values keep the order last in use.
        bool expect_bom = encoding == 1;
        std::uint32_t high = 0;
        for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
            if (expect_bom) {
                if (data[i] == 0xFF && data[i + 1] == 0xFE) { big = false; expect_bom = false; continue; }
                if (data[i] == 0xFE && data[i + 1] == 0xFF) { big = true; expect_bom = false; continue; }
                expect_bom = false;
            }
            std::uint32_t u = big ? (std::uint32_t{data[i]} << 8) | data[i + 1] : (std::uint32_t{data[i + 1]} << 8) | data[i];
            if (u == 0) {
                flush();
                // Each UTF-16 value may begin with its own mark, so one is looked for again after
                // a terminator.
                expect_bom = encoding == 1;
                continue;
            }
            if (u >= 0xD800 && u < 0xDC00) { high = u; continue; }
            if (u >= 0xDC00 && u < 0xE000) {
                // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A
                // low half with no high half before it is dropped.
                if (high) wire::detail::append_utf8(cur, 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
                high = 0;
                continue;
            }
            wire::detail::append_utf8(cur, u);
        }
    } else {
        for (std::uint8_t b : data) {
            if (b == 0) { flush(); continue; }
            if (encoding == 3) cur.push_back(static_cast<char>(b));
            else wire::detail::append_utf8(cur, b);  // ISO-8859-1
        }
    }
    // The last value needs no terminator. Empty values at the end are then removed, but those
    // between others stay.
    if (!cur.empty()) flush();
    while (!values.empty() && values.back().empty()) values.pop_back();
    return values;
}
}  // namespace

MetadataRevision parse_id3v2_frames(std::span<const std::uint8_t> body, int major) {
    MetadataRevision rev;
    std::size_t id_len = major == 2 ? 3 : 4;
    std::size_t header_len = major == 2 ? 6 : 10;
    std::size_t at = 0;
    while (at + header_len <= body.size()) {
        const std::uint8_t* h = body.data() + at;
        if (h[0] == 0) break;  // padding
        std::string id(reinterpret_cast<const char*>(h), id_len);
        // Version 2.4 keeps 7 bits per size byte, 2.3 all 8: the bytes 00 00 02 01 mean 257 in the
        // first and 513 in the second.
        std::uint32_t size = major == 2 ? be(h + 3, 3) : major == 4 ? tagio::syncsafe_u32(h + 4) : be(h + 4, 4);
        std::uint16_t flags = major == 2 ? 0 : static_cast<std::uint16_t>(be(h + 8, 2));
        at += header_len;
        // The loop condition keeps at within the body, so the subtraction cannot wrap. An
        // oversized frame ends the parse, and the tags found before it are kept.
        if (size > body.size() - at) break;
        std::span<const std::uint8_t> data = body.subspan(at, size);
        at += size;
        bool compressed = major == 3 ? (flags & 0x0080) : major == 4 ? (flags & 0x0008) : false;
        bool encrypted = major == 3 ? (flags & 0x0040) : major == 4 ? (flags & 0x0004) : false;
        // The position is already past this frame, so skipping it continues with the next header.
        if (compressed || encrypted || id[0] != 'T' || id == "TXXX" || id == "TXX") continue;
        // Holds the rewritten bytes while data points at them; it must outlive the text_values
        // call below.
        std::vector<std::uint8_t> owned;
        if (major == 3 && (flags & 0x0020)) data = data.subspan(std::min<std::size_t>(1, data.size()));  // group id
        // The extras are removed in the order they stand before the text: group byte, then the
        // 4-byte length, and only then is unsynchronisation undone on the remainder.
        if (major == 4) {
            if ((flags & 0x0040) && !data.empty()) data = data.subspan(1);  // group id
            if ((flags & 0x0001) && data.size() >= 4) data = data.subspan(4);  // data length indicator
            if (flags & 0x0002) {
                owned = tagio::undo_unsynchronisation(data);
                data = owned;
            }
        }
        for (auto& value : text_values(data)) rev.tags.push_back(Tag{standard_tag_for_key(id), id, std::move(value)});
    }
    return rev;
}

Result<MetadataRevision> Id3v2Reader::read_all(MediaSource& source) {
    std::uint8_t header[10];
    if (auto r = source.read_exact(header); !r) return tl::unexpected(r.error());
    if (header[0] != 'I' || header[1] != 'D' || header[2] != '3') return tl::unexpected(Error::decode("id3v2: invalid tag header"));
    int major = header[3];
    std::uint8_t flags = header[5];
    std::uint32_t size = tagio::syncsafe_u32(header + 6);
    // Body and footer are read before the version is judged, so an unsupported tag still leaves
    // the source just after it.
    auto body = read_exact_bytes(source, size);
    if (!body) return tl::unexpected(body.error());
    if (major == 4 && (flags & kFlagFooter)) {
        std::uint8_t footer[10];
        if (auto r = source.read_exact(footer); !r) return tl::unexpected(r.error());
    }
    if (major < 2 || major > 4) return MetadataRevision{};  // a version we cannot read: skipped whole
    if (major == 2 && (flags & kFlagExtended)) return MetadataRevision{};  // compressed 2.2 tag
    std::span<const std::uint8_t> frames(*body);
    // Declared at this level because frames refers to its bytes until parsing ends.
    std::vector<std::uint8_t> resynced;
    // Must precede the extended header, whose size is read from the restored bytes. In 2.4 this
    // step is done frame by frame instead.
    if (major < 4 && (flags & kFlagUnsync)) {
        resynced = tagio::undo_unsynchronisation(frames);
        frames = resynced;
    }
    if (major >= 3 && (flags & kFlagExtended) && frames.size() >= 4) {
        // 2.3: size excludes its own 4 bytes; 2.4: sync-safe size includes them.
        std::size_t ext = major == 4 ? tagio::syncsafe_u32(frames.data()) : be(frames.data(), 4) + 4;
        // A 2.3 size field of 6 skips 10 bytes. A claim beyond the body is cut to its length and
        // leaves no frames.
        frames = frames.subspan(std::min(ext, frames.size()));
    }
    return parse_id3v2_frames(frames, major);
}

}  // namespace larkspin::media::tag_readers
