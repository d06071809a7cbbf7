#include "app/remote/artwork_cache.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "core/base/process_temp_name.hpp"
#include "core/base/strings.hpp"
#include "core/base/utf8_valid.hpp"
#include "core/text/unicode_space.hpp"

namespace larkspin::remote::artwork {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTemporaryMark = ".part-";

// Pictures are deleted as files only: a folder that happens to carry a
// picture's name is left (fs::remove would take an empty one).
std::error_code remove_file(const fs::path& path) {
    if (::unlink(path.c_str()) == 0) return {};
    return {errno, std::generic_category()};
}

// The size and last-modified time of an entry as the listing has it: the entry
// itself, not what a link points to, and a folder with its own size.
struct ListedEntry {
    std::uint64_t size = 0;
    fs::file_time_type modified;
};

std::optional<ListedEntry> listed_entry(const fs::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    const auto since_epoch = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    const std::chrono::system_clock::time_point modified(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(since_epoch));
    return ListedEntry{static_cast<std::uint64_t>(st.st_size), std::chrono::file_clock::from_sys(modified)};
}

}  // namespace

bool is_image_name(std::string_view name) noexcept {
    if (name.size() < 3) return false;
    return name.ends_with("jpg") || name.ends_with("png") || name.ends_with("webp") || name.ends_with("gif");
}

bool is_temporary_name(std::string_view name) noexcept { return name.find(kTemporaryMark) != std::string_view::npos; }

std::string temporary_name(std::string_view hash, pid_t pid, std::uint64_t n) {
    return std::string(hash) + std::string(kTemporaryMark) + std::to_string(pid) + "-" + std::to_string(n);
}

std::optional<pid_t> temporary_writer(std::string_view name) {
    const auto mark = name.rfind(kTemporaryMark);
    if (mark == std::string_view::npos || mark == 0) return std::nullopt;
    return base::read_writer_tag(name.substr(mark + kTemporaryMark.size()), '-');
}

std::string_view image_extension_for_mime(std::string_view content_type) noexcept {
    const auto essence = text::trim_white_space(content_type.substr(0, content_type.find(';')));
    if (essence == "image/webp") return "webp";
    if (essence == "image/png") return "png";
    if (essence == "image/gif") return "gif";
    return "jpg";
}

image_cache::ImageScan image_cache::scan(const fs::path& folder) {
    ImageScan scan;
    std::error_code ec;
    // A listing that fails part way gives nothing more to read: what was read counts.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // A name that is not text is no picture of ours.
        if (!base::is_valid_utf8(name)) continue;
        const bool temporary = is_temporary_name(name);
        if (!temporary && !is_image_name(name)) continue;
        const auto entry = listed_entry(it->path());
        // Gone since the listing, or not to be examined: passed over, the rest still counts.
        if (!entry) continue;
        scan.total_bytes += entry->size;
        if (temporary) continue;
        ++scan.files;
        scan.images.push_back({it->path(), entry->size, entry->modified});
    }
    std::stable_sort(scan.images.begin(), scan.images.end(),
                     [](const ImageFile& a, const ImageFile& b) { return a.modified < b.modified; });
    return scan;
}

ArtworkCacheInfo cache_stats(const fs::path& folder) {
    const auto scan = image_cache::scan(folder);
    return {scan.total_bytes, scan.files};
}

void prune_cache(const fs::path& folder, std::uint64_t bound) {
    auto scan = image_cache::scan(folder);
    for (const auto& cover : scan.images) {
        if (scan.total_bytes <= bound) return;
        if (!remove_file(cover.path)) scan.total_bytes -= std::min(scan.total_bytes, cover.size);
    }
}

tl::expected<void, std::error_code> clear_cache_files(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        if (ec == std::errc::no_such_file_or_directory) return {};
        return tl::unexpected(ec);
    }
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return tl::unexpected(ec);
        const std::string name = it->path().filename().string();
        // Like the scan: a name that is not text is no picture of ours.
        if (!base::is_valid_utf8(name)) continue;
        if (!is_image_name(name) && !is_temporary_name(name)) continue;
        const std::error_code removed = remove_file(it->path());
        if (removed && removed != std::errc::no_such_file_or_directory) return tl::unexpected(removed);
    }
    if (ec) return tl::unexpected(ec);
    return {};
}

void touch_modified(const fs::path& file) noexcept { (void)::utimensat(AT_FDCWD, file.c_str(), nullptr, 0); }

}  // namespace larkspin::remote::artwork
