/*
 * Rewrites a file's tags by way of a temporary copy that replaces the file at the end.
 * rewrite_copy_with holds the file's write lock, makes the copy, lets a saver edit it, flushes it,
 * checks it against the original and renames it over the file. The savers get only the path of the
 * copy, so an error on the way there leaves the original's content as it was. For a tag edit,
 * save_copy picks the saver by container; other passes can bring a saver of their own.
 */
#include "core/scanner/extract/tag_rewrite.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/flacfile.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/speexfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>

#include <cerrno>
#include <exception>
#include <mutex>

#include "core/base/unique_fd.hpp"
#include "core/io/readonly_guard.hpp"
#include "core/scanner/extract/aiff_text_chunks.hpp"
#include "core/scanner/extract/flac_comment_save.hpp"
#include "core/scanner/extract/leading_id3v2.hpp"
#include "core/scanner/extract/taglib_tag_edits.hpp"
#include "core/scanner/tags/mp4_atom_guard.hpp"
#include "core/tagio/ape_tag.hpp"
#include "core/tagio/error_chain.hpp"
#include "core/tagio/file_lock.hpp"
#include "core/tagio/flac_guard.hpp"
#include "core/tagio/flac_blocks.hpp"
#include "core/tagio/flac_layout.hpp"
#include "core/tagio/open_for_rewrite.hpp"
#include "core/tagio/temp_copy.hpp"

