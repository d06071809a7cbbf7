/*
 * Applies one tag edit to an audio file, choosing the writer by extension or by detected
 * container. DSF files have their ID3v2 block located, edited in memory and written back through
 * an open in-place session. MPEG, AAC and FLAC files are first offered to an in-place writer, and
 * a file it does not take goes on to the rewrite through a temporary copy, as other containers do
 * directly. Checks that refuse an edit run before the writer they protect, and failures come back
 * as text.
 */
#include <fcntl.h>
#include <unistd.h>

#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>

#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>

#include "core/base/strings.hpp"
#include "core/io/readonly_guard.hpp"
#include "core/scanner/tags/compressed_frames.hpp"
#include "core/media/file_source.hpp"
#include "core/scanner/tags/stream_only_file.hpp"
#include "core/scanner/extract/dsf_frame_edit.hpp"
#include "core/scanner/extract/id3_frames_edit.hpp"
#include "core/scanner/extract/in_place_session.hpp"
#include "core/scanner/extract/tag_rewrite.hpp"
#include "core/scanner/extract/taglib_tag_edits.hpp"
#include "core/tagio/chapter_nesting.hpp"
#include "core/tagio/dsf_layout.hpp"
#include "core/tagio/error_chain.hpp"
#include "core/tagio/file_lock.hpp"
#include "core/tagio/id3v22_frames.hpp"
#include "core/tagio/id3v2_in_place.hpp"
#include "core/tagio/open_for_rewrite.hpp"
#include "core/tagio/read_id3v2_tag.hpp"

