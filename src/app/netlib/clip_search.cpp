#include "app/netlib/clip_search.hpp"

#include <algorithm>
#include <filesystem>

#include "app/netlib/network_reader.hpp"
#include "app/netlib/timed_calls.hpp"
#include "core/base/netlib_uri.hpp"
#include "core/base/utf8_valid.hpp"
#include "core/scanner/clips/mp4_video.hpp"
#include "core/scanner/clips/pairing.hpp"

namespace larkspin::netlib {
namespace {

constexpr std::uint8_t kEbmlSignature[4] = {0x1A, 0x45, 0xDF, 0xA3};

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c); });
    return out;
}

// The text after the last "." of the last segment, lower-cased; empty without one.
std::string clip_extension(std::string_view path) {
    const auto segment = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
    const auto dot = segment.rfind('.');
    return dot == std::string_view::npos ? std::string() : ascii_lower(segment.substr(dot + 1));
}

bool is_mp4_family(std::string_view extension) { return extension == "mp4" || extension == "m4v" || extension == "mov"; }

}  // namespace

std::optional<std::vector<scanner::clips::ListedEntry>> ClipSearchContext::list(std::string_view folder) {
    auto entries = list_folder_blocking(source_, folder);
    if (!entries) return std::nullopt;
    std::vector<scanner::clips::ListedEntry> out;
    for (const auto& entry : *entries) {
        if (!netlib_uri::is_safe_path(entry.name)) continue;
        std::string path = folder.empty() ? entry.name : std::string(folder) + "/" + entry.name;
        if (!entry.is_dir) known_sizes_[path] = entry.size;
        out.push_back({entry.name, std::filesystem::path(path), entry.is_dir});
    }
    return out;
}

bool ClipSearchContext::is_clip(std::string_view path) {
    if (is_mp4_family(clip_extension(path))) return has_video(path);
    const auto head = read_range_blocking(source_, path, 0, 4);
    return head && head->size() == 4 && std::equal(head->begin(), head->end(), std::begin(kEbmlSignature));
}

bool ClipSearchContext::has_video(std::string_view path) {
    std::uint64_t size = 0;
    if (const auto known = known_sizes_.find(std::string(path)); known != known_sizes_.end()) {
        size = known->second;
    } else {
        const auto listed = stat_blocking(source_, path);
        if (!listed || listed->is_dir) return false;
        size = listed->size;
    }
    NetworkReader reader(source_, std::string(path), size);
    return scanner::clips::has_video_track(reader);
}

std::optional<std::string> search_folder(ClipSearchContext& context, const std::vector<scanner::clips::ListedEntry>& entries,
                                         std::string_view track_stem, std::string_view track_path) {
    for (const auto* entry : scanner::clips::clip_candidates(entries, track_stem, std::filesystem::path(track_path)))
        if (context.is_clip(entry->path.string())) return entry->path.string();
    return std::nullopt;
}

std::optional<std::pair<std::string, ClipPlace>> find_for_track(ClipSearchContext& context, std::string_view folder,
                                                                std::optional<std::string_view> parent_name,
                                                                std::string_view track_path,
                                                                std::string_view file_name) {
    const auto dot = file_name.rfind('.');
    const std::string_view stem = dot == std::string_view::npos ? file_name : file_name.substr(0, dot);
    if (stem.empty() || !base::is_valid_utf8(stem)) return std::nullopt;
    if (!(parent_name && scanner::clips::is_clips_folder_name(*parent_name))) {
        if (const auto entries = context.list(folder)) {
            if (auto beside = search_folder(context, *entries, stem, track_path))
                return std::pair{std::move(*beside), ClipPlace::Beside};
            for (const auto* clips : scanner::clips::clips_folders(*entries)) {
                const auto inner = context.list(clips->path.string());
                if (!inner) continue;
                if (auto found = search_folder(context, *inner, stem, track_path))
                    return std::pair{std::move(*found), ClipPlace::ClipsFolder};
            }
        }
    }
    if (is_mp4_family(clip_extension(track_path)) && context.has_video(track_path))
        return std::pair{std::string(track_path), ClipPlace::TrackItself};
    return std::nullopt;
}

}  // namespace larkspin::netlib
