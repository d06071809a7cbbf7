/*
 * Compares an original FLAC file with its rewritten copy and refuses the copy when something other
 * than comments, padding or the cover has been lost or changed. Blocks are compared by BLAKE3
 * digest, so neither file's metadata has to be held in memory as a whole, and the audio is
 * compared byte by byte. Picture checks run in two passes: the copy's pictures are collected
 * first, then each picture of the original is looked up among them. Read failures come back as I/O
 * errors, distinct from refusals.
 */
#include "core/tagio/flac_guard.hpp"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "core/hash/blake3.hpp"
#include "core/tagio/fd_io.hpp"
#include "core/tagio/flac_layout.hpp"

namespace larkspin::tagio {

namespace {

using Digest = blake3::Digest;

constexpr std::size_t kCompareBuffer = 64 * 1024;
constexpr std::size_t kComparePiece = 16 * 1024;

// Any type not named here counts as a stream block, including unknown ones, so the copy has to
// carry those over unchanged.
bool is_stream_block(std::uint8_t type) {
    return type != static_cast<std::uint8_t>(FlacBlockType::Padding) &&
           type != static_cast<std::uint8_t>(FlacBlockType::VorbisComment) &&
           type != static_cast<std::uint8_t>(FlacBlockType::Picture);
}

bool is_picture_block(std::uint8_t type) { return type == static_cast<std::uint8_t>(FlacBlockType::Picture); }

// In the FLAC picture types 3 is the front cover and 0 is "other"; both are accepted as a cover.
bool is_cover_like(std::uint32_t picture_type) { return picture_type == 3 || picture_type == 0; }

// The buffer is resized to the block and reused by the callers' loops, so its contents last only
// until the next call.
tl::expected<void, IoError> read_block(int fd, const FlacBlockRef& ref, std::vector<std::uint8_t>& buffer) {
    buffer.resize(ref.length);
    auto got = read_exact_at(fd, ref.data_offset, buffer);
    if (!got) return tl::unexpected(std::move(got.error()));
    if (!*got) {
        return tl::unexpected(
            IoError::explained(std::make_error_code(std::errc::io_error), "a FLAC block ends past the file"));
    }
    return {};
}

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

struct PictureFields {
    std::uint32_t type = 0;
    std::size_t data_offset = 0;
    std::size_t data_length = 0;
};

// The picture of a PICTURE block's data when every length fits inside it.
std::optional<PictureFields> parse_picture(const std::vector<std::uint8_t>& d) {
    std::size_t at = 0;
    // Both helpers keep `at` within the data, so `d.size() - at` cannot wrap, and they leave `at`
    // alone when they fail.
    auto take32 = [&](std::uint32_t& out) {
        if (d.size() - at < 4) return false;
        out = be32(d.data() + at);
        at += 4;
        return true;
    };
    auto skip = [&](std::uint32_t n) {
        if (d.size() - at < n) return false;
        at += n;
        return true;
    };
    PictureFields p;
    std::uint32_t n = 0;
    // Reads the type, then steps over the MIME type and the description, each stored behind its
    // own length.
    if (!take32(p.type) || !take32(n) || !skip(n) || !take32(n) || !skip(n)) return std::nullopt;
    std::uint32_t ignored = 0;
    // Width, height, colour depth and colour count play no part in the comparison. With a 10-byte
    // MIME type and no description, the image data starts at 4 + 4 + 10 + 4 + 16 + 4 = 42.
    for (int i = 0; i < 4; ++i)
        if (!take32(ignored)) return std::nullopt;
    if (!take32(n) || d.size() - at < n) return std::nullopt;
    p.data_offset = at;
    p.data_length = n;
    return p;
}

// Without a range it hashes the whole buffer. `from` must not be past the end, since only the
// length is clipped.
Digest digest_of(const std::vector<std::uint8_t>& bytes, std::size_t from = 0, std::size_t length = SIZE_MAX) {
    const std::size_t n = std::min(length, bytes.size() - from);
    return blake3::hash(std::span<const std::uint8_t>(bytes.data() + from, n));
}

// The digests keep block order, so a block that was dropped, added or moved makes the two lists
// differ.
tl::expected<std::vector<Digest>, IoError> hash_stream_blocks(int fd, const FlacLayout& layout) {
    std::vector<Digest> out;
    std::vector<std::uint8_t> buffer;
    for (const auto& ref : layout.blocks) {
        if (!is_stream_block(ref.type)) continue;
        if (auto r = read_block(fd, ref, buffer); !r) return tl::unexpected(std::move(r.error()));
        out.push_back(digest_of(buffer));
    }
    return out;
}

// Sets are enough because only presence matters: an image stored twice in the original may appear
// once in the copy.
struct CopyPictures {
    std::set<Digest> whole_blocks;
    std::set<Digest> picture_data;
    bool has_cover = false;
};

tl::expected<CopyPictures, IoError> collect_rewritten_pictures(int fd, const FlacLayout& layout) {
    CopyPictures out;
    std::vector<std::uint8_t> buffer;
    for (const auto& ref : layout.blocks) {
        if (!is_picture_block(ref.type)) continue;
        if (auto r = read_block(fd, ref, buffer); !r) return tl::unexpected(std::move(r.error()));
        // Taken before parsing, so that a block with broken lengths can still be matched as a
        // whole.
        out.whole_blocks.insert(digest_of(buffer));
        if (const auto picture = parse_picture(buffer)) {
            out.picture_data.insert(digest_of(buffer, picture->data_offset, picture->data_length));
            if (is_cover_like(picture->type)) out.has_cover = true;
        }
    }
    return out;
}

struct FilePictures {
    bool lost_image = false;
    bool had_cover = false;
};

tl::expected<FilePictures, IoError> check_file_pictures(int fd, const FlacLayout& layout, const CopyPictures& copy) {
    FilePictures out;
    std::vector<std::uint8_t> buffer;
    for (const auto& ref : layout.blocks) {
        if (!is_picture_block(ref.type)) continue;
        if (auto r = read_block(fd, ref, buffer); !r) return tl::unexpected(std::move(r.error()));
        const auto picture = parse_picture(buffer);
        if (!picture) {
            // Without readable fields the image cannot be singled out, so the block must reappear
            // byte for byte.
            if (!copy.whole_blocks.contains(digest_of(buffer))) out.lost_image = true;
        } else if (is_cover_like(picture->type)) {
            // The image of a cover is not compared, because a rewrite may replace it. It is enough
            // that the copy has some cover of type 3 or 0.
            out.had_cover = true;
        } else if (!copy.picture_data.contains(digest_of(buffer, picture->data_offset, picture->data_length))) {
            // Only the image data counts here, so a changed description or picture type does not
            // make the image lost.
            out.lost_image = true;
        }
    }
    return out;
}

tl::expected<bool, IoError> audio_region_equal(int file_fd, const FlacLayout& file, int copy_fd, const FlacLayout& copy) {
    auto file_length_now = file_length(file_fd);
    if (!file_length_now) return tl::unexpected(std::move(file_length_now.error()));
    auto copy_length = file_length(copy_fd);
    if (!copy_length) return tl::unexpected(std::move(copy_length.error()));
    // The metadata may differ in length, so each file is measured from its own audio start: 1000 -
    // 100 and 1200 - 300 both leave 900 bytes. Unequal lengths settle the matter without reading
    // any audio.
    if (*file_length_now - file.audio_offset != *copy_length - copy.audio_offset) return false;
    std::vector<std::uint8_t> a(kCompareBuffer);
    std::vector<std::uint8_t> b(kCompareBuffer);
    std::uint64_t at = 0;
    const std::uint64_t total = *file_length_now - file.audio_offset;
    while (at < total) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kCompareBuffer, total - at));
        auto ga = read_exact_at(file_fd, file.audio_offset + at, std::span(a.data(), n));
        if (!ga) return tl::unexpected(std::move(ga.error()));
        auto gb = read_exact_at(copy_fd, copy.audio_offset + at, std::span(b.data(), n));
        if (!gb) return tl::unexpected(std::move(gb.error()));
        if (!*ga || !*gb) {
            return tl::unexpected(IoError::explained(std::make_error_code(std::errc::io_error),
                                                     "a file ended early during the audio check"));
        }
        // Pieces of 16 KiB within the 64 KiB buffer end the comparison at the first differing
        // piece; the last one may be shorter.
        for (std::size_t piece = 0; piece < n; piece += kComparePiece) {
            const std::size_t len = std::min(kComparePiece, n - piece);
            if (std::memcmp(a.data() + piece, b.data() + piece, len) != 0) return false;
        }
        at += n;
    }
    return true;
}

