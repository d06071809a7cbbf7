#pragma once
// The local cache of network files: one flat folder for every source, a finished
// copy per share file named from its URI, filled while the file is read and
// trimmed to a byte limit, least recently used first. Every failure is a cache
// miss or an abandoned copy; nothing here reports to the user.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/io/cached_file.hpp"
#include "core/netlib/remote_entry.hpp"

namespace larkspin::netlib::cache {

// The cache folder's name under the profile's cache root.
inline constexpr std::string_view kFolderName = "network-audio";

// The first 8 characters of the source id, "-", the first 32 hex digits of the
// BLAKE3 digest of the whole URI, "." and the path's extension (letters and
// digits, at most 8, lower-cased; "bin" when none). None for an invalid URI.
std::optional<std::string> cache_name(std::string_view uri);

struct CachedCopy {
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::filesystem::file_time_type modified;
};
// The finished copy of `uri` in `folder`: a regular file (not a link) of at least
// one byte. Looking does not mark the copy as used: only opening it for playback
// does (fs_util::existing_file_in), since trimming goes by the order of plays,
// and availability checks look at every copy.
std::optional<CachedCopy> cached_file(const std::filesystem::path& folder, std::string_view uri);

// Fills one copy from the byte ranges a reader fetched, in any order; the copy
// takes its final name once every byte is there, and the folder is then trimmed
// to the limit the writer was made with. A writer dropped before then deletes its
// ".in-flight" file. Owned by one reader; not shared between threads.
class CacheWriter {
public:
    void write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) { file_.write_range(offset, bytes); }
    bool is_finished() const noexcept { return file_.is_complete(); }
    const std::filesystem::path& temp_path() const noexcept { return file_.temp_path(); }
    const std::filesystem::path& final_path() const noexcept { return file_.final_path(); }

private:
    friend std::optional<CacheWriter> begin_write(const std::filesystem::path&, std::uint64_t, std::string_view,
                                                  std::uint64_t, std::int64_t);
    explicit CacheWriter(io::CachedFile file) : file_(std::move(file)) {}
    io::CachedFile file_;
};

// Whether a cached copy still matches the share's file: the same size, and the
// share's time unknown (0) or the copy's within 2000 ms of it. A copy whose own
// time is unknown (`copy_modified_ms` none) matches only a share without one.
bool is_fresh(std::uint64_t copy_size, std::optional<std::int64_t> copy_modified_ms, const RemoteEntry& share_file);

// A writer for `uri`, or none when the cache cannot take it: an invalid URI, an
// expected size of 0, a copy that exists already, a folder or file that cannot be
// made. `modified_ms` (the share file's time; 0 or less for none) becomes the
// finished copy's modification time. The caller passes the registry's folder and
// the limit current at this moment.
std::optional<CacheWriter> begin_write(const std::filesystem::path& folder, std::uint64_t limit_bytes,
                                       std::string_view uri, std::uint64_t expected_size, std::int64_t modified_ms);

// Deletes every entry of `folder` whose name begins with the source id's
// 8-character prefix and "-", its in-flight files included; failures are ignored.
void purge_source(const std::filesystem::path& folder, std::string_view source_id);

// Deletes ".in-flight" files left behind by a run that ended while writing; at
// start, before any writer exists.
void sweep_leftovers(const std::filesystem::path& folder);

}  // namespace larkspin::netlib::cache
