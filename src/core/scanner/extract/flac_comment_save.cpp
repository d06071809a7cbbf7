#include "core/scanner/extract/flac_comment_save.hpp"

#include <fcntl.h>

#include <cerrno>

#include "core/base/error.hpp"
#include "core/base/unique_fd.hpp"
#include "core/scanner/extract/tag_rewrite.hpp"
#include "core/scanner/extract/taglib_tag_edits.hpp"
#include "core/tagio/flac_blocks.hpp"

namespace larkspin::scanner::extract {

namespace {

// The comments written into the metadata blocks where they fit, else into a
// grown region; false when neither applies.
tl::expected<bool, std::string> write_flac_comment_blocks(int fd, TagLib::Ogg::XiphComment& comment) {
    const auto comments = block_comments(comment);
    if (!comments) return false;
    const auto body = tagio::flac_blocks::encode_comments(*comments);
    if (!body) return false;
    auto written = tagio::flac_blocks::rewrite_in_place(fd, *body);
    if (!written) return tl::unexpected(written.error().message);
    if (*written) return true;
    auto grown = tagio::grow_comments_region(fd, *body);
    if (!grown) return tl::unexpected(grown.error().message);
    return *grown;
}

}  // namespace

tl::expected<void, std::string> flac_guard::save_with_tag_writer(const std::filesystem::path& copy,
                                                                 TagLib::FLAC::File& file) {
    // The tag library writes back an ID3v2 tag it read in front of the stream;
    // its fields already are in the comments (or were never used), and a copy
    // left there would hold the old tags after every edit.
    file.strip(TagLib::FLAC::File::ID3v2);
    if (!file.save()) return tl::unexpected("the tags of " + copy.string() + " could not be saved");
    return {};
}

tl::expected<void, std::string> flac_guard::save_and_verify_comments(const std::filesystem::path& copy,
                                                                     TagLib::FLAC::File& file) {
    if (auto saved = save_with_tag_writer(copy, file); !saved) return saved;
    return verify_comments(copy, comment_pairs(*file.xiphComment(true)));
}

tl::expected<void, std::string> flac_blocks::save_flac(const std::filesystem::path& copy, TagLib::FLAC::File& file,
                                                       TagLib::Ogg::XiphComment& comment) {
    base::UniqueFd fd(::open(copy.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd) return tl::unexpected(IoError::from_errno(errno).message);
    auto in_blocks = write_flac_comment_blocks(fd.get(), comment);
    if (!in_blocks) return tl::unexpected(std::move(in_blocks.error()));
    fd.reset();
    if (!*in_blocks) return flac_guard::save_and_verify_comments(copy, file);
    return flac_guard::verify_comments(copy, comment_pairs(comment));
}

}  // namespace larkspin::scanner::extract
