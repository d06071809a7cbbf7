#include "core/scanner/clips/track_clip.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/scanner/clips/mp4_video.hpp"
#include "core/scanner/clips/pairing.hpp"
#include "core/scanner/clips/path_keys.hpp"

namespace larkspin::scanner::clips {

namespace {

namespace fs = std::filesystem;

// In order of preference.
constexpr std::array<std::string_view, 5> kClipExtensions = {"mp4", "m4v", "mov", "webm", "mkv"};
constexpr std::array<std::uint8_t, 4> kEbmlMagic = {0x1A, 0x45, 0xDF, 0xA3};

bool clips_is_mp4_family(std::string_view extension) {
    return extension == "mp4" || extension == "m4v" || extension == "mov";
}

bool clips_starts_with_ebml(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<char, 4> head{};
    if (!in.read(head.data(), head.size())) return false;
    return std::equal(head.begin(), head.end(), kEbmlMagic.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

struct TrackClipCandidate {
    fs::path path;
    std::size_t extension_rank = 0;
    bool exact_case = false;
};

// The first video file in `folder` whose stem equals the track's stem, lower-cased.
std::optional<TrackClip> clips_clip_in_folder(const fs::path& folder, const fs::path& track, ClipPlace place) {
    const auto track_stem = track.stem().string();
    const auto track_key = paths::lowercase_stem(track);
    if (!track_key) return std::nullopt;
    std::error_code ec;
    fs::directory_iterator entries(folder, ec);
    if (ec) return std::nullopt;
    std::vector<TrackClipCandidate> candidates;
    for (const auto& entry : entries) {
        std::error_code kind_ec;
        if (entry.is_directory(kind_ec) || entry.path() == track) continue;
        const auto extension = paths::lowercase_extension(entry.path());
        if (!extension) continue;
        const auto rank = std::find(kClipExtensions.begin(), kClipExtensions.end(), *extension);
        if (rank == kClipExtensions.end() || paths::lowercase_stem(entry.path()) != track_key) continue;
        candidates.push_back({entry.path(), static_cast<std::size_t>(rank - kClipExtensions.begin()),
                              entry.path().stem().string() == track_stem});
    }
    std::sort(candidates.begin(), candidates.end(), [](const TrackClipCandidate& a, const TrackClipCandidate& b) {
        if (a.extension_rank != b.extension_rank) return a.extension_rank < b.extension_rank;
        if (a.exact_case != b.exact_case) return a.exact_case;
        return a.path.native() < b.path.native();
    });
    for (const auto& candidate : candidates)
        if (is_video_file(candidate.path)) return TrackClip{candidate.path, candidate.exact_case, place};
    return std::nullopt;
}

// The "clips" sub-folders of `folder`: "Clips" first, the other spellings in byte
// order of their names.
std::vector<fs::path> clips_subfolders_of(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator entries(folder, ec);
    if (ec) return {};
    std::vector<fs::path> found;
    for (const auto& entry : entries) {
        std::error_code kind_ec;
        if (entry.is_directory(kind_ec) && is_clips_folder_name(entry.path().filename().string()))
            found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
        const bool a_first = a.filename() == "Clips";
        const bool b_first = b.filename() == "Clips";
        if (a_first != b_first) return a_first;
        return a.filename().native() < b.filename().native();
    });
    return found;
}

}  // namespace

bool is_video_file(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    if (ec || fs::is_directory(status) || fs::is_symlink(status)) return false;
    const auto extension = paths::lowercase_extension(path);
    if (!extension) return false;
    if (clips_is_mp4_family(*extension)) return mp4_has_video(path);
    if (*extension == "mkv" || *extension == "webm") return clips_starts_with_ebml(path);
    return false;
}

std::optional<TrackClip> find_track_clip(const fs::path& track) {
    const fs::path folder = track.parent_path();
    if (!is_clips_folder_name(folder.filename().string())) {
        if (auto beside = clips_clip_in_folder(folder, track, ClipPlace::BesideTrack)) return beside;
        for (const auto& clips_folder : clips_subfolders_of(folder))
            if (auto below = clips_clip_in_folder(clips_folder, track, ClipPlace::ClipsFolder)) return below;
    }
    const auto extension = paths::lowercase_extension(track);
    if (extension && clips_is_mp4_family(*extension) && mp4_has_video(track))
        return TrackClip{track, true, ClipPlace::TrackItself};
    return std::nullopt;
}

}  // namespace larkspin::scanner::clips
