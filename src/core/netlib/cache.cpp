/*
 * Names, finds, writes and clears cached copies in one flat folder. The name derived from a URI is
 * the only link between a share file and its copy: lookup and writing both compute it afresh, and
 * no index is kept. Its source prefix lets a purge find a source's files by name alone. Filesystem
 * errors end as an empty result or a skipped entry.
 */
#include "core/netlib/cache.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "core/base/netlib_uri.hpp"
#include "core/hash/blake3.hpp"
#include "core/io/cache_folder.hpp"
#include "core/io/existing_file.hpp"

namespace larkspin::netlib::cache {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSourcePrefixLength = 8;
constexpr std::size_t kHashDigits = 32;

// The text after the last "." of the last segment; none for a name whose only dot
// is its first character.
std::string_view extension_of(std::string_view path) {
    // Cutting at the last slash first keeps a dot in a folder name out: "live.old/track" has no
    // extension, not "old/track".
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

// Used both to name copies and to purge them, so the two must change together. The dash ends the
// match: a short id "ab" gives "ab-", which does not match a name starting "abc-".
std::string source_prefix(std::string_view source_id) {
    return std::string(source_id.substr(0, kSourcePrefixLength)) + "-";
}

std::optional<fs::file_time_type> file_time_of(std::int64_t modified_ms) {
    if (modified_ms < 1) return std::nullopt;
    const auto since_epoch = std::chrono::system_clock::time_point(std::chrono::milliseconds(modified_ms));
    // The file clock may count from another epoch than the system clock, hence the conversion
    // rather than a plain cast of the number.
    return std::chrono::time_point_cast<fs::file_time_type::duration>(fs::file_time_type::clock::from_sys(since_epoch));
}

}  // namespace

std::optional<std::string> cache_name(std::string_view uri) {
    const auto parsed = netlib_uri::parse(uri);
    if (!parsed) return std::nullopt;
    const std::string digest = blake3::hex(blake3::hash(uri)).substr(0, kHashDigits);
    return source_prefix(parsed->source_id) + digest + "." + fs_util::cache_extension(extension_of(parsed->path));
}

std::optional<CachedCopy> cached_file(const fs::path& folder, std::string_view uri) {
    const auto name = cache_name(uri);
    if (!name) return std::nullopt;
    auto path = fs_util::present_file_in(folder, *name);
    if (!path) return std::nullopt;
    // The file can vanish after the presence check; the error_code overloads turn that into a miss
    // instead of an exception.
    std::error_code ec;
    const auto size = fs::file_size(*path, ec);
    if (ec) return std::nullopt;
    const auto modified = fs::last_write_time(*path, ec);
    if (ec) return std::nullopt;
    return CachedCopy{std::move(*path), size, modified};
}

std::optional<CacheWriter> begin_write(const fs::path& folder, std::uint64_t limit_bytes, std::string_view uri,
                                       std::uint64_t expected_size, std::int64_t modified_ms) {
    if (folder.empty()) return std::nullopt;
    const auto name = cache_name(uri);
    if (!name) return std::nullopt;
    auto file = io::CachedFile::create(folder, *name, expected_size, limit_bytes, file_time_of(modified_ms),
                                       io::CachedFile::Unfinished::Delete);
    if (!file) return std::nullopt;
    return CacheWriter(std::move(*file));
}

bool is_fresh(std::uint64_t copy_size, std::optional<std::int64_t> copy_modified_ms, const RemoteEntry& share_file) {
    constexpr std::int64_t kLargestTimeDifferenceMs = 2000;
    if (copy_size != share_file.size) return false;
    // Without a share time, the equal size alone decides.
    if (share_file.modified_ms == 0) return true;
    if (!copy_modified_ms) return false;
    const std::int64_t copy_ms = std::max<std::int64_t>(*copy_modified_ms, 0);  // before 1970 counts as 0
    // Subtracting the smaller from the larger allows a difference in either direction: 10000
    // against 11500 gives 1500 and is fresh, against 12001 gives 2001 and is stale.
    const std::int64_t difference = copy_ms > share_file.modified_ms ? copy_ms - share_file.modified_ms
                                                                     : share_file.modified_ms - copy_ms;
    return difference <= kLargestTimeDifferenceMs;
}

void purge_source(const fs::path& folder, std::string_view source_id) {
    // An empty id would give the prefix "-" and match names of no particular source.
    if (source_id.empty()) return;
    const std::string prefix = source_prefix(source_id);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->path().filename().string().starts_with(prefix)) continue;
        // Kept apart from ec, which steers the loop: one file that cannot be removed must not stop
        // the rest.
        std::error_code ignored;
        fs::remove(it->path(), ignored);
    }
}

void sweep_leftovers(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->path().filename().native().ends_with(io::kInFlightSuffix)) continue;
        struct stat st{};
        // lstat looks at the entry itself, so a link or folder with the suffix is left in place.
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        std::error_code ignored;
        fs::remove(it->path(), ignored);
    }
}

}  // namespace larkspin::netlib::cache
