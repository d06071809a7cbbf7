#include "core/media/ffmpeg/comment_screen.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <string_view>

#include "core/io/byte_order.hpp"
#include "core/media/claimed_read.hpp"
#include "core/media/comment_list.hpp"
#include "core/media/ffmpeg/entries.hpp"
#include "core/media/ogg_page.hpp"

namespace larkspin::media::ffmpeg {
namespace {

// Headers are looked through this far at most; past it the stream goes to the
// demuxer as it is.
constexpr std::uint64_t kMaxHeaderBytes = 64ull * 1024 * 1024;

constexpr std::uint8_t kFlacStreamInfoBlock = 0;
constexpr std::uint32_t kFlacStreamInfoLength = 34;
constexpr std::uint8_t kFlacCommentBlock = 4;
constexpr std::uint8_t kFlacInvalidBlock = 127;
constexpr std::uint8_t kFlacLastBlock = 0x80;

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// Screens a list found `list_at` bytes into a packet or block: the patches that
// zero its count, given where each byte of the packet lies in the source, and
// its tags.
template <typename OffsetOf>
void screen_list(CommentList& list, std::size_t list_at, OffsetOf offset_of, CommentScreen& screen) {
    for (std::size_t i = 0; i < 4; ++i)
        screen.patches.push_back(BytePatch{offset_of(list_at + list.count_at + i), {0}});
    screen.tags.tags.insert(screen.tags.tags.end(), std::make_move_iterator(list.tags.tags.begin()),
                            std::make_move_iterator(list.tags.tags.end()));
}

// ---- Ogg ------------------------------------------------------------------

// Where a run of a packet's bytes lies in the source, and the page it lies in.
struct PacketPiece {
    std::size_t at = 0;  // in the packet
    std::uint64_t offset = 0;
    std::size_t len = 0;
    std::uint64_t page = 0;  // offset of the page
};

// The header packets of one logical stream as its pages go by: its first packet
// names the codec, its second holds the comment list.
struct HeaderStream {
    std::uint32_t packet = 0;  // index of the packet being read
    std::vector<std::uint8_t> bytes;
    std::vector<PacketPiece> pieces;
    std::string_view comment_prefix;  // what the comment packet starts with
    bool done = false;
};

// Ogg FLAC's comment packet is a VORBIS_COMMENT block: its type, 3 length
// bytes, then the list.
constexpr std::string_view kOggFlacComments = "\x04";

// The comment packet's leading bytes for the codec a first packet names; empty
// for a codec without comments worth screening.
std::string_view comment_prefix_for(std::span<const std::uint8_t> first) {
    if (starts_with(first, "\x01vorbis")) return "\x03vorbis";
    if (starts_with(first, "OpusHead")) return "OpusTags";
    if (starts_with(first, std::string_view("\x7f" "FLAC"))) return kOggFlacComments;
    return {};
}

std::size_t comment_list_start(std::string_view prefix) { return prefix == kOggFlacComments ? 4 : prefix.size(); }

// Whether a stream's second packet is its comment packet; a FLAC block's type
// may carry the last-block flag.
bool is_comment_packet(std::span<const std::uint8_t> packet, std::string_view prefix) {
    if (prefix == kOggFlacComments) return !packet.empty() && (packet[0] & 0x7F) == kFlacCommentBlock;
    return starts_with(packet, prefix);
}

class OggScreen {
public:
    explicit OggScreen(MediaSource& source) : source_(source) {}

    CommentScreen run() {
        while (source_.position() < kMaxHeaderBytes && step()) {
        }
        if (!screen_.patches.empty() && !mend_checksums()) return {};
        return std::move(screen_);
    }

private:
    // One page; false once every stream's headers are read or nothing more can be.
    bool step() {
        auto page = read_ogg_page_header(source_);
        if (!page || !*page) return false;
        const bool first = ((*page)->flags & OggPage::kFirstOfStream) != 0;
        auto found = streams_.find((*page)->serial);
        if (found == streams_.end()) {
            if (!first) return false;  // a data page: every header is behind us
            found = streams_.emplace((*page)->serial, HeaderStream{}).first;
        }
        body_.resize((*page)->body_len);
        if (!source_.read_exact(body_)) return false;
        take_body(**page, found->second);
        return !std::all_of(streams_.begin(), streams_.end(), [](const auto& s) { return s.second.done; });
    }

