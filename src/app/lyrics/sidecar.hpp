#pragma once
// Sidecar lyrics files: the audio file's stem with the extension txt, lrc or
// ttml, beside the audio file (or, when looking, in a "lyrics" subfolder of its
// folder). Blocking file work; callers run it on the blocking pool.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "core/lyrics/format.hpp"

namespace larkspin::lyrics {

// One lyrics file read beside an audio file: the caller's slot number (0 txt,
// 1 lrc, 2 ttml), its decoded text trimmed of white space (never empty) and
// when it was last changed, when that can be read.
struct SidecarText {
    std::uint64_t index = 0;
    std::optional<std::filesystem::file_time_type> modified;
    std::string text;
};

// The file's text as a lyrics file is read (lyrics_file.hpp: byte-order marks,
// legacy encodings); none without a path, for an unreadable, oversized or
// non-text file or a blank text.
std::optional<SidecarText> read_sidecar_candidate(std::uint64_t index,
                                                  const std::optional<std::filesystem::path>& path);

}  // namespace larkspin::lyrics

namespace larkspin::lyrics::sidecar {

// A candidate that survived the checks, with what ranks it.
struct SidecarCandidate {
    SidecarText file;
    Format format = Format::Plain;  // as detected from the text
    std::uint8_t sync_level = 0;    // 0 unsynced, 1 line-synced, 2 word-synced
};

// Where the sidecar of `audio` for `format` goes: the audio file's folder, its
// stem and txt (plain), lrc (LRC and enhanced LRC) or ttml. None without a folder
// part, without a stem, or for a stem that is not valid UTF-8.
std::optional<std::filesystem::path> path_for(const std::filesystem::path& audio, Format format);

// The best timed sidecar of `audio`: its own folder first, then its "lyrics"
// subfolders (any ASCII case) in listing order. Never fails.
std::optional<SidecarCandidate> find(const std::filesystem::path& audio);

// The lyrics files of the folders a walk over many tracks looks in (the
// library's lyrics prefetch), so that a folder is listed once however many of
// its tracks are asked for: listed for each, a folder of N tracks cost N times
// N names. A folder keeps only its lyrics files and "lyrics" subfolders, the
// last few folders are kept, and a folder is listed again once it changed (an
// added, removed or renamed file moves its time on). One thread at a time.
class FolderListings {
public:
    struct Folder;

    FolderListings();
    ~FolderListings();
    FolderListings(const FolderListings&) = delete;
    FolderListings& operator=(const FolderListings&) = delete;

    // The folder's lyrics files as they are now: kept, or listed anew.
    std::shared_ptr<const Folder> folder(const std::filesystem::path& path);

private:
    struct Kept;
    std::unique_ptr<Kept> kept_;
};

// find, with each folder's files through `folders`: the same answer.
std::optional<SidecarCandidate> find(const std::filesystem::path& audio, FolderListings& folders);

// How many folders the look-ups for sidecar files have listed in this process.
// A folder listed for each of its tracks costs the square of its size in names
// read, which no timing shows on a small folder; a check of how often a walk
// lists a folder counts these.
std::uint64_t folder_listings_made();

// The best candidate named `stem` (any ASCII case) in one folder.
std::optional<SidecarCandidate> find_in_folder(const std::filesystem::path& folder, std::string_view stem);

// Replaces the sidecar of `audio` for `format` whole (a user's save).
tl::expected<void, AppError> write(const std::filesystem::path& audio, std::string_view content, Format format);

// Creates the sidecar of fetched lyrics unless the audio file has one already;
// never replaces a file. Failures are logged at debug level and dropped.
void export_file(const std::filesystem::path& audio, std::string_view content, Format format);

// Whether a text detected as TTML may stand as a sidecar: well-formed XML whose
// root is `tt` (any prefix) with some text inside a `p` element.
bool is_usable_ttml(std::string_view text);

// The id of the process that wrote `name` when it is the partial file a
// sidecar's write goes through (a txt, lrc or ttml target); none otherwise.
std::optional<pid_t> partial_writer(std::string_view name);

}  // namespace larkspin::lyrics::sidecar
