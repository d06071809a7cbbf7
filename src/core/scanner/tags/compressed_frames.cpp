// The walk mirrors TagLib 1.13's reading of a tag (ID3v2::Tag::parse, the frame
// factory's checks, the chapter frames' embedded frames), since a frame is only
// dangerous where TagLib would find it: it stops where TagLib stops, reads sizes
// as leniently as TagLib does, and undoes unsynchronisation where TagLib does.
#include "core/scanner/tags/compressed_frames.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>

#include <taglib/id3v2framefactory.h>
#include <taglib/mpegfile.h>

#include "core/archive/zlib_measure.hpp"
#include "core/media/file_source.hpp"
#include "core/scanner/tags/dsd_tag_offset.hpp"
#include "core/scanner/tags/taglib_detect.hpp"
#include "core/scanner/tags/taglib_stream.hpp"
#include "core/io/id3v2_bytes.hpp"
#include "core/tagio/byte_cursor.hpp"

namespace larkspin::scanner::tags {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kFrameHeader = 10;
// Chapters inside chapters are refused elsewhere; a few levels are walked here
// so that nesting cannot hide a frame either.
constexpr unsigned kMaxChapterDepth = 4;

std::uint32_t frames_be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// A 4-byte size meant to be syncsafe; with a top bit set anywhere, the plain
// number, as TagLib reads it.
std::uint32_t lenient_syncsafe(const std::uint8_t* p) {
    if ((p[0] | p[1] | p[2] | p[3]) & 0x80) return frames_be32(p);
    return tagio::syncsafe_u32(p);
}

bool frame_id_char(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool valid_frame_id_at(Bytes data, std::size_t at) {
    return at <= data.size() && data.size() - at >= 4 && std::all_of(data.begin() + at, data.begin() + at + 4, frame_id_char);
}

struct FrameAt {
    std::string id;
    std::size_t at = 0;     // the header's offset in the walked bytes
    std::uint32_t size = 0;  // of the content after the header
    bool compressed = false;
    bool encrypted = false;
    bool unsynchronised = false;
    bool length_indicator = false;  // 4 bytes of length before the content proper
};

// The frame at `at` as TagLib's frame factory reads it; none where it gives up
// (which ends TagLib's walk too).
std::optional<FrameAt> frame_at(Bytes data, std::size_t at, unsigned version) {
    if (at > data.size() || data.size() - at < kFrameHeader) return std::nullopt;
    const std::uint8_t* h = data.data() + at;
    // iTunes writes 2.2 ids (three letters and a NUL) into 2.3 tags.
    const std::size_t id_length = version == 3 && h[3] == 0 ? 3 : 4;
    if (!std::all_of(h, h + id_length, frame_id_char)) return std::nullopt;
    FrameAt frame;
    frame.id.assign(reinterpret_cast<const char*>(h), id_length);
    frame.at = at;
    if (version == 4) {
        frame.size = lenient_syncsafe(h + 4);
        // iTunes writes 2.4 frames with 2.3 sizes; TagLib takes the plain size
        // when only that one lands on a frame id.
        if (frame.size > 127 && !valid_frame_id_at(data, at + kFrameHeader + frame.size)) {
            const std::uint32_t plain = frames_be32(h + 4);
            if (valid_frame_id_at(data, at + kFrameHeader + plain)) frame.size = plain;
        }
        frame.compressed = h[9] & 0x08;
        frame.encrypted = h[9] & 0x04;
        frame.unsynchronised = h[9] & 0x02;
        frame.length_indicator = h[9] & 0x01;
    } else {
        frame.size = frames_be32(h + 4);
        frame.compressed = h[9] & 0x80;
        frame.encrypted = h[9] & 0x40;
        frame.length_indicator = frame.compressed;
    }
    if (frame.size <= (frame.length_indicator ? 4U : 0U) || frame.size > data.size() - at) return std::nullopt;
    return frame;
}

// The position after a NUL-terminated Latin-1 field starting at `at`; `at`
// itself when there is no NUL (TagLib then reads the field as empty).
std::size_t after_text_field(Bytes data, std::size_t at) {
    const auto nul = std::find(data.begin() + static_cast<std::ptrdiff_t>(std::min(at, data.size())), data.end(), 0);
    return nul == data.end() ? at : static_cast<std::size_t>(nul - data.begin()) + 1;
}

// Where the embedded frames of a chapter ("CHAP") or table of contents ("CTOC")
// frame begin in its content.
std::optional<std::size_t> embedded_frames_start(const FrameAt& frame, Bytes content) {
    std::size_t pos = after_text_field(content, 0);
    if (frame.id == "CHAP") {
        pos += 16;  // start and end times and offsets
    } else {
        if (pos + 2 > content.size()) return std::nullopt;
        const unsigned entries = content[pos + 1];
        pos += 2;
        for (unsigned i = 0; i < entries; ++i) pos = after_text_field(content, pos);
    }
    return pos <= content.size() ? std::optional<std::size_t>(pos) : std::nullopt;
}

bool is_chapter_frame(const FrameAt& frame) { return frame.id == "CHAP" || frame.id == "CTOC"; }

class TagWalk {
public:
    TagWalk(unsigned version, bool tag_unsynchronised) : version_(version), tag_unsynchronised_(tag_unsynchronised) {}

    // Why `frame` must be hidden from TagLib, or none when it may be read;
    // charges what its compressed data inflates to against the budget.
    std::optional<std::string> judge(Bytes data, const FrameAt& frame, unsigned depth) {
        if (frame.encrypted) return std::nullopt;  // TagLib never inflates these
        // Nothing to inflate and no frames inside: most frames, pictures among them.
        if (!frame.compressed && !is_chapter_frame(frame)) return std::nullopt;
        const std::size_t end = std::min(data.size(), frame.at + kFrameHeader + frame.size);
        Bytes body = data.subspan(frame.at + kFrameHeader, end - (frame.at + kFrameHeader));
        std::vector<std::uint8_t> decoded;
        if (version_ == 4 && (tag_unsynchronised_ || frame.unsynchronised)) {
            decoded = tagio::undo_unsynchronisation(body);
            body = decoded;
        }
        if (frame.compressed || frame.length_indicator) body = body.subspan(std::min<std::size_t>(4, body.size()));
        if (frame.compressed) {
            if (is_chapter_frame(frame)) return std::string("a compressed chapter frame, whose frames cannot be checked");
            const archive::ZlibMeasure measure = archive::measure_zlib(body, left_);
            if (measure.past_limit) {
                return "it inflates past the " + std::to_string(kCompressedFramesBudget) +
                       " bytes that a tag's compressed frames may inflate to";
            }
            left_ -= measure.bytes;
            return std::nullopt;
        }
        if (!is_chapter_frame(frame) || depth >= kMaxChapterDepth) return std::nullopt;
        return judge_embedded(frame, body, depth + 1);
    }

private:
    // A chapter frame's own frames, walked as TagLib's chapter frames walk them.
    std::optional<std::string> judge_embedded(const FrameAt& chapter, Bytes content, unsigned depth) {
        const auto start = embedded_frames_start(chapter, content);
        if (!start) return std::nullopt;
        const Bytes frames = content.subspan(*start);
        std::size_t pos = 0;
        while (frames.size() >= kFrameHeader && pos < frames.size() - kFrameHeader) {
            const auto frame = frame_at(frames, pos, version_);
            if (!frame) break;
            if (auto why = judge(frames, *frame, depth)) return "its " + frame->id + " frame: " + *why;
            pos += kFrameHeader + frame->size;
        }
        return std::nullopt;
    }

    unsigned version_;
    bool tag_unsynchronised_;
    std::uint64_t left_ = kCompressedFramesBudget;
};

// The offset in `raw` (unsynchronised) of the byte at `decoded` once
// unsynchronisation is undone, as TagLib undoes it.
std::optional<std::size_t> raw_offset_of(Bytes raw, std::size_t decoded) {
    std::size_t src = 0;
    std::size_t dst = 0;
    while (src < raw.size()) {
        if (dst == decoded) return src;
        ++dst;
        ++src;
        if (src < raw.size() && raw[src - 1] == 0xFF && raw[src] == 0x00) ++src;
    }
    return std::nullopt;
}

// The patch that hides a frame, at an offset from the tag's start: its flags
// with "encrypted" set. Where that byte would become 0xFF inside an
// unsynchronised 2.3 tag (and so swallow a 0x00 after it), the frame id's first
// byte reads 0 instead, which TagLib takes for the start of the padding: the
// rest of the tag goes unread, which is safe.
std::optional<media::BytePatch> hiding_patch(Bytes raw_body, std::size_t frame_at_decoded, unsigned version,
                                             bool whole_tag_unsynchronised, std::uint8_t flags) {
    constexpr std::uint64_t kTagHeader = 10;
    const auto hidden = static_cast<std::uint8_t>(flags | (version == 4 ? 0x04 : 0x40));
    if (!whole_tag_unsynchronised) return media::BytePatch{kTagHeader + frame_at_decoded + 9, hidden};
    const auto flags_at = raw_offset_of(raw_body, frame_at_decoded + 9);
    if (flags_at && hidden != 0xFF) return media::BytePatch{kTagHeader + *flags_at, hidden};
    const auto id_at = raw_offset_of(raw_body, frame_at_decoded);
    if (!id_at) return std::nullopt;
    return media::BytePatch{kTagHeader + *id_at, 0};
}

using LittleEndian = bool;

std::uint32_t chunk_size(const std::uint8_t* p, LittleEndian little) {
    return little ? (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0]
                  : frames_be32(p);
}

bool chunk_name_valid(const std::uint8_t* name) {
    return std::all_of(name, name + 4, [](std::uint8_t c) { return c >= 32 && c <= 126; });
}

// The offset of the tag TagLib reads from a WAV or AIFF file: the content of
// its first "ID3 " or "id3 " chunk, the chunks walked as TagLib walks them.
media::Result<std::optional<std::uint64_t>> chunk_tag_offset(media::ReadSeek& source, LittleEndian little) {
    auto end = source.seek(media::Whence::End, 0);
    if (!end) return tl::unexpected(end.error());
    std::uint64_t offset = 12;
    while (offset + 8 <= *end) {
        if (auto at = source.seek(media::Whence::Start, static_cast<std::int64_t>(offset)); !at)
            return tl::unexpected(at.error());
        std::array<std::uint8_t, 9> head{};
        auto got = media::read_fully(source, head);
        if (!got) return tl::unexpected(got.error());
        if (*got < 8 || !chunk_name_valid(head.data())) break;
        const std::uint64_t size = chunk_size(head.data() + 4, little);
        if (offset + 8 + size > *end) break;
        if (std::memcmp(head.data(), "ID3 ", 4) == 0 || std::memcmp(head.data(), "id3 ", 4) == 0)
            return std::optional<std::uint64_t>(offset + 8);
        offset += 8 + size;
        // A pad byte after an odd size, when it is there.
        if (offset & 1) {
            if (auto at = source.seek(media::Whence::Start, static_cast<std::int64_t>(offset)); !at)
                return tl::unexpected(at.error());
            std::array<std::uint8_t, 1> pad{1};
            auto padded = media::read_fully(source, pad);
            if (!padded) return tl::unexpected(padded.error());
            if (*padded == 1 && pad[0] == 0) ++offset;
        }
    }
    return std::optional<std::uint64_t>{};
}

// Where the ID3v2 tag TagLib reads begins: the start of the file (MPEG audio,
// FLAC, raw AAC), the ID3 chunk of a WAV or AIFF file, or the tag a DSD file
// points at; none otherwise.
media::Result<std::optional<std::uint64_t>> tag_offset(media::ReadSeek& source) {
    if (auto at = source.seek(media::Whence::Start, 0); !at) return tl::unexpected(at.error());
    std::array<std::uint8_t, 12> head{};
    auto got = media::read_fully(source, head);
    if (!got) return tl::unexpected(got.error());
    if (*got >= 3 && std::memcmp(head.data(), "ID3", 3) == 0) return std::optional<std::uint64_t>(0);
    if (*got < 12) return std::optional<std::uint64_t>{};
    if (std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "WAVE", 4) == 0)
        return chunk_tag_offset(source, true);
    if (std::memcmp(head.data(), "FORM", 4) == 0 &&
        (std::memcmp(head.data() + 8, "AIFF", 4) == 0 || std::memcmp(head.data() + 8, "AIFC", 4) == 0))
        return chunk_tag_offset(source, false);
    if (std::memcmp(head.data(), "DSD ", 4) == 0) return dsf_id3_offset(source);
    if (std::memcmp(head.data(), "FRM8", 4) == 0) return dff_id3_offset(source);
    return std::optional<std::uint64_t>{};
}

// The guard of the tag at `start`, with offsets from the tag's start.
media::Result<CompressedFramesGuard> guard_tag_at(media::ReadSeek& source, std::uint64_t start) {
    CompressedFramesGuard guard;
    if (auto at = source.seek(media::Whence::Start, static_cast<std::int64_t>(start)); !at)
        return tl::unexpected(at.error());
    std::array<std::uint8_t, 10> header{};
    auto got = media::read_fully(source, header);
    if (!got) return tl::unexpected(got.error());
    if (*got != header.size() || std::memcmp(header.data(), "ID3", 3) != 0) return guard;
    const unsigned version = header[3];
    if ((version != 3 && version != 4) || header[4] == 0xFF) return guard;
    const std::uint8_t tag_flags = header[5];
    // No more than the file holds after the header: a damaged size must not
    // make the guard itself allocate what the file does not have.
    auto end = source.seek(media::Whence::End, 0);
    if (!end) return tl::unexpected(end.error());
    const std::uint64_t after_header = *end > start + 10 ? *end - start - 10 : 0;
    std::vector<std::uint8_t> raw(std::min<std::uint64_t>(lenient_syncsafe(header.data() + 6), after_header));
    if (auto at = source.seek(media::Whence::Start, static_cast<std::int64_t>(start + 10)); !at)
        return tl::unexpected(at.error());
    auto body_got = media::read_fully(source, raw);
    if (!body_got) return tl::unexpected(body_got.error());
    raw.resize(*body_got);

    const bool tag_unsynchronised = tag_flags & 0x80;
    const bool whole_tag_unsynchronised = tag_unsynchronised && version == 3;
    const std::vector<std::uint8_t> body = whole_tag_unsynchronised ? tagio::undo_unsynchronisation(raw) : raw;
    std::size_t pos = 0;
    std::size_t length = body.size();
    if (tag_flags & 0x40) {  // an extended header, its size read as TagLib reads it
        if (body.size() < 4) return guard;
        const std::uint32_t extended = lenient_syncsafe(body.data());
        if (extended <= body.size()) {
            pos += extended;
            length -= extended;
        }
    }
    if (version == 4 && (tag_flags & 0x10) && length >= 10) length -= 10;  // a footer
    // The walk ends by `length`, but each frame may reach to the body's end.
    const Bytes frames(body);

    TagWalk walk(version, tag_unsynchronised);
    while (length >= kFrameHeader && pos < length - kFrameHeader && pos < frames.size() && frames[pos] != 0) {
        const auto frame = frame_at(frames, pos, version);
        if (!frame) break;
        if (auto why = walk.judge(frames, *frame, 0)) {
            const auto patch = hiding_patch(raw, frame->at, version, whole_tag_unsynchronised, frames[frame->at + 9]);
            if (patch) {
                guard.patches.push_back(*patch);
                guard.skipped.push_back(SkippedFrame{frame->id, 10 + frame->at, std::move(*why)});
            }
            if (!patch || patch->value == 0) break;
        }
        pos += kFrameHeader + frame->size;
    }
    return guard;
}

}  // namespace

