#include "core/scanner/extract/dsf_id3.hpp"

#include <taglib/id3v2frame.h>
#include <taglib/id3v2tag.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfile.h>

#include <array>
#include <cstring>

#include "core/media/file_source.hpp"
#include "core/tagio/read_id3v2_tag.hpp"

namespace larkspin::scanner::extract {

namespace {

using io::id3_frames::Frame;

constexpr std::uint64_t kDsdChunkSize = 28;
constexpr std::uint64_t kDsfChunkHeader = 12;

std::uint64_t dsf_le64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

bool dsf_read_at(media::ReadSeek& source, std::uint64_t at, std::span<std::uint8_t> out) {
    if (!source.seek(media::Whence::Start, static_cast<std::int64_t>(at))) return false;
    const auto got = media::read_fully(source, out);
    return got && *got == out.size();
}

// The ID3v2 block offset (0 for none) when the header describes the file: a
// "DSD " chunk of size 28 in a longer file, chunks from offset 28 up to a "data"
// chunk that ends inside the file, and an offset of 0 or at or after the end of
// the audio data and inside the file. None otherwise, or on a read error.
std::optional<std::uint64_t> dsf_block_offset(media::ReadSeek& source) {
    const auto length = source.seek(media::Whence::End, 0);
    if (!length || *length <= kDsdChunkSize) return std::nullopt;
    std::array<std::uint8_t, kDsdChunkSize> head{};
    if (!dsf_read_at(source, 0, head)) return std::nullopt;
    if (std::memcmp(head.data(), "DSD ", 4) != 0 || dsf_le64(head.data() + 4) != kDsdChunkSize) return std::nullopt;
    const std::uint64_t block = dsf_le64(head.data() + 20);
    std::uint64_t at = kDsdChunkSize;
    for (;;) {
        std::array<std::uint8_t, kDsfChunkHeader> chunk{};
        if (*length - at < kDsfChunkHeader || !dsf_read_at(source, at, chunk)) return std::nullopt;
        const std::uint64_t size = dsf_le64(chunk.data() + 4);
        if (size < kDsfChunkHeader || size > *length - at) return std::nullopt;
        at += size;
        if (std::memcmp(chunk.data(), "data", 4) == 0) break;
    }
    if (block != 0 && (block < at || block >= *length)) return std::nullopt;
    return block;
}

// A TagLib file over bytes in memory, so the ID3v2 parser can read a block that
// was read (and checked) by our own reader.
class Id3BlockFile final : public TagLib::File {
public:
    explicit Id3BlockFile(TagLib::IOStream* stream) : TagLib::File(stream) {}
    TagLib::Tag* tag() const override { return nullptr; }
    TagLib::AudioProperties* audioProperties() const override { return nullptr; }
    bool save() override { return false; }
};

std::string dsf_utf8(const TagLib::String& s) { return s.to8Bit(true); }

std::vector<Frame> frames_of_block(const std::vector<std::uint8_t>& bytes) {
    TagLib::ByteVector data(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
    TagLib::ByteVectorStream stream(data);
    Id3BlockFile file(&stream);
    TagLib::ID3v2::Tag tag(&file, 0);
    std::vector<Frame> frames;
    for (const auto* frame : tag.frameList()) {
        Frame out;
        out.id = std::string(frame->frameID().data(), frame->frameID().size());
        if (const auto* user = dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame*>(frame)) {
            out.description = dsf_utf8(user->description());
            auto fields = user->fieldList();
            // TagLib lists the description as the first field.
            if (!fields.isEmpty() && fields.front() == user->description()) fields.erase(fields.begin());
            for (const auto& field : fields) out.values.push_back(dsf_utf8(field));
        } else if (const auto* text = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frame)) {
            for (const auto& field : text->fieldList()) out.values.push_back(dsf_utf8(field));
        }
        frames.push_back(std::move(out));
    }
    return frames;
}

}  // namespace

std::optional<std::vector<Frame>> dsf_id3_frames(const std::filesystem::path& path) {
    auto source = media::FileSource::open(path.string());
    if (!source) return std::nullopt;
    const auto block = dsf_block_offset(**source);
    if (!block) return std::nullopt;
    if (*block == 0) return std::vector<Frame>{};
    if (!(*source)->seek(media::Whence::Start, static_cast<std::int64_t>(*block))) return std::nullopt;
    auto tag = tagio::read_id3v2_tag(**source);
    if (!tag) {
        if (tag.error().kind == tagio::Id3v2TagError::Kind::NoTag) return std::vector<Frame>{};
        return std::nullopt;
    }
    return frames_of_block(tag->bytes);
}

}  // namespace larkspin::scanner::extract