namespace larkspin::scanner::extract {

namespace fs = std::filesystem;

namespace {

using tags::Container;

}  // namespace

namespace {

// Content decides before the name, so a misnamed file is handled as what it holds. The name is
// asked only when the content was read but not recognised; a read error is returned and does not
// fall back to the name.
tl::expected<Container, std::string> container_of(media::ReadSeek& source, const fs::path& path) {
    auto by_content = tags::container_from_content(source);
    if (!by_content) return tl::unexpected(by_content.error().display());
    if (*by_content) return **by_content;
    if (auto by_name = tags::container_from_name(path.filename().string())) return *by_name;
    return tl::unexpected(std::string(kUnrecognisedContainer));
}

}  // namespace

tl::expected<Container, std::string> probe_container(const fs::path& path) {
    auto source = media::FileSource::open(path.string());
    if (!source) return tl::unexpected(source.error().display());
    return container_of(**source, path);
}

namespace {

// Edits other than a cover give false, and a cover of exactly kMaxCoverBytes is still accepted.
bool cover_too_large(const tagio::TagEdit& edit) {
    const auto* cover = std::get_if<tagio::CoverEdit>(&edit);
    return cover != nullptr && cover->bytes.size() > tagio::kMaxCoverBytes;
}

// The DSF file's ID3v2 block as read, or an empty block for none.
tl::expected<std::vector<std::uint8_t>, std::string> read_dsf_block(media::ReadSeek& source, std::uint64_t offset) {
    // Offset 0 stands for a file without a block, so nothing is read from the file's start by
    // mistake.
    if (offset == 0) return std::vector<std::uint8_t>{};
    if (auto moved = source.seek(media::Whence::Start, static_cast<std::int64_t>(offset)); !moved)
        return tl::unexpected(moved.error().display());
    auto tag = tagio::read_id3v2_tag(source);
    if (tag) return std::move(tag->bytes);
    // Only a missing tag counts as an empty block. Other failures are passed on, so that a block
    // that could not be read is not replaced as if it had been empty.
    if (tag.error().kind == tagio::Id3v2TagError::Kind::NoTag) return std::vector<std::uint8_t>{};
    return tl::unexpected(std::move(tag.error().text));
}

}  // namespace

namespace {

// The edited block's bytes, without padding, in the block's own version; none
// when the editor changed nothing. A version 2.3 block is read and written with
// its frames as stored (the tag library's own version 2.3 reading and writing
// would trade TDRC for TYER). The tag library writes nothing older than 2.3, so
// a 2.2 block goes through its version 2.3 rendering (which also folds TDRC
// into TYER) and is then laid out as 2.2 again.
std::optional<std::vector<std::uint8_t>> edited_dsf_block(const std::vector<std::uint8_t>& old_block,
                                                          const DsfFrameEditor& edit) {
    TagLib::ByteVector data(reinterpret_cast<const char*>(old_block.data()), static_cast<unsigned>(old_block.size()));
    TagLib::ByteVectorStream stream(data);
    tags::StreamOnlyFile file(&stream);
    // Byte 3 of an ID3v2 header is the major version, after the three letters "ID3". It is looked
    // at before the tag is parsed because the frame factory has to be chosen for the parsing
    // itself.
    const bool stored_ids = old_block.size() > 3 && old_block[3] == 3;
    TagLib::ID3v2::Tag tag(&file, 0,
                           stored_ids ? &id3_frames::stored_frame_factory() : TagLib::ID3v2::FrameFactory::instance());
    // An empty block has no version of its own, so a file without a tag gets a version 2.4 one.
    const unsigned old_major = old_block.empty() ? 4 : tag.header()->majorVersion();
    if (!edit(tag)) return std::nullopt;
    if (old_major == 2) {
        auto frames = tagio::id3v22_frames_from_v23(id3v2_frame_bytes(tag, 3));
        // Thrown rather than returned because the result has no room for an error text;
        // edit_dsf_frames catches it and turns it into one.
        if (!frames) throw std::length_error(std::string(frames.error()));
        if (frames->empty()) return std::vector<std::uint8_t>{};
        return tagio::encode_id3v2(*frames, 2, 0);
    }
    // Version 2 has returned above, so what is left is written as 3 if it was 3 and as 4
    // otherwise.
    const std::uint8_t major = old_major == 3 ? 3 : 4;
    const auto frames = old_major == 3 ? id3_frames::render_version_3(tag) : id3v2_frame_bytes(tag, major);
    // No frames left gives an empty block instead of a bare header. This differs from nullopt: the
    // caller still writes an empty block, but leaves the file alone for nullopt.
    if (frames.empty()) return std::vector<std::uint8_t>{};
    return tagio::encode_id3v2(frames, major, 0);
}

// The file's container, read through one opening that also looks for nested
// chapters, which no writer may rewrite.
tl::expected<Container, std::string> refusable_container(const fs::path& path) {
    auto source = media::FileSource::open(path.string());
    if (!source) return tl::unexpected(source.error().display());
    if (tagio::chapter_nesting::reader_has_nested_chapters(**source))
        return tl::unexpected(std::string(tagio::NestedChapters::kText));
    // The chapter search has moved the read position, so the source is put back to the start
    // before the container is detected from it.
    if (auto rewound = (*source)->seek(media::Whence::Start, 0); !rewound)
        return tl::unexpected(rewound.error().display());
    return container_of(**source, path);
}

}  // namespace

// Runs the editor on the DSF file's frames and writes the result in place. Reading goes through a
// source of its own, while the write uses the session's descriptor. Nothing is written until the
// block is read, edited and rendered in memory, so a failure in those steps leaves the file as it
// was.
tl::expected<void, std::string> edit_dsf_frames(const fs::path& path, const DsfFrameEditor& edit) {
    auto session = open_in_place(path);
    if (!session) return tl::unexpected(std::move(session.error()));
    // The descriptor belongs to the session's file, so the session has to stay alive until the
    // write and the fsync are done.
    const int fd = (*session)->file.fd();
    auto source = media::FileSource::open(path.string());
    if (!source) return tl::unexpected(source.error().display());
    auto place = tagio::dsf_layout::locate_block(**source);
    if (!place) return tl::unexpected(place.error().display());
    if (!*place) return tl::unexpected(std::string(tagio::kDsfHeaderInvalid));
    auto old_block = read_dsf_block(**source, (*place)->block_offset);
    if (!old_block) return tl::unexpected(std::move(old_block.error()));
    std::optional<std::vector<std::uint8_t>> block;
    try {
        // The editor, the tag library and the 2.2 conversion may throw; this is where exceptions
        // become the error text that callers expect.
        block = edited_dsf_block(*old_block, edit);
    } catch (const std::exception& e) {
        return tl::unexpected(tagio::format_error_chain(e));
    }
    if (!block) return {};
    // The header is checked again just before the write.
    auto recheck = tagio::dsf_layout::locate_block(**source);
    if (!recheck || !*recheck) return tl::unexpected(std::string(tagio::kDsfHeaderInvalidOnWrite));
    if (auto written = tagio::dsf_layout::write_block(fd, **recheck, *block); !written)
        return tl::unexpected(written.error().message);
    // Success is reported only once the system has accepted the flush, since a write error can
    // first show up here.
    if (::fsync(fd) != 0) return tl::unexpected(IoError::from_errno(errno).message);
    return {};
}

tl::expected<void, std::string> dsf_tags::apply_edit(const fs::path& path, const tagio::TagEdit& edit) {
    return edit_dsf_frames(path, [&](TagLib::ID3v2::Tag& frames) {
        // The version is taken before the edit and handed to both follow-up steps, which adapt the
        // year and the genres to what older versions can hold. They work on the edited frames and
        // so come after apply_edit.
        const unsigned version = frames.header()->majorVersion();
        id3_frames::apply_edit(frames, edit);
        id3_frames::year_for_old_versions(frames, edit, version);
        id3_frames::join_genres_for_old_versions(frames, version);
        // Reports a change every time, so the block is written again even when the edit set the
        // values it already had.
        return true;
    });
}

// The extension is lower-cased first, so ".DSF" and ".dsf" take the same way. The DFF and cover
// checks need no file access and come first; the compressed-frame check comes before every writer,
// the DSF one included.
tl::expected<void, std::string> apply_edit_to_file(const fs::path& path, const tagio::TagEdit& edit) {
    const std::string extension = base::to_lower_ascii(path.extension().string());
    if (extension == ".dff") return tl::unexpected(std::string("DFF files have no writable tag block in this build"));
    if (cover_too_large(edit)) return tl::unexpected(std::string(tagio::kCoverTooLarge));
    if (auto safe = tags::refuse_compressed_frame_bombs(path); !safe) return safe;
    if (extension == ".dsf") return dsf_tags::apply_edit(path, edit);
    auto container = refusable_container(path);
    if (!container) return tl::unexpected(std::move(container.error()));
    if (*container == Container::Mpeg) {
        // Three outcomes: an error ends the edit, true means the file is done, and false means the
        // in-place way did not apply, so control falls through to the rewrite at the end. The AAC
        // and FLAC branches follow the same pattern.
        auto in_place = write_mpeg_id3v2(path, edit);
        if (!in_place) return tl::unexpected(std::move(in_place.error()));
        if (*in_place) return {};
    } else if (*container == Container::Aac) {
        auto in_place = write_aac_id3v2(path, edit);
        if (!in_place) return tl::unexpected(std::move(in_place.error()));
        if (*in_place) return {};
    } else if (*container == Container::Flac) {
        auto in_place = write_flac_in_place(path, edit);
        if (!in_place) return tl::unexpected(std::move(in_place.error()));
        if (*in_place) return {};
    }
    return rewrite_via_temp_copy(path, *container, edit);
}

}  // namespace larkspin::scanner::extract
