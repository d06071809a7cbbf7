#include "core/artwork/motion_cache/cache_folder.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/base/utf8_valid.hpp"

namespace larkspin::motion_cache {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kVideoSuffix = ".mp4";

struct CachedVideo {
    fs::path path;
    std::uint64_t size = 0;
    fs::file_time_type written;
};

// Calls `visit` with every entry of `folder` that can be read; nothing when the
// folder cannot be listed.
template <typename Visit>
void for_each_entry(const fs::path& folder, Visit&& visit) noexcept {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return;
        visit(*it);
    }
}

// Sub-folders are never removed, whatever their name (an empty one would go).
bool is_folder(const fs::directory_entry& entry) {
    std::error_code ec;
    return entry.is_directory(ec);
}

bool name_ends_with(const fs::directory_entry& entry, std::string_view suffix) {
    if (is_folder(entry)) return false;
    const std::string name = entry.path().filename().string();
    return base::is_valid_utf8(name) && name.ends_with(suffix);
}

void remove_abandoned_parts(const fs::path& folder, fs::file_time_type now) noexcept {
    for_each_entry(folder, [&](const fs::directory_entry& entry) {
        if (!name_ends_with(entry, kPartSuffix)) return;
        std::error_code ec;
        const auto written = entry.last_write_time(ec);
        // A time in the future is left alone: the age is not known.
        if (ec || written > now) return;
        if (now - written >= std::chrono::seconds(kAbandonedPartSeconds)) fs::remove(entry.path(), ec);
    });
}

std::vector<CachedVideo> cached_videos(const fs::path& folder) noexcept {
    std::vector<CachedVideo> videos;
    for_each_entry(folder, [&](const fs::directory_entry& entry) {
        const std::string extension = entry.path().extension().string();
        if (extension != kVideoSuffix || is_folder(entry)) return;
        std::error_code ec;
        const auto size = entry.file_size(ec);
        if (ec) return;
        const auto written = entry.last_write_time(ec);
        if (ec) return;
        videos.push_back(CachedVideo{entry.path(), size, written});
    });
    return videos;
}

}  // namespace

void prune(const fs::path& folder, std::uint64_t budget) noexcept {
    remove_abandoned_parts(folder, fs::file_time_type::clock::now());
    auto videos = cached_videos(folder);
    std::uint64_t total = 0;
    for (const auto& video : videos) total += video.size;
    if (total <= budget) return;
    std::stable_sort(videos.begin(), videos.end(),
                     [](const CachedVideo& a, const CachedVideo& b) { return a.written < b.written; });
    for (const auto& video : videos) {
        if (total <= budget) return;
        std::error_code ec;
        // A video held open elsewhere may refuse; the next oldest goes instead.
        if (fs::remove(video.path, ec) && !ec) total -= std::min(total, video.size);
    }
}

void clear_dir(const fs::path& folder) noexcept {
    for_each_entry(folder, [](const fs::directory_entry& entry) {
        if (!name_ends_with(entry, kVideoSuffix) && !name_ends_with(entry, kPartSuffix)) return;
        std::error_code ec;
        fs::remove(entry.path(), ec);
    });
}

DirStats dir_stats(const fs::path& folder) noexcept {
    DirStats stats;
    for_each_entry(folder, [&](const fs::directory_entry& entry) {
        // Bytes that are not UTF-8 cannot form either suffix, so the raw name is compared.
        const std::string name = entry.path().filename().string();
        const bool video = name.ends_with(kVideoSuffix);
        if (!video && !name.ends_with(kPartSuffix)) return;
        std::error_code ec;
        const auto size = entry.file_size(ec);
        if (!ec) stats.total_bytes += size;
        if (video) ++stats.video_count;
    });
    return stats;
}

}  // namespace larkspin::motion_cache
