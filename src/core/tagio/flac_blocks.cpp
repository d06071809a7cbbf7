/*
 * Plans, encodes and writes the metadata region of a FLAC file so that a new comment block
 * replaces the old one. rewrite_in_place and grow_comments_region share one plan, which sets the
 * size of the old region against what the kept blocks and the new comment need. The first leaves
 * the audio where it is and returns false when the sizes do not work out; the second moves the
 * audio to make room. Both write at offset 4, which is right only because flac_blocks::read_layout
 * turns down files whose "fLaC" marker is not at offset 0.
 */
#include "core/tagio/flac_blocks.hpp"

#include <algorithm>

#include "core/tagio/fd_io.hpp"
#include "core/tagio/flac_layout.hpp"

namespace larkspin::tagio {

namespace {

constexpr std::uint8_t kLastBlockFlag = 0x80;

void put_le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The length is stored as 24 bits, high byte first, so 0x012345 becomes 01 23 45 and anything
// above 24 bits would be lost. The caller puts the last-block flag into `type`.
void put_block_header(std::vector<std::uint8_t>& out, std::uint8_t type, std::size_t length) {
    out.push_back(type);
    out.push_back(static_cast<std::uint8_t>(length >> 16));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length));
}

bool is_replaced_block(std::uint8_t type) {
    return type == static_cast<std::uint8_t>(FlacBlockType::VorbisComment) ||
           type == static_cast<std::uint8_t>(FlacBlockType::Padding);
}

struct MetadataPlan {
    std::vector<FlacBlock> kept;
    std::uint64_t old_size = 0;   // S: every block with its header
    std::uint64_t needed = 0;     // N: kept blocks and the comment block
};

// None means that the layout could not be used, which both writers report as false rather than as
// an error.
tl::expected<std::optional<MetadataPlan>, IoError> plan_metadata(int fd, std::span<const std::uint8_t> comment) {
    auto blocks = flac_blocks::read_layout(fd);
    if (!blocks) return tl::unexpected(std::move(blocks.error()));
    if (!*blocks) return std::nullopt;
    MetadataPlan plan;
    for (auto& block : **blocks) {
        // Each block counts its 4-byte header. Replaced blocks count here but not in `needed`, so
        // their space is what the new comment can take.
        plan.old_size += 4 + block.data.size();
        if (is_replaced_block(block.type)) continue;
        plan.needed += 4 + block.data.size();
        // The sizes are added up before this line because the move empties the block.
        plan.kept.push_back(std::move(block));
    }
    plan.needed += 4 + comment.size();
    return plan;
}

}  // namespace

tl::expected<std::optional<std::vector<FlacBlock>>, IoError> flac_blocks::read_layout(int fd) {
    auto layout = flac_guard::read_layout(fd);
    if (!layout) {
        // More blocks than the guards accept is far beyond the 64 MiB here too.
        if (layout.error().message == kTooManyFlacBlocks) return std::nullopt;
        return tl::unexpected(std::move(layout.error()));
    }
    if (!*layout || (*layout)->marker_offset != 0) return std::nullopt;
    // The audio offset less the 4 marker bytes is the length of the whole metadata region.
    // Checking it first bounds what the loop below loads into memory.
    if ((*layout)->audio_offset - 4 > kMaxFlacMetadata) return std::nullopt;
    std::vector<FlacBlock> blocks;
    blocks.reserve((*layout)->blocks.size());
    for (const auto& ref : (*layout)->blocks) {
        FlacBlock block{ref.type, std::vector<std::uint8_t>(ref.length)};
        auto got = read_exact_at(fd, ref.data_offset, block.data);
        if (!got) return tl::unexpected(std::move(got.error()));
        if (!*got) return std::nullopt;
        blocks.push_back(std::move(block));
    }
    return blocks;
}

std::optional<std::vector<std::uint8_t>> flac_blocks::encode_comments(const VorbisComments& comments) {
    std::vector<std::uint8_t> out;
    put_le32(out, static_cast<std::uint32_t>(comments.vendor.size()));
    out.insert(out.end(), comments.vendor.begin(), comments.vendor.end());
    put_le32(out, static_cast<std::uint32_t>(comments.pairs.size()));
    for (const auto& [key, value] : comments.pairs) {
        // The stored length covers the key, the "=" and the value: "TITLE" with "Abc" gives 5 + 1
        // + 3 = 9.
        put_le32(out, static_cast<std::uint32_t>(key.size() + 1 + value.size()));
        out.insert(out.end(), key.begin(), key.end());
        out.push_back('=');
        out.insert(out.end(), value.begin(), value.end());
        // Stops early instead of building a huge buffer; the check after the loop is still needed
        // for a long vendor text without pairs.
        if (out.size() > kMaxFlacBlockLength) return std::nullopt;
    }
    if (out.size() > kMaxFlacBlockLength) return std::nullopt;
    return out;
}

namespace {

std::optional<std::uint32_t> comment_le32(std::span<const std::uint8_t> body, std::size_t& at) {
    // `at` never passes the end of the body, so the subtraction cannot wrap. comment_text relies
    // on the same rule and compares lengths this way round because adding an untested length to
    // `at` could overflow.
    if (body.size() - at < 4) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(body[at + i]) << (8 * i);
    at += 4;
    return v;
}

std::optional<std::string> comment_text(std::span<const std::uint8_t> body, std::size_t& at) {
    const auto length = comment_le32(body, at);
    if (!length || body.size() - at < *length) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(body.data() + at), *length);
    at += *length;
    return text;
}

}  // namespace

