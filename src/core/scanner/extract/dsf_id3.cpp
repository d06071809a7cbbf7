/*
 * Reads the ID3v2 frames of a DSF file into plain Frame records. The path is opened, the block
 * found through the checked header, its bytes read whole, and TagLib then parses them from memory
 * rather than from the file. Failure and "no tag" stay apart throughout: the first gives no list,
 * the second an empty one.
 */
#include "core/scanner/extract/dsf_id3.hpp"

#include <taglib/id3v2frame.h>
#include <taglib/id3v2tag.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfile.h>

#include <array>
#include <cstring>

#include "core/media/file_source.hpp"
#include "core/scanner/tags/compressed_frames.hpp"
#include "core/scanner/tags/stream_only_file.hpp"
#include "core/tagio/dsf_layout.hpp"
#include "core/tagio/read_id3v2_tag.hpp"

namespace larkspin::scanner::extract {

namespace {

using io::id3_frames::Frame;

std::string dsf_utf8(const TagLib::String& s) { return s.to8Bit(true); }

// Takes the bytes by value because they are altered before parsing. The texts are copied out as
// UTF-8 strings, since the tag owns its frames and goes away with this function.
std::vector<Frame> frames_of_block(std::vector<std::uint8_t> bytes) {
    // Must come before the tag is built, because TagLib unpacks compressed frames while it parses.
    tags::hide_compressed_frame_bombs(bytes);
    TagLib::ByteVector data(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()));
    TagLib::ByteVectorStream stream(data);
    tags::StreamOnlyFile file(&stream);
    TagLib::ID3v2::Tag tag(&file, 0);
    std::vector<Frame> frames;
    for (const auto* frame : tag.frameList()) {
        Frame out;
        out.id = std::string(frame->frameID().data(), frame->frameID().size());
        // The user text type derives from the plain text type, so it has to be tested first; the
        // other way round, descriptions would end up among the values.
        if (const auto* user = dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame*>(frame)) {
            out.description = dsf_utf8(user->description());
            auto fields = user->fieldList();
            // TagLib lists the description as the first field.
            if (!fields.isEmpty() && fields.front() == user->description()) fields.erase(fields.begin());
            for (const auto& field : fields) out.values.push_back(dsf_utf8(field));
        } else if (const auto* text = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frame)) {
            for (const auto& field : text->fieldList()) out.values.push_back(dsf_utf8(field));
        }
        // Frames that are not text, such as pictures, are kept too, with their id and no values.
        frames.push_back(std::move(out));
    }
    return frames;
}

}  // namespace

std::optional<std::vector<Frame>> dsf_id3_frames(const std::filesystem::path& path) {
    auto source = media::FileSource::open(path.string());
    if (!source) return std::nullopt;
    const auto place = tagio::dsf_layout::locate_block(**source);
    if (!place || !*place) return std::nullopt;
    const std::uint64_t block = (*place)->block_offset;
    // Offset 0 is the header's way of saying there is no block; seeking there would read the
    // file's own header as a tag.
    if (block == 0) return std::vector<Frame>{};
    if (!(*source)->seek(media::Whence::Start, static_cast<std::int64_t>(block))) return std::nullopt;
    auto tag = tagio::read_id3v2_tag(**source);
    if (!tag) {
        // An offset that leads to no tag counts as an untagged file, while every other read error
        // gives no list.
        if (tag.error().kind == tagio::Id3v2TagError::Kind::NoTag) return std::vector<Frame>{};
        return std::nullopt;
    }
    return frames_of_block(tag->bytes);
}

}  // namespace larkspin::scanner::extract
