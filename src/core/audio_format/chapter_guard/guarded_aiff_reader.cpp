/*
 * Opens an AIFF file in a reduced form. It scans for nested chapters, walks the chunk headers to
 * find COMM and SSND, builds new bytes to go before and after the sound data, and gives the
 * framework's reader an AiffSplice over them. Ownership of the source passes through the splice
 * and its stream to the inner reader, and into_inner undoes that nesting to return the original.
 */
#include "core/audio_format/chapter_guard/guarded_aiff_reader.hpp"

#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "core/audio_format/chapter_guard/aiff_splice.hpp"
#include "core/audio_format/chapter_guard/media_source_view.hpp"
#include "core/media/ffmpeg/entries.hpp"
#include "core/tagio/chapter_nesting.hpp"

namespace larkspin::audio_format::chapter_guard {

namespace {

constexpr std::size_t kMaxChunkHeaders = 65'536;
constexpr std::uint32_t kMaxCommKept = 1'024;

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint32_t be32(const std::uint8_t* b) {
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}

struct Chunks {
    std::optional<std::vector<std::uint8_t>> comm;  // at most the first 1,024 bytes
    std::optional<std::pair<std::uint64_t, std::uint32_t>> ssnd;  // data offset, size
};

// Starts behind the 12-byte FORM header and returns what it found, possibly nothing; a missing
// COMM is left for the caller to refuse, while a missing SSND is accepted.
media::Result<Chunks> walk(media::MediaSource& source, std::uint64_t first) {
    Chunks found;
    std::uint64_t at = first;
    // Each step advances by at least 8 bytes, and the header cap bounds the walk through a file
    // made of tiny chunks.
    for (std::size_t i = 0; i < kMaxChunkHeaders && !(found.comm && found.ssnd); ++i) {
        if (auto s = source.seek(media::Whence::Start, static_cast<std::int64_t>(at)); !s) return tl::unexpected(s.error());
        std::uint8_t header[8];
        if (!source.read_exact(header)) break;  // the end of the data (or a failed read) ends the walk
        std::uint32_t size = be32(header + 4);
        if (!found.comm && std::memcmp(header, "COMM", 4) == 0) {
            std::vector<std::uint8_t> comm(std::min(size, kMaxCommKept));
            if (auto r = source.read_exact(comm); !r) return tl::unexpected(r.error());
            found.comm = std::move(comm);
        } else if (!found.ssnd && std::memcmp(header, "SSND", 4) == 0) {
            found.ssnd = {{at + 8, size}};
        }
        // Chunk data is padded to an even length and the size field leaves the pad out: a chunk at
        // 12 with 5 data bytes puts the next header at 12 + 8 + 5 + 1 = 26.
        at += 8 + std::uint64_t(size) + (size % 2);
    }
    return found;
}

}  // namespace

media::Result<std::unique_ptr<media::FormatReader>> GuardedAiffReader::try_new(std::unique_ptr<media::MediaSource> source,
                                                                              media::FormatOptions options) {
    if (!source->is_seekable()) return tl::unexpected(media::Error::unsupported("aiff: a stream that cannot seek"));
    {
        MediaSourceView view(*source);
        if (tagio::chapter_nesting::reader_has_nested_chapters(view))
            return tl::unexpected(media::Error::decode("id3v2: nested chapter frames"));
    }
    std::uint64_t start = source->position();
    std::vector<std::uint8_t> head(12);
    if (auto r = source->read_exact(head); !r) return tl::unexpected(r.error());
    auto chunks = walk(*source, start + 12);
    if (!chunks) return tl::unexpected(chunks.error());
    if (!chunks->comm) return tl::unexpected(media::Error::decode("aiff: missing common element"));

    std::uint64_t sound_offset = 0;
    std::uint32_t sound_len = 0;
    if (chunks->ssnd) {
        std::tie(sound_offset, sound_len) = *chunks->ssnd;
        head.insert(head.end(), {'S', 'S', 'N', 'D'});
        put_be32(head, sound_len);
    }
    std::vector<std::uint8_t> tail;
    // The pad byte after odd-sized sound data lies outside the spliced range, so it is supplied
    // here to put COMM on an even offset.
    if (sound_len % 2) tail.push_back(0);
    tail.insert(tail.end(), {'C', 'O', 'M', 'M'});
    put_be32(tail, static_cast<std::uint32_t>(chunks->comm->size()));
    tail.insert(tail.end(), chunks->comm->begin(), chunks->comm->end());

    std::uint64_t total = head.size() + std::uint64_t(sound_len) + tail.size();
    if (total - 8 > std::numeric_limits<std::uint32_t>::max())
        return tl::unexpected(media::Error::unsupported("aiff: larger than a form can declare"));
    // The form size leaves out the 8 bytes of marker and size: a 20-byte head, 1,001 sound bytes
    // and a 27-byte tail make 1,048, so 1,040 is written big-endian over bytes 4 to 7.
    auto form_size = static_cast<std::uint32_t>(total - 8);
    for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<std::uint8_t>(form_size >> (24 - 8 * i));

    auto splice = std::make_unique<AiffSplice>(std::move(source), std::move(head), sound_offset, sound_len, std::move(tail));
    auto stream = std::make_unique<media::MediaSource>(std::move(splice), 65'536);
    auto inner = media::ffmpeg::make_format_reader(media::ffmpeg::format_id::kAiff, std::move(stream), std::move(options));
    if (!inner) return tl::unexpected(inner.error());
    return std::unique_ptr<media::FormatReader>(new GuardedAiffReader(std::move(*inner)));
}

std::unique_ptr<media::ReadSeek> GuardedAiffReader::into_inner() {
    auto spliced = inner_->into_inner();
    if (auto* splice = dynamic_cast<AiffSplice*>(spliced.get())) {
        // Taking the source empties the splice, which must not be read afterwards; if it holds no
        // source, the spliced stream itself is returned.
        if (auto original = splice->take_source()) return original->into_inner();
    }
    return spliced;
}

}  // namespace larkspin::audio_format::chapter_guard
