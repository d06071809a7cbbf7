/*
 * Parses the ID3v2 tag at offset 0 with TagLib and shows it to a callback or writes an edited one
 * back. with_leading_tag is the path the three entry points share: it looks for the magic, parses,
 * checks the claimed length and then runs the caller's step on the tag and its place, or on an
 * empty tag and no place. save_leading_id3v2 swaps the old tag's byte range for a newly encoded
 * tag, while write_aac_id3v2 hands the frames to the in-place writer and reports whether that
 * wrote them.
 */
#include "core/scanner/extract/leading_id3v2.hpp"

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

#include "core/base/error.hpp"
#include "core/base/unique_fd.hpp"
#include "core/media/file_source.hpp"
#include "core/scanner/extract/in_place_session.hpp"
#include "core/scanner/extract/tag_rewrite.hpp"
#include "core/scanner/extract/taglib_tag_edits.hpp"
#include "core/scanner/tags/stream_only_file.hpp"
#include "core/scanner/tags/taglib_stream.hpp"
#include "core/tagio/error_chain.hpp"
#include "core/tagio/fd_io.hpp"
#include "core/tagio/id3v2_in_place.hpp"

namespace larkspin::scanner::extract {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLeadingTagPadding = 1024;

// Where the stream's leading tag lies: its whole length (header, body and any
// footer), 0 when the stream does not start with one.
struct LeadingTagPlace {
    // The defaults describe a file without a tag: zero old bytes to replace, and version 2.4 for
    // the tag that is put in.
    std::uint64_t length = 0;
    std::uint8_t major = 4;
};

tl::expected<bool, std::string> starts_with_id3(media::ReadSeek& source) {
    std::array<std::uint8_t, 3> magic{};
    if (auto at = source.seek(media::Whence::Start, 0); !at) return tl::unexpected(at.error().display());
    auto got = media::read_fully(source, magic);
    if (!got) return tl::unexpected(got.error().display());
    // A source shorter than three bytes counts as one without a tag, not as a read error.
    return *got == magic.size() && std::memcmp(magic.data(), "ID3", 3) == 0;
}

// Reads the source's leading tag into a TagLib tag (an empty one for none) and
// runs `use` on it with where it lies.
template <class Use>
tl::expected<void, std::string> with_leading_tag(media::ReadSeek& source, const fs::path& name, Use&& use) {
    auto present = starts_with_id3(source);
    if (!present) return tl::unexpected(std::move(present.error()));
    tags::ReadSeekStream stream(source, name.string());
    tags::StreamOnlyFile file(&stream);
    if (!*present) {
        TagLib::ID3v2::Tag empty;
        return use(empty, std::optional<LeadingTagPlace>{});
    }
    TagLib::ID3v2::Tag tag(&file, 0);
    // TagLib's constructor returns no error, so the stream keeps the first one. Unasked, a failed
    // read would pass for a tag with fewer frames, and saving it would drop the frames that were
    // not read.
    if (stream.first_error()) return tl::unexpected(*stream.first_error());
    const auto length = static_cast<std::uint64_t>(tag.header()->completeTagSize());
    // The length comes from the tag's own header and later decides how many bytes are replaced. A
    // header that claims 5,000 bytes in a file of 3,000 is refused here, before `use` can edit
    // anything.
    if (length > static_cast<std::uint64_t>(stream.length()))
        return tl::unexpected("the ID3v2 tag of " + name.string() + " claims more bytes than the file holds");
    // Only version 2.3 is kept; a 2.2 tag goes on as 2.4, as does a 2.4 one.
    const std::uint8_t major = tag.header()->majorVersion() == 3 ? 3 : 4;
    return use(tag, std::optional<LeadingTagPlace>{LeadingTagPlace{length, major}});
}

// The tag as it is stored: header, frames and padding; empty for no frames.
tl::expected<std::vector<std::uint8_t>, std::string> encoded_tag(TagLib::ID3v2::Tag& tag, std::uint8_t major) {
    const auto frames = id3v2_frame_bytes(tag, major);
    // An empty result means that the tag is to be taken out, so no header with nothing but padding
    // is left behind.
    if (frames.empty()) return std::vector<std::uint8_t>{};
    auto encoded = tagio::encode_id3v2(frames, major, kLeadingTagPadding);
    // There are frames at this point, so an empty encoding is a failure. Passed on as it is, it
    // would look like the removal above and delete the old tag.
    if (encoded.empty()) return tl::unexpected(std::string("the edited ID3v2 tag is too large to store"));
    return encoded;
}

}  // namespace

