#include "core/scanner/clips/mp4_video.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/io/byte_order.hpp"
#include "core/media/file_source.hpp"

namespace larkspin::scanner::clips {

namespace {

using Mp4FourCc = std::array<char, 4>;

constexpr std::array<std::string_view, 16> kVideoSampleFormats = {
    "av01", "avc1", "avc3", "hvc1", "hev1", "dvh1", "dvhe", "vp08",
    "vp09", "ap4h", "apch", "apcn", "apco", "apcs", "mp4v", "encv",
};

bool mp4_is_video_sample_format(const Mp4FourCc& code) {
    const std::string_view text(code.data(), code.size());
    return std::find(kVideoSampleFormats.begin(), kVideoSampleFormats.end(), text) != kVideoSampleFormats.end();
}

struct Mp4Box {
    Mp4FourCc type{};
    std::uint64_t content = 0;  // first byte after the header
    std::uint64_t end = 0;
};

// Walks box headers within one budget; any read or seek failure marks the walk
// failed, after which every answer is "nothing more".
class Mp4BoxWalk {
public:
    explicit Mp4BoxWalk(media::ReadSeek& source) : source_(source) {}

    // The box starting at `at` inside a parent ending at `parent_end`; none at the
    // end of the level (no room for a header, a size that does not fit, a used-up
    // budget or an error).
    std::optional<Mp4Box> box_at(std::uint64_t at, std::uint64_t parent_end) {
        if (failed_ || budget_ <= 0 || parent_end < at || parent_end - at < 8) return std::nullopt;
        --budget_;
        std::array<std::uint8_t, 16> header{};
        if (!read_at(at, std::span(header).first(8))) return std::nullopt;
        Mp4Box box;
        std::memcpy(box.type.data(), header.data() + 4, 4);
        std::uint64_t size = io::be32(header, 0);
        std::uint64_t header_size = 8;
        if (size == 1) {
            if (parent_end - at < 16 || !read_at(at + 8, std::span(header).subspan(8, 8))) return std::nullopt;
            size = (std::uint64_t{io::be32(header, 8)} << 32) | io::be32(header, 12);
            header_size = 16;
        } else if (size == 0) {
            size = parent_end - at;
        }
        if (size < header_size || size > parent_end - at) return std::nullopt;
        box.content = at + header_size;
        box.end = at + size;
        return box;
    }

    std::optional<Mp4FourCc> four_cc_at(std::uint64_t at, std::uint64_t limit) {
        if (limit < at || limit - at < 4) return std::nullopt;
        std::array<std::uint8_t, 4> bytes{};
        if (!read_at(at, bytes)) return std::nullopt;
        Mp4FourCc code;
        std::memcpy(code.data(), bytes.data(), 4);
        return code;
    }

    std::optional<std::uint64_t> length() {
        if (auto known = source_.byte_length()) return known;
        auto end = source_.seek(media::Whence::End, 0);
        if (!end) {
            failed_ = true;
            return std::nullopt;
        }
        return *end;
    }

private:
    bool read_at(std::uint64_t at, std::span<std::uint8_t> out) {
        const bool moved = source_.seek(media::Whence::Start, static_cast<std::int64_t>(at)).has_value();
        const auto got = moved ? media::read_fully(source_, out) : media::Result<std::size_t>(std::size_t{0});
        if (!moved || !got || *got != out.size()) {
            failed_ = true;
            return false;
        }
        return true;
    }

    media::ReadSeek& source_;
    int budget_ = kMp4BoxBudget;
    bool failed_ = false;
};

bool mp4_box_is(const Mp4Box& box, std::string_view type) { return std::string_view(box.type.data(), 4) == type; }

// The first child of `parent` with `type`.
std::optional<Mp4Box> mp4_child_box(Mp4BoxWalk& walk, const Mp4Box& parent, std::string_view type) {
    for (auto box = walk.box_at(parent.content, parent.end); box; box = walk.box_at(box->end, parent.end))
        if (mp4_box_is(*box, type)) return box;
    return std::nullopt;
}

// Whether one "mdia" box describes a video track with a known sample format.
bool mp4_media_is_video(Mp4BoxWalk& walk, const Mp4Box& mdia) {
    const auto hdlr = mp4_child_box(walk, mdia, "hdlr");
    if (!hdlr) return false;
    // Version and flags (4 bytes), then the pre-defined field (4 bytes).
    const auto handler = walk.four_cc_at(hdlr->content + 8, hdlr->end);
    if (!handler || std::string_view(handler->data(), 4) != "vide") return false;
    const auto minf = mp4_child_box(walk, mdia, "minf");
    const auto stbl = minf ? mp4_child_box(walk, *minf, "stbl") : std::nullopt;
    const auto stsd = stbl ? mp4_child_box(walk, *stbl, "stsd") : std::nullopt;
    if (!stsd) return false;
    // Version and flags, the entry count, then the first entry's size and format.
    const auto format = walk.four_cc_at(stsd->content + 12, stsd->end);
    return format && mp4_is_video_sample_format(*format);
}

bool mp4_moov_has_video(Mp4BoxWalk& walk, const Mp4Box& moov) {
    for (auto trak = walk.box_at(moov.content, moov.end); trak; trak = walk.box_at(trak->end, moov.end)) {
        if (!mp4_box_is(*trak, "trak")) continue;
        for (auto box = walk.box_at(trak->content, trak->end); box; box = walk.box_at(box->end, trak->end))
            if (mp4_box_is(*box, "mdia") && mp4_media_is_video(walk, *box)) return true;
    }
    return false;
}

}  // namespace

bool has_video_track(media::ReadSeek& source) {
    Mp4BoxWalk walk(source);
    const auto length = walk.length();
    if (!length) return false;
    // Only the first "moov" describes the file's tracks.
    for (auto box = walk.box_at(0, *length); box; box = walk.box_at(box->end, *length))
        if (mp4_box_is(*box, "moov")) return mp4_moov_has_video(walk, *box);
    return false;
}

bool has_video_track(const std::filesystem::path& path) {
    auto source = media::FileSource::open(path.string());
    return source && has_video_track(**source);
}

}  // namespace larkspin::scanner::clips
