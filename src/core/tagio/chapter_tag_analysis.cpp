// The analysis of one ID3v2 tag: walks its frames as the layout explains them and,
// wherever a frame holds bytes its layout does not explain, searches those bytes
// for chapter frame headers that a lenient parser might pick up.
#include <cstring>
#include <optional>
#include <vector>

#include "core/tagio/chapter_nesting.hpp"
#include "core/io/id3v2_bytes.hpp"

namespace larkspin::tagio::chapter_nesting {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint64_t kMaxStray = 3;
constexpr std::uint64_t kMaxTocs = 64;

std::uint32_t big_endian(Bytes b) {
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]);
}

bool id_is(Bytes b, std::size_t at, const char* id) { return std::memcmp(b.data() + at, id, 4) == 0; }

bool is_chapter_id(Bytes b, std::size_t at) { return id_is(b, at, "CHAP") || id_is(b, at, "CTOC"); }

std::optional<std::size_t> find_zero(Bytes b, std::size_t from) {
    for (std::size_t i = from; i < b.size(); ++i)
        if (b[i] == 0) return i;
    return std::nullopt;
}

// The state of one tag's analysis.
struct NestingCheck {
    std::uint64_t stray = 0;
    std::uint64_t tocs = 0;
    int version = 3;
    bool clean = true;

    std::uint8_t compression_bit() const { return version == 4 ? 0x08 : 0x80; }

    // Counts one suspicious chapter frame; true once there are too many.
    bool count() { return ++stray > kMaxStray; }

    bool find_stray_chapters(Bytes data, std::size_t from, std::size_t to);
    bool stray_candidate(Bytes data, std::size_t p);
    std::optional<std::size_t> embedded_start(Bytes payload, bool is_chap) const;
    bool unexplained_bytes(Bytes frame_id, Bytes payload) const;
    bool walk_frames(Bytes data, bool inside);
};

// One "CHAP"/"CTOC" signature at `p` outside any frame the walk explained.
bool NestingCheck::stray_candidate(Bytes data, std::size_t p) {
    if (data.size() - p < 10) return count();
    for (std::size_t i = p + 4; i < p + 10; ++i)
        if (data[i] == 0xFF) return true;
    if ((data[p + 9] & compression_bit()) == 0) return count();
    Bytes payload = data.subspan(p + 10);
    std::size_t r = payload.size();
    if (r >= 16) {
        for (std::size_t i = 0; i < 16; ++i)
            if (payload[i] == 0xFF) return true;
    } else {
        if (r == 0) return count();
        for (std::size_t i = 0; i < r; ++i)
            if (payload[i] == 0xFF) return true;
        if (r < 2) return count();
    }
    // A zlib stream header right after the frame header is what a compressed
    // chapter frame would start with.
    for (std::size_t k = 0; k <= 6 && k + 1 < r; ++k) {
        unsigned pair = unsigned(payload[k]) * 256 + payload[k + 1];
        if ((payload[k] & 0x0F) == 8 && pair % 31 == 0) return true;
    }
    return count();
}

bool NestingCheck::find_stray_chapters(Bytes data, std::size_t from, std::size_t to) {
    std::size_t stop = std::min(to, data.size());
    // Pictures make up most of a tag; memchr skips them far faster than a byte loop.
    for (std::size_t p = from; p < stop; ++p) {
        const void* hit = std::memchr(data.data() + p, 'C', stop - p);
        if (hit == nullptr) break;
        p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data.data());
        if (data.size() - p < 4 || !is_chapter_id(data, p)) continue;
        if (stray_candidate(data, p)) return true;
    }
    return false;
}

// Where the frames embedded in a chapter frame's payload begin; none when the
// payload has no room for them.
std::optional<std::size_t> NestingCheck::embedded_start(Bytes payload, bool is_chap) const {
    auto zero = find_zero(payload, 0);
    if (!zero) return std::nullopt;
    std::size_t after = *zero + 1;
    if (is_chap) {
        if (payload.size() - after < 16) return std::nullopt;
        return after + 16;
    }
    if (payload.size() - after < 2) return std::nullopt;
    std::size_t entries = payload[after + 1];
    std::size_t p = after + 2;
    for (std::size_t i = 0; i < entries; ++i) {
        auto end = find_zero(payload, p);
        if (!end) return std::nullopt;
        p = *end + 1;
    }
    return p;
}