    void take_body(const OggPage& page, HeaderStream& stream) {
        std::size_t at = 0;
        for (const std::uint8_t len : page.lacing) {
            if (stream.done) return;
            if (stream.packet == 0 || stream.packet == 1) {
                if (stream.packet == 1)
                    stream.pieces.push_back(
                        PacketPiece{stream.bytes.size(), page.body_offset() + at, len, page.offset});
                stream.bytes.insert(stream.bytes.end(), body_.begin() + static_cast<std::ptrdiff_t>(at),
                                    body_.begin() + static_cast<std::ptrdiff_t>(at + len));
            }
            at += len;
            if (len < 255) end_packet(stream);
        }
        // A short list is left to FFmpeg as soon as its count is known, so a
        // comment packet made long by a picture is not read through twice.
        if (!stream.done && stream.packet == 1 && declares_few_comments(stream)) stream.done = true;
    }

    static bool declares_few_comments(const HeaderStream& stream) {
        const io::ByteView bytes(stream.bytes);
        const std::size_t list_at = comment_list_start(stream.comment_prefix);
        if (bytes.size() < list_at + 4) return false;
        const std::uint64_t count_at = list_at + 4 + std::uint64_t{io::le32(bytes, list_at)};
        if (bytes.size() < count_at + 4) return false;
        return io::le32(bytes, static_cast<std::size_t>(count_at)) <= kScreenCommentsAbove;
    }

    void end_packet(HeaderStream& stream) {
        if (stream.packet == 0) {
            stream.comment_prefix = comment_prefix_for(stream.bytes);
            stream.done = stream.comment_prefix.empty();
        } else {
            take_comments(stream);
            stream.done = true;
        }
        ++stream.packet;
        stream.bytes.clear();
    }

    void take_comments(HeaderStream& stream) {
        if (!is_comment_packet(stream.bytes, stream.comment_prefix)) return;
        const std::size_t list_at = comment_list_start(stream.comment_prefix);
        auto list = read_comment_list(std::span(stream.bytes).subspan(std::min(list_at, stream.bytes.size())));
        if (!list || list->count <= kScreenCommentsAbove) return;
        const auto offset_of = [&stream, this](std::size_t at) {
            const auto piece = std::find_if(stream.pieces.begin(), stream.pieces.end(),
                                            [at](const PacketPiece& p) { return at >= p.at && at < p.at + p.len; });
            touched_.push_back(piece->page);
            return piece->offset + (at - piece->at);
        };
        screen_list(*list, list_at, offset_of, screen_);
    }

    // Each page whose bytes changed gets the checksum of its new bytes.
    bool mend_checksums() {
        std::sort(touched_.begin(), touched_.end());
        touched_.erase(std::unique(touched_.begin(), touched_.end()), touched_.end());
        std::vector<BytePatch> sums;
        for (const std::uint64_t offset : touched_) {
            if (!source_.seek(Whence::Start, static_cast<std::int64_t>(offset))) return false;
            auto page = read_ogg_page_header(source_);
            if (!page || !*page) return false;
            std::vector<std::uint8_t> bytes((*page)->header_len + (*page)->body_len);
            if (!source_.seek(Whence::Start, static_cast<std::int64_t>(offset)) || !source_.read_exact(bytes))
                return false;
            for (const auto& patch : screen_.patches)
                if (patch.offset >= offset && patch.offset < (*page)->end())
                    bytes[patch.offset - offset] = patch.bytes[0];
            const std::uint32_t sum = ogg_page_checksum(bytes);
            sums.push_back(BytePatch{offset + OggPage::kChecksumAt,
                                     {static_cast<std::uint8_t>(sum), static_cast<std::uint8_t>(sum >> 8),
                                      static_cast<std::uint8_t>(sum >> 16), static_cast<std::uint8_t>(sum >> 24)}});
        }
        screen_.patches.insert(screen_.patches.end(), sums.begin(), sums.end());
        return true;
    }