IoError refusal(const char* reason) { return flac_invalid_data(rewrite_refusal_text(reason)); }

}  // namespace

// `reason` has to continue the sentence after "would have".
std::string rewrite_refusal_text(const char* reason) {
    return std::string("the rewrite would have ") + reason + ", so the original was left as it was";
}

tl::expected<void, IoError> flac_guard::verify_rewrite(int file_fd, int copy_fd) {
    auto file = flac_guard::read_layout(file_fd);
    if (!file) return tl::unexpected(std::move(file.error()));
    // An original that is not FLAC has nothing to compare and passes, while a copy that is no
    // longer FLAC is refused below.
    if (!*file) return {};
    auto copy = flac_guard::read_layout(copy_fd);
    if (!copy) return tl::unexpected(std::move(copy.error()));
    if (!*copy) return tl::unexpected(refusal(kRewriteNotFlac));

    auto file_streams = hash_stream_blocks(file_fd, **file);
    if (!file_streams) return tl::unexpected(std::move(file_streams.error()));
    auto copy_streams = hash_stream_blocks(copy_fd, **copy);
    if (!copy_streams) return tl::unexpected(std::move(copy_streams.error()));
    if (*file_streams != *copy_streams) return tl::unexpected(refusal(kRewriteStreamBlocks));

    auto copy_pictures = collect_rewritten_pictures(copy_fd, **copy);
    if (!copy_pictures) return tl::unexpected(std::move(copy_pictures.error()));
    auto file_pictures = check_file_pictures(file_fd, **file, *copy_pictures);
    if (!file_pictures) return tl::unexpected(std::move(file_pictures.error()));
    if (file_pictures->lost_image) return tl::unexpected(refusal(kRewriteLostImage));
    if (file_pictures->had_cover && !copy_pictures->has_cover) return tl::unexpected(refusal(kRewriteLostCover));

    // Comes last because it reads both files to the end, which an earlier refusal avoids.
    auto same_audio = audio_region_equal(file_fd, **file, copy_fd, **copy);
    if (!same_audio) return tl::unexpected(std::move(same_audio.error()));
    if (!*same_audio) return tl::unexpected(refusal(kRewriteAudio));
    return {};
}

}  // namespace larkspin::tagio