media::Result<CompressedFramesGuard> guard_compressed_frames_at(media::ReadSeek& source, std::uint64_t tag_start) {
    auto guard = guard_tag_at(source, tag_start);
    if (!guard) return guard;
    for (media::BytePatch& patch : guard->patches) patch.offset += tag_start;
    for (SkippedFrame& frame : guard->skipped) frame.offset += tag_start;
    return guard;
}

media::Result<CompressedFramesGuard> guard_compressed_frames(media::ReadSeek& source) {
    auto start = tag_offset(source);
    if (!start) return tl::unexpected(start.error());
    if (!*start) return CompressedFramesGuard{};
    return guard_compressed_frames_at(source, **start);
}

void hide_compressed_frame_bombs(std::vector<std::uint8_t>& tag) {
    tagio::ByteCursor cursor(tag);
    auto guard = guard_tag_at(cursor, 0);
    if (!guard) return;
    for (const media::BytePatch& patch : guard->patches) tag[static_cast<std::size_t>(patch.offset)] = patch.value;
}

namespace {

// An MP3 file's tag need not start the file: TagLib looks for one behind leading
// junk, up to the first MPEG frame. Where it would find one there is learnt from
// TagLib itself, reading the file through the guarded stream (which walks every
// tag header TagLib reads), rather than from a second copy of its search.
std::vector<SkippedFrame> frames_hidden_behind_junk(media::ReadSeek& source, std::string name) {
    ReadSeekStream stream(source, std::move(name));
    const TagLib::MPEG::File probe(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    return stream.skipped();
}

// The frames that the guard would hide from TagLib in this file, wherever TagLib
// finds its tag.
media::Result<std::vector<SkippedFrame>> frames_taglib_would_inflate(media::ReadSeek& source, std::string name) {
    auto start = tag_offset(source);
    if (!start) return tl::unexpected(start.error());
    if (*start) {
        auto guard = guard_compressed_frames_at(source, **start);
        if (!guard) return tl::unexpected(guard.error());
        return std::move(guard->skipped);
    }
    auto container = container_from_content(source);
    if (!container) return tl::unexpected(container.error());
    const auto kind = *container ? *container : container_from_name(name);
    if (kind != Container::Mpeg) return std::vector<SkippedFrame>{};
    return frames_hidden_behind_junk(source, std::move(name));
}

}  // namespace

tl::expected<void, std::string> refuse_compressed_frame_bombs(const std::filesystem::path& path) {
    auto file = media::FileSource::open(path.string());
    if (!file) return {};
    auto skipped = frames_taglib_would_inflate(**file, path.filename().string());
    if (!skipped || skipped->empty()) return {};
    const SkippedFrame& first = skipped->front();
    return tl::unexpected("the ID3v2 tag holds a compressed " + first.id + " frame that is left alone: " + first.reason);
}

}  // namespace larkspin::scanner::tags
