/*
 * Reads one ID3v2 tag and maps it to the fields of a DSD track. Text fields come from the parsed
 * frames, while the rating is dug out of the tag's raw bytes, because the parsed frames hold text
 * only. The number parsers give nothing for text they cannot take, so one bad field leaves the
 * others intact.
 */
#include "core/audio_format/dsd/metadata.hpp"
#include "core/io/id3v2_bytes.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <span>
#include <vector>

#include "core/logging/log.hpp"
#include "core/tagio/id3_artists.hpp"
#include "core/tagio/read_id3v2_tag.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::dsd::metadata {

namespace {
constexpr std::string_view kMetadataLogTarget = "larkspin_core::audio_format::dsd::metadata";

// The first of several frames with one id wins. The pointer leads into frames and is good only
// while they live.
const std::string* first_text(const media::MetadataRevision& frames, std::string_view id) {
    for (const auto& tag : frames.tags) {
        if (tag.key == id) return &tag.value;
    }
    return nullptr;
}

std::optional<std::string> trimmed_text(const media::MetadataRevision& frames, std::string_view id) {
    const std::string* v = first_text(frames, id);
    if (!v) return std::nullopt;
    // A name padded with no-break or ideographic spaces is as blank at its ends
    // as one padded with ASCII spaces.
    auto t = text::trim_white_space(*v);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

// The lead artists by the one ID3v2 rule; the parsed frames carry the text
// frames only.
std::optional<std::string> lead_artists(const media::MetadataRevision& frames) {
    std::vector<io::id3_frames::Frame> texts;
    for (const auto& tag : frames.tags)
        if (tag.key == "TPE1") texts.push_back(io::id3_frames::Frame{tag.key, {}, {tag.value}});
    return id3::lead_artists(texts);
}

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}


// The popularimeter rating: the first non-zero rating without an e-mail, else
// the first non-zero rating at all. Version 2.3 and 2.4 frames only.
std::optional<std::uint8_t> popularimeter_rating(const std::vector<std::uint8_t>& tag) {
    if (tag.size() < 10) return std::nullopt;
    const int version = tag[3];
    if (version != 3 && version != 4) return std::nullopt;
    const bool unsync = (tag[5] & 0x80) != 0;
    std::vector<std::uint8_t> body(tag.begin() + 10, tag.end());
    // In version 2.3 the scheme covers the whole body and sizes are those before it was applied,
    // so it must be undone before any frame is walked; version 2.4 marks it frame by frame.
    if (unsync && version == 3) body = tagio::undo_unsynchronisation(body);
    std::size_t at = 0;
    if ((tag[5] & 0x40) != 0 && body.size() >= 4) {  // extended header
        // Version 2.4 counts the size field itself, version 2.3 does not: a stored 6 skips 6 bytes
        // in the first and 10 in the second.
        const std::uint32_t size = version == 4 ? tagio::syncsafe_u32(body.data()) : be32(body.data()) + 4;
        at = size;
    }
    std::optional<std::uint8_t> any_rating;
    // A zero byte where a frame id should start is padding and ends the walk.
    while (at + 10 <= body.size() && body[at] != 0) {
        const std::uint8_t* h = body.data() + at;
        const std::uint32_t size = version == 4 ? tagio::syncsafe_u32(h + 4) : be32(h + 4);
        // The subtraction cannot wrap, as the loop condition left at least ten bytes.
        if (size > body.size() - at - 10) break;
        std::span<const std::uint8_t> data(h + 10, size);
        if (std::memcmp(h, "POPM", 4) == 0) {
            std::vector<std::uint8_t> own;
            if (version == 4 && (h[9] & 0x02) != 0) {
                own = tagio::undo_unsynchronisation(data);
                data = own;
            }
            const auto nul = std::find(data.begin(), data.end(), std::uint8_t{0});
            // The rating is the byte after the e-mail's NUL. Data 0x00 0xC4 has no e-mail and
            // returns 196 at once; "a@b" followed by 0x00 0x80 is only kept as a fallback of 128.
            if (nul != data.end() && nul + 1 != data.end()) {
                const std::uint8_t rating = *(nul + 1);
                const bool no_email = nul == data.begin();
                if (rating != 0 && no_email) return rating;
                if (rating != 0 && !any_rating) any_rating = rating;
            }
        }
        at += 10 + size;
    }
    return any_rating;
}
}  // namespace

std::optional<std::int32_t> parse_year(std::string_view text) {
    const auto first = text.find_first_not_of('0');
    // "0000" has nothing left and gives no year.
    if (first == std::string_view::npos) return std::nullopt;
    text.remove_prefix(first);
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        // Stopping here keeps value far from 64-bit overflow on long input. 2^31 itself passes, so
        // that -2147483648 can be read; the check below refuses it without the minus.
        if (value > std::int64_t{1} << 31) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<std::uint32_t> parse_index(std::string_view text) {
    const auto cut = text.find_first_of(std::string_view("/\0", 2));
    std::string_view number = text.substr(0, cut);
    // from_chars takes no plus sign, so it is stripped first. A minus, or anything after the
    // digits, is refused below: "+3/12" gives 3, "3 /12" none.
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    if (number.empty()) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
    return value;
}

DsdTags read_tags(media::ReadSeek& source) {
    auto tag = tagio::read_id3v2_tag(source);
    if (!tag) {
        log::warn(kMetadataLogTarget, "DSD ID3v2 parse failed", {{"error", tag.error().text}});
        return {};
    }
    const media::MetadataRevision& frames = tag->frames;
    DsdTags tags;
    // Title, album and genre are copied as they stand, blank ends included, unlike the album
    // artist and composer below.
    if (const auto* v = first_text(frames, "TIT2")) tags.title = *v;
    if (const auto* v = first_text(frames, "TALB")) tags.album = *v;
    if (const auto* v = first_text(frames, "TCON")) tags.genre = *v;
    tags.artist = lead_artists(frames);
    tags.album_artist = trimmed_text(frames, "TPE2");
    tags.composer = trimmed_text(frames, "TCOM");
    if (const auto* v = first_text(frames, "TYER")) tags.year = parse_year(*v);
    if (const auto* v = first_text(frames, "TRCK")) tags.track_number = parse_index(*v);
    if (const auto* v = first_text(frames, "TPOS")) tags.disc_number = parse_index(*v);
    tags.rating = popularimeter_rating(tag->bytes);
    return tags;
}

}  // namespace larkspin::dsd::metadata