namespace larkspin::scanner::extract {

namespace fs = std::filesystem;

namespace {

using tags::Container;
using Outcome = tl::expected<void, std::string>;

tl::unexpected<std::string> rewrite_failed(const IoError& error) { return tl::unexpected(error.message); }

std::string rewrite_unreadable(const fs::path& copy) {
    return "the temporary copy " + copy.string() + " cannot be read as its format";
}

// ID3v2 stays version 2.3 where the file had 2.3.
TagLib::ID3v2::Version id3_version_of(const TagLib::ID3v2::Tag* tag) {
    // A null tag stands for a file that has none yet, and gives version 2.4.
    return tag != nullptr && tag->header()->majorVersion() == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4;
}

Outcome saved_or(bool saved, const fs::path& copy) {
    if (saved) return {};
    return tl::unexpected("the tags of " + copy.string() + " could not be saved");
}

Outcome save_mpeg(const fs::path& copy, const tagio::TagEdit& edit) {
    TagLib::MPEG::File file(copy.c_str(), false);
    if (!file.isValid()) return tl::unexpected(rewrite_unreadable(copy));
    // Creates the tag when the MP3 has none, so the edit has something to work on.
    auto* tag = file.ID3v2Tag(true);
    edit_id3v2_tag(*tag, edit);
    // Only the tags the file already has are written back: the plain save would
    // add an ID3v1 copy to an MP3 that had none.
    return saved_or(file.save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone, id3_version_of(tag),
                              TagLib::File::DoNotDuplicate),
                    copy);
}

Outcome save_wav(const fs::path& copy, const tagio::TagEdit& edit) {
    TagLib::RIFF::WAV::File file(copy.c_str(), false);
    if (!file.isValid()) return tl::unexpected(rewrite_unreadable(copy));
    // An INFO tag is edited only where the file has one, together with the ID3v2 tag, so that the
    // two do not come to disagree.
    if (file.hasInfoTag() && file.InfoTag() != nullptr) edit_info_tag(*file.InfoTag(), edit);
    auto* tag = file.ID3v2Tag();
    if (tag == nullptr) return tl::unexpected(rewrite_unreadable(copy));
    // The tag object exists even for a WAV file without an ID3v2 tag, so its version counts only
    // when the file really holds one.
    const auto version = id3_version_of(file.hasID3v2Tag() ? tag : nullptr);
    edit_id3v2_tag(*tag, edit);
    return saved_or(file.save(TagLib::RIFF::WAV::File::AllTags, TagLib::File::StripNone, version), copy);
}

Outcome save_aiff(const fs::path& copy, const tagio::TagEdit& edit) {
    AiffWithTextChunks file(copy.c_str());
    if (!file.isValid() || file.tag() == nullptr) return tl::unexpected(rewrite_unreadable(copy));
    // Text chunks are edited only in a file that has them, and never gained.
    if (const auto* fields = std::get_if<tagio::FieldsEdit>(&edit)) {
        if (auto before = file.text_chunks()) {
            // Starts from the present chunks, so fields that the edit leaves out are carried over;
            // set_text_chunks gets both states.
            TagLib::PropertyMap after = *before;
            apply_field_edit(after, *fields, false, false);
            file.set_text_chunks(*before, after);
        }
    }
    edit_id3v2_tag(*file.tag(), edit);
    return saved_or(file.save(), copy);
}

// Serves the Ogg formats, whose file classes all give their tag as a Xiph comment.
template <class File>
Outcome save_xiph(const fs::path& copy, const tagio::TagEdit& edit) {
    File file(copy.c_str(), false);
    if (!file.isValid() || file.tag() == nullptr) return tl::unexpected(rewrite_unreadable(copy));
    edit_xiph_comment(*file.tag(), edit);
    return saved_or(file.save(), copy);
}

Outcome save_mp4(const fs::path& copy, const tagio::TagEdit& edit) {
    // The atoms are checked before TagLib opens the copy and walks them itself.
    if (auto refused = tags::mp4_atoms_refusal(copy)) return tl::unexpected(std::move(*refused));
    TagLib::MP4::File file(copy.c_str(), false);
    if (!file.isValid() || file.tag() == nullptr) return tl::unexpected(rewrite_unreadable(copy));
    edit_mp4_tag(*file.tag(), edit);
    return saved_or(file.save(), copy);
}

Outcome save_wavpack(const fs::path& copy, const tagio::TagEdit& edit) {
    TagLib::WavPack::File file(copy.c_str(), false);
    if (!file.isValid()) return tl::unexpected(rewrite_unreadable(copy));
    edit_ape_tag(*file.APETag(true), edit);
    return saved_or(file.save(), copy);
}

// The fields and front cover of an ID3v2 tag, as an APEv2 tag holds them.
struct DetachedId3v2 {
    // Tells a file without a leading ID3v2 tag from one whose tag held no fields; it stays false
    // when the detaching callback gets no tag.
    bool present = false;
    TagLib::PropertyMap properties;
    std::optional<tagio::CoverEdit> cover;
};

// Takes every frame out of the tag, keeping what an APEv2 tag can hold.
bool detach_id3v2(TagLib::ID3v2::Tag& tag, DetachedId3v2& out) {
    out.present = true;
    // Fields and cover are read before the loop below, which deletes the frames they come from.
    // The cover is fetched apart because the property map carries text only.
    out.properties = tag.properties();
    out.cover = id3v2_front_cover(tag);
    // Pointers, not a copy of the tag's own list: that list deletes its frames.
    const std::vector<TagLib::ID3v2::Frame*> frames(tag.frameList().begin(), tag.frameList().end());
    for (auto* frame : frames) tag.removeFrame(frame, true);
    return true;
}

// Monkey's Audio players read APEv2 only: an ID3v2 tag ahead of the stream is
// taken out of the copy and, when the file has no APEv2 tag, its fields become
// the new one.
Outcome save_monkeys_audio(const fs::path& copy, const tagio::TagEdit& edit) {
    DetachedId3v2 detached;
    const auto detach = [&](TagLib::ID3v2::Tag& tag) { return detach_id3v2(tag, detached); };
    // Runs before the APE file is opened, so that TagLib parses the copy with the ID3v2 tag
    // already emptied.
    if (auto taken = save_leading_id3v2(copy, detach, true); !taken) return taken;
    TagLib::APE::File file(copy.c_str(), false);
    if (!file.isValid()) return tl::unexpected(rewrite_unreadable(copy));
    // An APEv2 tag that is already there wins, and the detached fields are dropped: with the title
    // "A" in ID3v2 and "B" in APEv2, "B" stays. Without an APEv2 tag, "A" moves into the new one.
    if (!file.hasAPETag() && detached.present) {
        auto& made = *file.APETag(true);
        made.setProperties(detached.properties);
        if (detached.cover) edit_ape_tag(made, tagio::TagEdit{*detached.cover});
    }
    // Gives the tag made above, if one was made. The edit comes after the carried fields, so its
    // values replace theirs.
    edit_ape_tag(*file.APETag(true), edit);
    return saved_or(file.save(), copy);
}

Outcome save_aac(const fs::path& copy, const tagio::TagEdit& edit) {
    return save_leading_id3v2(
        copy,
        [&](TagLib::ID3v2::Tag& tag) {
            edit_id3v2_tag(tag, edit);
            // True whatever the edit did, unlike the synced-lyrics sweep, which answers false when
            // it neither removed nor added anything.
            return true;
        },
        false);
}

Outcome save_flac(const fs::path& copy, const tagio::TagEdit& edit) {
    TagLib::FLAC::File file(copy.c_str(), false);
    if (!file.isValid()) return tl::unexpected(rewrite_unreadable(copy));
    if (const auto* cover = std::get_if<tagio::CoverEdit>(&edit)) {
        replace_flac_cover(file, *cover);
        // Pictures kept inside the comments are taken out too, so that an old cover there does not
        // outlive the change. A file with neither comments nor an ID3v2 tag has none to clear and
        // skips this.
        if (file.hasXiphComment() || file.hasID3v2Tag()) remove_cover_pictures(flac_comments_to_edit(file));
        return flac_guard::save_and_verify_comments(copy, file);
    }
    auto& comment = flac_comments_to_edit(file);
    edit_xiph_comment(comment, edit);
    return flac_blocks::save_flac(copy, file, comment);
}

Outcome save_copy(const fs::path& copy, Container container, const tagio::TagEdit& edit) {
    switch (container) {
    case Container::Mpeg: return save_mpeg(copy, edit);
    case Container::Flac: return save_flac(copy, edit);
    case Container::Wav: return save_wav(copy, edit);
    case Container::Aiff: return save_aiff(copy, edit);
    case Container::Vorbis: return save_xiph<TagLib::Ogg::Vorbis::File>(copy, edit);
    case Container::Opus: return save_xiph<TagLib::Ogg::Opus::File>(copy, edit);
    case Container::Speex: return save_xiph<TagLib::Ogg::Speex::File>(copy, edit);
    case Container::OggFlac: return save_xiph<TagLib::Ogg::FLAC::File>(copy, edit);
    case Container::Mp4: return save_mp4(copy, edit);
    case Container::Aac: return save_aac(copy, edit);
    case Container::Ape: return save_monkeys_audio(copy, edit);
    case Container::WavPack: return save_wavpack(copy, edit);
    default: break;
    }
    // Musepack, DSF and DFF end up here, for example with "Dsf files are not editable in this
    // build"; the original stays in place.
    return tl::unexpected(container_display_name(container) + " files are not editable in this build");
}

// Puts the copy's data on disk before the rename. Otherwise a crash soon after could leave the
// file's name on content that was never written out. fsync works on a read-only descriptor too.
Outcome flush_file(const fs::path& path) {
    base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd || ::fsync(fd.get()) != 0) return rewrite_failed(IoError::from_errno(errno));
    return {};
}

