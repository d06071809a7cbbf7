/*
 * Names, counts and empties the stream cache's folder. Both walks look at one level only and use
 * lstat, so a link is skipped rather than followed to its target. A listing error ends a walk
 * early, and what was gathered until then still stands.
 */
#include "core/io/cache_folder.hpp"

#include <sys/stat.h>

#include <optional>

#include "core/base/strings.hpp"
#include "core/base/utf8_valid.hpp"
#include "core/io/cached_file.hpp"

namespace larkspin::fs_util {

namespace fs = std::filesystem;

// Dots and other characters are dropped, not treated as an end: ".M4A" gives "m4a" and "tar.gz"
// gives "targz". The limit counts kept characters, not those read.
std::string cache_extension(std::string_view ext) {
    std::string out;
    for (const char c : ext) {
        if (out.size() == 8) break;
        const char lower = base::to_lower_ascii(c);
        if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) out.push_back(lower);
    }
    return out.empty() ? "bin" : out;
}

CacheUsage cache_usage(const fs::path& folder) {
    CacheUsage usage;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        // Only a name that is text can carry the in-flight ending; any other
        // name is a finished entry.
        const std::string name = p.filename().native();
        if (base::is_valid_utf8(name) && name.ends_with(io::kInFlightSuffix)) continue;
        struct stat st{};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        usage.bytes += static_cast<std::uint64_t>(st.st_size);
        ++usage.files;
    }
    return usage;
}

// A failed deletion does not stop the walk, so the remaining files still go; the error then
// replaces the count, even when others were deleted.
tl::expected<std::uint64_t, std::error_code> clear_files(const fs::path& folder) {
    std::uint64_t deleted = 0;
    std::optional<std::error_code> last_failure;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        struct stat st{};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        std::error_code removed;
        // remove returns false without an error when the file has vanished since lstat, which is
        // reported as no such file.
        if (fs::remove(p, removed) && !removed)
            ++deleted;
        else
            last_failure = removed ? removed : std::make_error_code(std::errc::no_such_file_or_directory);
    }
    if (last_failure) return tl::unexpected(*last_failure);
    return deleted;
}

}  // namespace larkspin::fs_util