// Whether a clean, unflagged frame other than a chapter frame holds bytes beyond
// what its layout explains (so that they need searching).
bool NestingCheck::unexplained_bytes(Bytes id, Bytes payload) const {
    for (const char* listy : {"ETCO", "IPLS", "OWNE", "RVA2", "TIPL", "TMCL"})
        if (id_is(id, 0, listy)) return true;
    if ((id_is(id, 0, "COMM") || id_is(id, 0, "USLT")) && !payload.empty() && payload[0] == 1) {
        // UTF-16 description from offset 4 up to its 16-bit terminator.
        std::optional<std::size_t> term;
        for (std::size_t q = 4; q + 1 < payload.size(); q += 2)
            if (payload[q] == 0 && payload[q + 1] == 0) {
                term = q;
                break;
            }
        if (!term || payload.size() - (*term + 2) < 2) return false;
        for (std::size_t u = *term + 2; u + 1 < payload.size(); u += 2)
            if (payload[u] == 0 && payload[u + 1] == 0 && u + 2 != payload.size()) return true;
        return false;
    }
    if (id[0] == 'W' && !id_is(id, 0, "WXXX") && !payload.empty()) {
        for (std::size_t i = 0; i + 1 < payload.size(); ++i)
            if (payload[i] == 0) return true;
    }
    return false;
}

bool NestingCheck::walk_frames(Bytes data, bool inside) {
    std::size_t pos = 0;
    while (data.size() - pos >= 10) {
        bool valid_id = true;
        for (std::size_t i = pos; i < pos + 4; ++i) {
            std::uint8_t c = data[i];
            if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) valid_id = false;
        }
        if (!valid_id) break;
        Bytes size_bytes = data.subspan(pos + 4, 4);
        if (version == 4 && (size_bytes[0] | size_bytes[1] | size_bytes[2] | size_bytes[3]) >= 0x80) break;
        std::uint64_t size = version == 4 ? syncsafe_u32(size_bytes.data()) : big_endian(size_bytes);
        std::uint64_t end = pos + 10 + size;
        if (end > data.size()) break;
        std::uint8_t status = data[pos + 8];
        std::uint8_t format = data[pos + 9];
        bool flagged = (status | format) != 0;
        Bytes id = data.subspan(pos, 4);
        Bytes payload = data.subspan(pos + 10, static_cast<std::size_t>(size));

        if (is_chapter_id(data, pos)) {
            if (format & compression_bit()) return true;
            if (!inside && id_is(id, 0, "CTOC") && ++tocs > kMaxTocs) return true;
            std::optional<std::size_t> embedded;
            if (clean) embedded = embedded_start(payload, id_is(id, 0, "CHAP"));
            if (inside) {
                clean = false;
                if (count()) return true;
                if (find_stray_chapters(data, pos + 1, end)) return true;
            } else if (!clean || flagged || !embedded) {
                clean = false;
                if (find_stray_chapters(data, pos + 1, end)) return true;
            } else {
                if (walk_frames(payload.subspan(*embedded), true)) return true;
                if (!clean) {
                    std::size_t from = std::max<std::size_t>(end >= 9 ? end - 9 : 0, pos + 10);
                    if (find_stray_chapters(data, from, end)) return true;
                }
            }
        } else if (flagged || !clean || unexplained_bytes(id, payload)) {
            clean = false;
            if (find_stray_chapters(data, pos + 1, end)) return true;
        }
        pos = static_cast<std::size_t>(end);
    }
    if (inside && pos < data.size()) clean = false;
    return find_stray_chapters(data, pos, data.size());
}

// Undoes version 3 unsynchronisation: a 0x00 right after a kept 0xFF is dropped.
std::vector<std::uint8_t> resynchronise(Bytes body) {
    std::vector<std::uint8_t> out;
    out.reserve(body.size());
    bool after_ff = false;
    for (std::uint8_t b : body) {
        if (after_ff && b == 0) {
            after_ff = false;
            continue;
        }
        out.push_back(b);
        after_ff = b == 0xFF;
    }
    return out;
}

}  // namespace

bool tag_has_nested_chapters(std::span<const std::uint8_t> tag) {
    if (tag.size() < 10 || std::memcmp(tag.data(), "ID3", 3) != 0) return false;
    int version = tag[3];
    if (version != 3 && version != 4) return false;
    std::uint8_t flags = tag[5];
    bool extended = flags & 0x40;
    Bytes body = tag.subspan(10);
    if (!extended) body = body.first(std::min<std::size_t>(syncsafe_u32(tag.data() + 6), body.size()));
    std::vector<std::uint8_t> resynced;
    if ((flags & 0x80) && version == 3) {
        resynced = resynchronise(body);
        body = resynced;
    }
    NestingCheck check;
    check.version = version;
    check.clean = !extended && !(version == 4 && (flags & 0x80));
    std::size_t ext = 0;
    if (extended && body.size() >= 4) {
        std::uint64_t v = version == 4 ? syncsafe_u32(body.data()) : std::uint64_t(big_endian(body)) + 4;
        ext = v > body.size() ? 0 : static_cast<std::size_t>(v);
    }
    if (check.find_stray_chapters(body, 0, ext)) return true;
    return check.walk_frames(body.subspan(ext), false);
}

}  // namespace larkspin::tagio::chapter_nesting