    MediaSource& source_;
    std::map<std::uint32_t, HeaderStream> streams_;
    std::vector<std::uint8_t> body_;
    std::vector<std::uint64_t> touched_;  // offsets of the pages whose bytes changed
    CommentScreen screen_;
};

// ---- FLAC -----------------------------------------------------------------

constexpr std::string_view kFlacBlockPastEnd = "a FLAC metadata block claims more bytes than the file holds";

// Every block's length is held against the bytes the source has before the
// demuxer sees it: FFmpeg takes room for a whole block before it reads one, so a
// 4 kB file whose block claims 16 MiB would cost 16 MiB. Such a block leaves no
// room for audio frames behind it, so the stream is refused: the demuxer would
// fail it once it found the bytes missing, or find no frame in it. Blocks are
// looked through before kMaxHeaderBytes only; past that the demuxer
// reads them itself.
Result<CommentScreen> screen_flac(MediaSource& source) {
    CommentScreen screen;
    std::array<std::uint8_t, 4> marker{};
    if (!source.read_exact(marker) || !starts_with(marker, "fLaC")) return screen;
    const std::optional<std::uint64_t> length = source.byte_length();
    for (bool first = true;; first = false) {
        std::array<std::uint8_t, 4> header{};
        if (!source.read_exact(header)) return CommentScreen{};
        const std::uint32_t len = (std::uint32_t{header[1]} << 16) | (std::uint32_t{header[2]} << 8) | header[3];
        const std::uint64_t body = source.position();
        if (length && body + len > *length) return tl::unexpected(Error::decode(std::string(kFlacBlockPastEnd)));
        // A stream holds one STREAMINFO block, of 34 bytes, first, and no block
        // of type 127; a second one, a short one or type 127 is no FLAC stream,
        // which the demuxer refuses at once. Past kMaxHeaderBytes the look ends
        // too. Zeros after "fLaC" would otherwise read as empty blocks, four
        // bytes each, to the end of the file.
        const std::uint8_t type = header[0] & 0x7F;
        const bool bad_streaminfo = type == kFlacStreamInfoBlock && (!first || len != kFlacStreamInfoLength);
        if (bad_streaminfo || type == kFlacInvalidBlock || body >= kMaxHeaderBytes) return CommentScreen{};
        if (type == kFlacCommentBlock) {
            auto bytes = read_exact_bytes(source, len);
            if (!bytes) return CommentScreen{};
            if (auto list = read_comment_list(*bytes); list && list->count > kScreenCommentsAbove) {
                const auto offset_of = [body](std::size_t at) { return body + at; };
                screen_list(*list, 0, offset_of, screen);
            }
        } else if (!source.seek(Whence::Start, static_cast<std::int64_t>(body + len))) {
            return CommentScreen{};
        }
        if ((header[0] & kFlacLastBlock) != 0) return screen;
    }
}

}  // namespace

Result<CommentScreen> screen_comments(MediaSource& source, std::uint32_t format_id) {
    if ((format_id != format_id::kOgg && format_id != format_id::kFlac) || !source.is_seekable())
        return CommentScreen{};
    const std::uint64_t start = source.position();
    Result<CommentScreen> screen = format_id == format_id::kOgg ? OggScreen(source).run() : screen_flac(source);
    if (auto back = source.seek(Whence::Start, static_cast<std::int64_t>(start)); !back)
        return tl::unexpected(back.error());
    return screen;
}

}  // namespace larkspin::media::ffmpeg
