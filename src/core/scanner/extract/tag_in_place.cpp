/*
 * Writes a tag edit into the file itself, for MPEG files with an ID3v2 tag and for the comments of
 * FLAC files. Each writer opens a session, reads the tags through the session's descriptor, edits
 * them in memory and hands the encoded bytes to an in-place routine. True means written, false
 * that the edit was not made this way, and an error that something failed. The session lives until
 * the writer returns, so the lock covers both the read and the write.
 */
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2header.h>
#include <taglib/mpegfile.h>

#include <exception>
#include <mutex>

#include "core/io/readonly_guard.hpp"
#include "core/media/file_source.hpp"
#include "core/scanner/extract/in_place_session.hpp"
#include "core/scanner/extract/tag_rewrite.hpp"
#include "core/scanner/extract/taglib_tag_edits.hpp"
#include "core/scanner/tags/taglib_stream.hpp"
#include "core/tagio/error_chain.hpp"
#include "core/tagio/file_lock.hpp"
#include "core/tagio/flac_blocks.hpp"
#include "core/tagio/id3v2_in_place.hpp"
#include "core/tagio/open_for_rewrite.hpp"

namespace larkspin::scanner::extract {

namespace fs = std::filesystem;

tl::expected<std::unique_ptr<InPlaceSession>, std::string> open_in_place(const fs::path& path) {
    auto lock = tagio::file_write_lock(path);
    // The lock is taken before the file is touched, and the read-only state is cleared before the
    // open for writing that it could make fail.
    std::unique_lock held(lock->mutex);
    auto writable = fs_util::clear_readonly(path);
    if (!writable) return tl::unexpected(writable.error().message);
    auto file = tagio::open_for_rewrite(path);
    if (!file) return tl::unexpected(file.error().message);
    // `lock` moves into the session along with `held`, whose mutex lies in the object that `lock`
    // points to.
    return std::unique_ptr<InPlaceSession>(
        new InPlaceSession{std::move(lock), std::move(held), std::move(*writable), std::move(*file)});
}

tl::expected<bool, std::string> write_mpeg_id3v2(const fs::path& path, const tagio::TagEdit& edit) {
    auto session = open_in_place(path);
    if (!session) return tl::unexpected(std::move(session.error()));
    try {
        // The tags are read through the descriptor that the write goes through.
        const auto source = media::FileSource::borrow((*session)->file.fd());
        tags::ReadSeekStream stream(*source, path.string());
        TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        auto* tag = file.ID3v2Tag();
        // Without an ID3v2 tag in the file there is no room to write into.
        if (!file.isValid() || !file.hasID3v2Tag() || tag == nullptr) return false;
        // The same major version goes to the frame encoding and to the write, because the two
        // versions store sizes differently: a frame of 200 bytes has the size bytes 00 00 00 C8 in
        // 2.3 and 00 00 01 48 in 2.4.
        const std::uint8_t major = tag->header()->majorVersion() == 3 ? 3 : 4;
        edit_id3v2_tag(*tag, edit);
        auto written = tagio::write_id3v2_in_place((*session)->file.fd(), id3v2_frame_bytes(*tag, major), major);
        if (!written) return tl::unexpected(written.error().message);
        return *written;
    } catch (const std::exception& e) {
        return tl::unexpected(tagio::format_error_chain(e));
    }
}

tl::expected<bool, std::string> write_flac_in_place(const fs::path& path, const tagio::TagEdit& edit) {
    // Only the comment block is rewritten here, while a FLAC cover belongs in picture blocks; such
    // an edit is turned down before the file is opened.
    if (std::holds_alternative<tagio::CoverEdit>(edit)) return false;
    auto session = open_in_place(path);
    if (!session) return tl::unexpected(std::move(session.error()));
    try {
        const auto source = media::FileSource::borrow((*session)->file.fd());
        tags::ReadSeekStream stream(*source, path.string());
        TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (!file.isValid()) return false;
        auto* comment = &flac_comments_to_edit(file);
        edit_xiph_comment(*comment, edit);
        const auto comments = block_comments(*comment);
        // Comments that cannot be given or encoded as a block end the attempt before anything is
        // written.
        if (!comments) return false;
        const auto body = tagio::flac_blocks::encode_comments(*comments);
        if (!body) return false;
        auto written = tagio::flac_blocks::rewrite_in_place((*session)->file.fd(), *body);
        if (!written) return tl::unexpected(written.error().message);
        if (!*written) return false;
        // Read back from disk: the block written must be the block now there.
        auto kept = tagio::holds_comment_block((*session)->file.fd(), *body);
        if (!kept) return tl::unexpected(kept.error().message);
        if (!*kept) return tl::unexpected(std::string(kCommentsNotKept));
        return true;
    } catch (const std::exception& e) {
        return tl::unexpected(tagio::format_error_chain(e));
    }
}

}  // namespace larkspin::scanner::extract