// Runs for each container, not just FLAC. The original goes first and the saved copy second.
Outcome verify_copy(const fs::path& path, const fs::path& copy) {
    base::UniqueFd file_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file_fd) return rewrite_failed(IoError::from_errno(errno));
    base::UniqueFd copy_fd(::open(copy.c_str(), O_RDONLY | O_CLOEXEC));
    if (!copy_fd) return rewrite_failed(IoError::from_errno(errno));
    if (auto checked = tagio::flac_guard::verify_rewrite(file_fd.get(), copy_fd.get()); !checked)
        return rewrite_failed(checked.error());
    return {};
}

// A trailing APEv2 tag without its header gets one, so the tag library reads it.
Outcome repair_ape_header(const fs::path& copy) {
    base::UniqueFd fd(::open(copy.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd) return rewrite_failed(IoError::from_errno(errno));
    auto flac = tagio::flac_guard::is_flac(fd.get());
    if (!flac) return rewrite_failed(flac.error());
    // A FLAC copy is left as it was made; the header is looked after in other formats only.
    if (*flac) return {};
    if (auto fixed = ape_tag::ensure_header(fd.get()); !fixed) return rewrite_failed(fixed.error());
    return {};
}

}  // namespace

tl::expected<void, std::string> flac_guard::verify_comments(const fs::path& flac,
                                                    const std::vector<std::pair<std::string, std::string>>& written) {
    {
        // TagLib must still accept the file as FLAC. The inner scope closes it before the block is
        // read directly.
        TagLib::FLAC::File file(flac.c_str(), false);
        if (!file.isValid()) return tl::unexpected(rewrite_unreadable(flac));
    }
    // The block itself, not the tag library's view of it: that view regroups the
    // comments by key and folds the keys' case, so a reordered or re-cased
    // comment would pass.
    base::UniqueFd fd(::open(flac.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return rewrite_failed(IoError::from_errno(errno));
    auto block = tagio::read_comment_block(fd.get());
    if (!block) return rewrite_failed(block.error());
    // A file without a comment block counts as an empty list, which passes only when no comments
    // were to be written.
    const auto pairs = *block ? tagio::comment_pairs(**block) : std::vector<std::pair<std::string, std::string>>{};
    // Order, case and duplicates all count: TITLE=A, ARTIST=B written but ARTIST=B, TITLE=A found
    // is an error.
    if (pairs != written) return tl::unexpected(std::string(kCommentsNotKept));
    return {};
}

std::string container_display_name(Container container) {
    switch (container) {
    case Container::Mpeg: return "Mpeg";
    case Container::Aac: return "Aac";
    case Container::Flac: return "Flac";
    case Container::OggFlac: return "OggFlac";
    case Container::Vorbis: return "Vorbis";
    case Container::Opus: return "Opus";
    case Container::Speex: return "Speex";
    case Container::Mp4: return "Mp4";
    case Container::Wav: return "Wav";
    case Container::Aiff: return "Aiff";
    case Container::Ape: return "Ape";
    case Container::WavPack: return "WavPack";
    case Container::Musepack: return "Mpc";
    case Container::Dsf: return "Dsf";
    case Container::Dff: return "Dff";
    }
    return "Unknown";
}

tl::expected<void, std::string> rewrite_via_temp_copy(const fs::path& path, Container container,
                                                      const tagio::TagEdit& edit, const RewriteHooks& hooks) {
    // Capturing by reference is enough, as the saver runs before rewrite_copy_with returns.
    return rewrite_copy_with(
        path, [&](const fs::path& copy) { return save_copy(copy, container, edit); }, hooks);
}

tl::expected<void, std::string> rewrite_copy_with(const fs::path& path, const CopySaver& save,
                                                  const RewriteHooks& hooks) {
    auto lock = tagio::file_write_lock(path);
    // Held until the function returns, so that another writer taking the same lock cannot change
    // the file between the copy and the rename, which would lose its edit.
    std::lock_guard held(lock->mutex);
    auto writable = fs_util::clear_readonly(path);
    if (!writable) return rewrite_failed(writable.error());
    // Opened only to see that the file can be written, and closed at once. The rename needs rights
    // on the folder, not on the file, so it would replace even a file that refuses writing.
    if (auto probe = tagio::open_for_rewrite(path); !probe) return rewrite_failed(probe.error());
    // The guard stands before the copy is made, so a copy that breaks off halfway is covered too.
    tagio::TempCopyGuard copy(tagio::temp_copy_path(path));
    if (auto made = tagio::make_temp_copy(path, copy.path()); !made) return rewrite_failed(made.error());
    // Must come before the saver, whose TagLib parse would otherwise not see an APEv2 tag that
    // lacks its header.
    if (auto fixed = repair_ape_header(copy.path()); !fixed) return fixed;
    try {
        if (auto saved = save(copy.path()); !saved) return saved;
    } catch (const std::exception& e) {
        return tl::unexpected(tagio::format_error_chain(e));
    }
    // Called before the flush and the check, so both cover whatever the hook does to the copy.
    if (hooks.after_save) hooks.after_save(copy.path());
    if (auto flushed = flush_file(copy.path()); !flushed) return flushed;
    if (auto checked = verify_copy(path, copy.path()); !checked) return checked;
    // The rename swaps the file in one step: who opens the path gets the old content or the new,
    // never a part.
    if (auto moved = tagio::rename_with_retry(copy.path(), path); !moved) return rewrite_failed(moved.error());
    // The copy has become the file, so the guard has to let go of its old name.
    copy.keep();
    return {};
}

}  // namespace larkspin::scanner::extract
