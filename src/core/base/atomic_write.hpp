#pragma once
// Replacing a file as a whole: the bytes go to a uniquely named sibling (the
// partial) that is then renamed over the target, so a reader sees the old content
// or the new one, never a mix. Several threads and processes may write one target
// at once; the last rename wins. Blocking file I/O; any thread.
//
// Partial names: "<stem>.<pid>-<n>.<ext>.partial" ("cover.4711-0.jpg.partial"), or
// "<name>.<pid>-<n>.partial" for a name without a stem and an extension.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::atomic_write {

inline constexpr std::string_view kPartialSuffix = ".partial";

// A newly created partial, open for reading and writing. Closes it when dropped
// (the file itself stays; the writer removes or renames it).
class PartialFile {
public:
    PartialFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    PartialFile(PartialFile&& other) noexcept;
    PartialFile& operator=(PartialFile&&) = delete;
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    ~PartialFile();

    const std::filesystem::path& path() const { return path_; }
    // The open descriptor (-1 once closed), for writers that stream into it.
    int fd() const { return fd_; }
    tl::expected<void, IoError> write_all(std::span<const std::uint8_t> bytes);
    tl::expected<void, IoError> sync();
    tl::expected<void, IoError> close();

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

// The sibling name of `target` for `tag` and `suffix`.
std::filesystem::path sibling_name(const std::filesystem::path& target, std::string_view tag, std::string_view suffix);

// Creates a partial beside `target` with `mode` (up to 16 fresh names; "no free
// partial name", an error without a system code, when all of them exist). Never
// opens an existing file or a link.
tl::expected<PartialFile, IoError> create_partial(const std::filesystem::path& target, mode_t mode = 0644);

// The id of the process that made `name` when it is a partial name of `target`
// (any tag of digits, "-", digits); none for every other name and for an id too
// large to be a process id.
std::optional<pid_t> partial_writer(const std::filesystem::path& target, std::string_view name);

// What a partial's name tells without knowing its target: the target's file name
// and the id of the process that wrote it ("cover.4711-0.jpg.partial": "cover.jpg"
// and 4711). None for every name that create_partial would not make for some
// target, and for an id too large to be a process id. For sweeps of folders
// that only this program writes.
struct PartialName {
    std::string target_name;
    pid_t writer = 0;
};
std::optional<PartialName> read_partial_name(std::string_view name);

// Deletes partials of `target` in `folder` whose last change is more than a day
// old. Every failure is ignored.
void remove_stale_partials(const std::filesystem::path& target, const std::filesystem::path& folder);

// Moves `partial` over `target` in one step (a rename, which replaces any file of
// that name atomically).
tl::expected<void, IoError> replace(const std::filesystem::path& partial, const std::filesystem::path& target);

// Flushes the folder's own entry list to disk, so a rename into it survives a
// crash.
tl::expected<void, IoError> sync_folder(const std::filesystem::path& folder);

// Creates the folder, drops day-old partials, writes and flushes the bytes to disk
// and swaps them in. The partial never survives a failure.
tl::expected<void, IoError> write_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// The steps of write_with around the caller's writer: the partial of `target`
// after creating the folder and dropping day-old partials of the target; then
// flush, close, rename over the target and flush of the folder, or the removal
// of the partial.
tl::expected<PartialFile, IoError> begin_partial(const std::filesystem::path& target);
tl::expected<void, IoError> commit_partial(PartialFile partial, const std::filesystem::path& target);
void discard_partial(PartialFile partial);

// write_file with the content produced by `writer`, which receives the open,
// empty partial (PartialFile&) and returns tl::expected<void, E>; E must be
// constructible from IoError. A writer's failure is returned unchanged; every
// other failure is the IoError converted to E. The target holds the old content
// or the complete new one, and no partial of this write survives. Blocking.
template <class E, class Writer>
tl::expected<void, E> write_with(const std::filesystem::path& target, Writer&& writer) {
    auto partial = begin_partial(target);
    if (!partial) return tl::unexpected(E(std::move(partial.error())));
    tl::expected<void, E> written = std::forward<Writer>(writer)(*partial);
    if (!written) {
        discard_partial(std::move(*partial));
        return written;
    }
    if (auto committed = commit_partial(std::move(*partial), target); !committed)
        return tl::unexpected(E(std::move(committed.error())));
    return {};
}

// For files named after their content: true when written, false when the target
// already is a regular file of exactly this length (only the length is compared)
// or became one while this write failed. No flush, no stale-partial sweep.
tl::expected<bool, IoError> write_bytes(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

}  // namespace larkspin::atomic_write