// The tag lives only while `look` runs, so the pointer must not be kept. An exception from parsing
// or from `look` comes back as error text.
tl::expected<void, std::string> look_at_leading_id3v2(const fs::path& path,
                                                      const std::function<void(const TagLib::ID3v2::Tag*)>& look) {
    auto source = media::FileSource::open(path.string());
    if (!source) return tl::unexpected(source.error().display());
    try {
        return with_leading_tag(**source, path,
                                [&](const TagLib::ID3v2::Tag& tag,
                                    const std::optional<LeadingTagPlace>& at) -> tl::expected<void, std::string> {
                                    look(at ? &tag : nullptr);
                                    return {};
                                });
    } catch (const std::exception& e) {
        return tl::unexpected(tagio::format_error_chain(e));
    }
}

// One descriptor serves the reading and the replacing. An exception from TagLib or from the editor
// is not turned into an error here but passes to the caller.
tl::expected<void, std::string> save_leading_id3v2(const fs::path& copy, const Id3v2Editor& edit, bool only_existing) {
    base::UniqueFd fd(::open(copy.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd) return tl::unexpected(IoError::from_errno(errno).message);
    const auto source = media::FileSource::borrow(fd.get());
    return with_leading_tag(*source, copy,
                            [&](TagLib::ID3v2::Tag& tag,
                                const std::optional<LeadingTagPlace>& at) -> tl::expected<void, std::string> {
                                // Tested before the editor runs, so with `only_existing` the
                                // editor is not called for a file without a tag.
                                if (!at && only_existing) return {};
                                if (!edit(tag)) return {};
                                const LeadingTagPlace old = at.value_or(LeadingTagPlace{});
                                auto bytes = encoded_tag(tag, old.major);
                                if (!bytes) return tl::unexpected(std::move(bytes.error()));
                                // With no old tag the replaced range is empty and the new bytes go
                                // in ahead of the audio; with no new bytes the old tag's range is
                                // cut out.
                                if (auto written = tagio::replace_range(fd.get(), 0, old.length, *bytes); !written)
                                    return tl::unexpected(written.error().message);
                                return {};
                            });
}

// True when the tag was written in place; false, with no error, when the file has no leading tag
// or the in-place writer did not write. The session stays in scope to the end, so the lock covers
// both the read and the write.
tl::expected<bool, std::string> write_aac_id3v2(const fs::path& path, const tagio::TagEdit& edit) {
    auto session = open_in_place(path);
    if (!session) return tl::unexpected(std::move(session.error()));
    const int fd = (*session)->file.fd();
    bool written = false;
    try {
        // The tag is read through the descriptor that the write goes through.
        const auto source = media::FileSource::borrow(fd);
        auto done = with_leading_tag(
            *source, path,
            [&](TagLib::ID3v2::Tag& tag, const std::optional<LeadingTagPlace>& at) -> tl::expected<void, std::string> {
                if (!at) return {};
                edit_id3v2_tag(tag, edit);
                auto in_place = tagio::write_id3v2_in_place(fd, id3v2_frame_bytes(tag, at->major), at->major);
                if (!in_place) return tl::unexpected(in_place.error().message);
                written = *in_place;
                return {};
            });
        if (!done) return tl::unexpected(std::move(done.error()));
    } catch (const std::exception& e) {
        return tl::unexpected(tagio::format_error_chain(e));
    }
    return written;
}

}  // namespace larkspin::scanner::extract
