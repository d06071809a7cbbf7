/*
 * Picks the clips of a walk in two stages, names first and contents second. clip_candidates
 * indexes the whole list before it tests a single MP4 name, because a partner may come later in
 * the walk than its clip. The two confirm functions then open the files behind the indices it
 * returned, which are valid only against that same list, and insert into the caller's set without
 * clearing it.
 */
#include "core/scanner/clips/pairing.hpp"

#include <algorithm>
#include <optional>

#include "core/base/netlib_uri.hpp"
#include "core/base/strings.hpp"
#include "core/scanner/clips/mp4_video.hpp"
#include "core/scanner/clips/path_keys.hpp"

namespace larkspin::scanner::clips {

namespace {

constexpr std::string_view kMp4Extension = "mp4";
constexpr std::string_view kMp4Dotted = ".mp4";

// The folder and the stem, apart by a NUL that no path holds.
std::string clips_pairing_key(const std::filesystem::path& folder, const std::string& lower_stem) {
    // For /m/Song.flac the key is "/m", the NUL, then "song". Joined directly, folder /ma with
    // stem b and folder /m with stem ab would both read "/mab".
    return folder.string() + '\0' + lower_stem;
}

std::optional<std::string> clips_name_key_of(const std::filesystem::path& path) {
    if (!path.has_parent_path()) return std::nullopt;
    auto stem = paths::lowercase_stem(path);
    if (!stem) return std::nullopt;
    return clips_pairing_key(path.parent_path(), *stem);
}

bool clips_is_mp4_name(std::string_view text) {
    // Every walked file is asked; only a name ending in ".mp4" in some letter
    // case can have that extension, and the rest are told so without a split.
    if (text.size() < kMp4Extension.size() + 1 ||
        !base::equals_ignore_ascii_case(text.substr(text.size() - kMp4Extension.size() - 1), kMp4Dotted))
        return false;
    // The bare name ".mp4" passes the test above but has no extension by the path rules, so the
    // empty optional compares unequal and the answer is false.
    return paths::lowercase_extension(std::filesystem::path(text)) == kMp4Extension;
}

}  // namespace

bool is_clips_folder_name(std::string_view name) { return base::equals_lower_ascii(name, "clips"); }

bool is_clip_candidate(const std::filesystem::path& mp4, const NameIndex& all_files, const NameIndex& non_mp4_files) {
    const auto key = clips_name_key_of(mp4);
    if (!key) return false;
    // Only keys of other file types are looked up here, so Song.mp4 and song.MP4 in one folder do
    // not pair with each other.
    if (non_mp4_files.contains(*key)) return true;
    const std::filesystem::path folder = mp4.parent_path();
    if (!is_clips_folder_name(folder.filename().string()) || !folder.has_parent_path()) return false;
    const auto stem = paths::lowercase_stem(mp4);
    // For /m/clips/Song.mp4 this looks up /m with "song"; here another MP4, such as /m/Song.mp4,
    // does count as a partner.
    return stem && all_files.contains(clips_pairing_key(folder.parent_path(), *stem));
}

std::vector<std::size_t> clip_candidates(const std::vector<std::string>& walked) {
    // Every candidate is an MP4 file: a library without one needs no name index,
    // whose keys cost more than the rest of the walk.
    if (std::none_of(walked.begin(), walked.end(), clips_is_mp4_name)) return {};
    NameIndex all_files;
    NameIndex non_mp4_files;
    for (const auto& text : walked) {
        auto key = clips_name_key_of(std::filesystem::path(text));
        if (!key) continue;
        // This insert copies the key and has to come first, since the next one moves it away.
        if (!clips_is_mp4_name(text)) non_mp4_files.insert(*key);
        all_files.insert(std::move(*key));
    }
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < walked.size(); ++i)
        if (clips_is_mp4_name(walked[i]) &&
            is_clip_candidate(std::filesystem::path(walked[i]), all_files, non_mp4_files))
            candidates.push_back(i);
    return candidates;
}

void confirm_local_clips(const std::vector<std::string>& walked, const std::vector<std::size_t>& candidates,
                         const CancelCheck& is_cancelled, ClipSet& clips) {
    for (const std::size_t index : candidates) {
        // The first test matters: calling an empty std::function would throw.
        if (is_cancelled && is_cancelled()) continue;
        if (index < walked.size() && has_video_track(std::filesystem::path(walked[index]))) clips.insert(index);
    }
}

void confirm_network_clips(const std::vector<std::string>& walked, const std::vector<std::size_t>& candidates,
                           const ListedSize& listed_size, const NetworkReaderOpener& open_reader,
                           const CancelCheck& is_cancelled, ClipSet& clips) {
    for (const std::size_t index : candidates) {
        if (is_cancelled && is_cancelled()) continue;
        if (index >= walked.size()) continue;
        const auto parsed = netlib_uri::parse(walked[index]);
        if (!parsed) continue;
        const auto size = listed_size(walked[index]);
        if (!size) continue;
        auto reader = open_reader(parsed->path, *size);
        // The reader is destroyed at the end of each turn, so the loop holds one at a time.
        if (reader && has_video_track(*reader)) clips.insert(index);
    }
}

}  // namespace larkspin::scanner::clips
