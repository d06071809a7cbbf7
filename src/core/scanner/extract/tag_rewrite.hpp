#pragma once
// The tag writers of local audio files: one edit applied to one file, in place
// where the new tag fits the old one's space (ID3v2 of MP3, FLAC comments),
// otherwise through a temporary copy beside the file that is edited, saved,
// flushed, checked (FLAC: nothing but tags changed) and only then renamed over
// the file. Every writer holds the file's process-wide write lock and lifts a
// read-only state for the write, putting it back on every path. Blocking file
// work: call on the blocking pool.
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "core/scanner/tags/taglib_detect.hpp"
#include "core/tagio/tag_edit.hpp"

namespace larkspin::scanner::extract {

inline constexpr const char* kUnrecognisedContainer = "unrecognised audio container";

// Applies `edit` to the file: DFF files are refused ("DFF files have no writable
// tag block in this build"), DSF files get their ID3v2 block rewritten in place,
// MP3, raw AAC and FLAC try the in-place writer first (never for a FLAC cover), every
// other container goes through the temporary copy; "<Name> files are not
// editable in this build" for a container without a writer. A cover above
// tagio::kMaxCoverBytes is refused before the file is touched.
tl::expected<void, std::string> apply_edit_to_file(const std::filesystem::path& path, const tagio::TagEdit& edit);

// Test seams of the temporary-copy rewrite.
struct RewriteHooks {
    // Runs after the copy is saved and before it is checked.
    std::function<void(const std::filesystem::path& copy)> after_save;
};

// The rewrite through a temporary copy for a probed container.
tl::expected<void, std::string> rewrite_via_temp_copy(const std::filesystem::path& path, tags::Container container,
                                                      const tagio::TagEdit& edit, const RewriteHooks& hooks = {});

// Saves the edited tags into the temporary copy at the path given.
using CopySaver = std::function<tl::expected<void, std::string>(const std::filesystem::path& copy)>;

// The same rewrite with the caller's own save step: lock, lifted read-only
// state, copy, save, flush, check, rename. Exceptions of `save` are caught and
// returned as their message chain.
tl::expected<void, std::string> rewrite_copy_with(const std::filesystem::path& path, const CopySaver& save,
                                                  const RewriteHooks& hooks = {});

// In-place writers: true when written, false when the new tag does not fit (the
// file is then unchanged and the caller rewrites it through a copy).
tl::expected<bool, std::string> write_mpeg_id3v2(const std::filesystem::path& path, const tagio::TagEdit& edit);
// The leading ID3v2 tag of a raw AAC (ADTS) stream; false as well when the
// stream has none.
tl::expected<bool, std::string> write_aac_id3v2(const std::filesystem::path& path, const tagio::TagEdit& edit);
tl::expected<bool, std::string> write_flac_in_place(const std::filesystem::path& path, const tagio::TagEdit& edit);

namespace dsf_tags {
// The ID3v2 block of a DSF file, edited and written in place.
tl::expected<void, std::string> apply_edit(const std::filesystem::path& path, const tagio::TagEdit& edit);
}  // namespace dsf_tags

inline constexpr const char* kCommentsNotKept = "the rewritten FLAC does not hold the comments it was given";

namespace flac_guard {

// Reads the FLAC file back and checks that its comments (empty values left out)
// are exactly `written`; else kCommentsNotKept.
tl::expected<void, std::string> verify_comments(const std::filesystem::path& flac,
                                                const std::vector<std::pair<std::string, std::string>>& written);

}  // namespace flac_guard

// The container the file's first bytes show, else its extension's; the read
// error, or kUnrecognisedContainer.
tl::expected<tags::Container, std::string> probe_container(const std::filesystem::path& path);

// The container's name in refusals ("Mpc", "Dff", …).
std::string container_display_name(tags::Container container);

}  // namespace larkspin::scanner::extract