std::optional<VorbisComments> decode_comments(std::span<const std::uint8_t> body) {
    std::size_t at = 0;
    auto vendor = comment_text(body, at);
    const auto count = vendor ? comment_le32(body, at) : std::nullopt;
    if (!count) return std::nullopt;
    VorbisComments comments{std::move(*vendor), {}};
    // Nothing is reserved from the count, so a false huge count just fails at the first field that
    // is not there. Bytes after the last counted comment are ignored.
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto field = comment_text(body, at);
        if (!field) return std::nullopt;
        const auto equals = field->find('=');
        if (equals == std::string::npos) return std::nullopt;
        comments.pairs.emplace_back(field->substr(0, equals), field->substr(equals + 1));
    }
    return comments;
}

std::vector<std::pair<std::string, std::string>> comment_pairs(const VorbisComments& comments) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& pair : comments.pairs)
        if (!pair.second.empty()) out.push_back(pair);
    return out;
}

tl::expected<std::optional<VorbisComments>, IoError> read_comment_block(int fd) {
    auto layout = flac_guard::read_layout(fd);
    if (!layout) return tl::unexpected(std::move(layout.error()));
    if (!*layout) return std::nullopt;
    // The first comment block decides, even when it does not decode. This goes through
    // flac_guard::read_layout directly, so it loads a single block and accepts a marker that is
    // not at offset 0.
    for (const auto& ref : (*layout)->blocks) {
        if (ref.type != static_cast<std::uint8_t>(FlacBlockType::VorbisComment)) continue;
        std::vector<std::uint8_t> body(ref.length);
        auto got = read_exact_at(fd, ref.data_offset, body);
        if (!got) return tl::unexpected(std::move(got.error()));
        if (!*got) return std::nullopt;
        return decode_comments(body);
    }
    return std::nullopt;
}

std::vector<std::uint8_t> flac_guard::serialize_metadata(std::span<const FlacBlock> kept, std::span<const std::uint8_t> comment,
                                          std::optional<std::uint32_t> padding) {
    std::vector<std::uint8_t> out;
    for (const auto& block : kept) {
        // The flag is cleared because a kept block that was last in the old file is now followed
        // by at least the comment block.
        put_block_header(out, block.type & 0x7F, block.data.size());
        out.insert(out.end(), block.data.begin(), block.data.end());
    }
    const auto comment_type = static_cast<std::uint8_t>(FlacBlockType::VorbisComment);
    put_block_header(out, padding ? comment_type : comment_type | kLastBlockFlag, comment.size());
    out.insert(out.end(), comment.begin(), comment.end());
    // A padding of 0 differs from none: it still writes a 4-byte header, and that empty block
    // carries the last-block flag.
    if (padding) {
        put_block_header(out, static_cast<std::uint8_t>(FlacBlockType::Padding) | kLastBlockFlag, *padding);
        out.resize(out.size() + *padding, 0);
    }
    return out;
}

tl::expected<bool, IoError> flac_blocks::rewrite_in_place(int fd, std::span<const std::uint8_t> comment) {
    if (comment.size() > kMaxFlacBlockLength) return false;
    auto plan = plan_metadata(fd, comment);
    if (!plan) return tl::unexpected(std::move(plan.error()));
    if (!*plan || (*plan)->needed > (*plan)->old_size) return false;
    std::optional<std::uint32_t> padding;
    // An exact fit needs no padding, and the comment block becomes the last one.
    if ((*plan)->needed < (*plan)->old_size) {
        const std::uint64_t gap = (*plan)->old_size - (*plan)->needed;
        // The padding header itself takes 4 bytes. With 1000 old bytes and 900 needed, the gap of
        // 100 becomes a header and 96 zeros; a gap of 4 gives an empty padding block, and a gap of
        // 1 to 3 cannot be filled.
        if (gap < 4 || gap - 4 > kMaxFlacBlockLength) return false;
        padding = static_cast<std::uint32_t>(gap - 4);
    }
    const auto bytes = flac_guard::serialize_metadata((*plan)->kept, comment, padding);
    // The serialized bytes are exactly as long as the old region, so the first audio byte is not
    // touched.
    if (auto w = write_at(fd, 4, bytes); !w) return tl::unexpected(std::move(w.error()));
    return true;
}

tl::expected<bool, IoError> holds_comment_block(int fd, std::span<const std::uint8_t> comment) {
    auto blocks = flac_blocks::read_layout(fd);
    if (!blocks) return tl::unexpected(std::move(blocks.error()));
    if (!*blocks) return false;
    for (const auto& block : **blocks)
        if (block.type == static_cast<std::uint8_t>(FlacBlockType::VorbisComment))
            return std::equal(block.data.begin(), block.data.end(), comment.begin(), comment.end());
    return false;
}

tl::expected<bool, IoError> grow_comments_region(int fd, std::span<const std::uint8_t> comment) {
    if (comment.size() > kMaxFlacBlockLength) return false;
    auto plan = plan_metadata(fd, comment);
    if (!plan) return tl::unexpected(std::move(plan.error()));
    if (!*plan) return false;
    const auto bytes = flac_guard::serialize_metadata((*plan)->kept, comment, kFlacGrowthPadding);
    // The new length is `needed` + 4 + 8192. With 1000 old bytes and 1200 needed that is 9396, so
    // the audio moves by 8396. A gap of 1 to 3 bytes, which the in-place write refuses, also grows
    // here.
    if (bytes.size() <= (*plan)->old_size) return false;
    // The audio has to move first, because the longer metadata is written over the place where it
    // began.
    if (auto moved = shift_tail(fd, 4 + (*plan)->old_size, bytes.size() - (*plan)->old_size); !moved)
        return tl::unexpected(std::move(moved.error()));
    if (auto w = write_at(fd, 4, bytes); !w) return tl::unexpected(std::move(w.error()));
    return true;
}

}  // namespace larkspin::tagio
