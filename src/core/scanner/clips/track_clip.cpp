/*
 * Finds the video clip that belongs to one track by looking beside it, then in clips folders
 * below, and last at the track file itself. Each folder is listed once, its names are filtered and
 * sorted by preference, and files are opened in that order until one passes the content test. The
 * helpers hand around pointers into the listing vector, so a listing must stay alive and unchanged
 * while its results are in use.
 */
#include "core/scanner/clips/track_clip.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>
#include <unordered_map>

#include "core/base/utf8_valid.hpp"
#include "core/scanner/clips/mp4_video.hpp"
#include "core/scanner/clips/pairing.hpp"
#include "core/scanner/clips/path_keys.hpp"
#include "core/scanner/extract/file_name_parts.hpp"

namespace larkspin::scanner::clips {

namespace {

namespace fs = std::filesystem;

// In order of preference.
constexpr std::array<std::string_view, 5> kClipExtensions = {"mp4", "m4v", "mov", "webm", "mkv"};
// The four bytes that open an EBML document, the format beneath both Matroska and WebM.
constexpr std::array<std::uint8_t, 4> kEbmlMagic = {0x1A, 0x45, 0xDF, 0xA3};

bool clips_is_mp4_family(std::string_view extension) {
    return extension == "mp4" || extension == "m4v" || extension == "mov";
}

// Tests the file's head alone and does not look for a video track; a file shorter than four bytes
// fails the read and gives false.
bool clips_starts_with_ebml(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<char, 4> head{};
    if (!in.read(head.data(), head.size())) return false;
    return std::equal(head.begin(), head.end(), kEbmlMagic.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// The track as its own clip, for the MP4 family only: an mkv or webm track gives none. The flag is
// true because the stem is trivially the track's own.
std::optional<TrackClip> clip_itself(const fs::path& track) {
    const auto extension = paths::lowercase_extension(track);
    if (extension && clips_is_mp4_family(*extension) && has_video_track(track))
        return TrackClip{track, true, ClipOrigin::Itself};
    return std::nullopt;
}

}  // namespace

std::optional<ClipKind> clip_kind_of_name(std::string_view name) {
    // The path rules: ".mp4" alone is a stem without an extension.
    const auto extension = paths::lowercase_extension(fs::path(name));
    if (!extension) return std::nullopt;
    const auto found = std::find(kClipExtensions.begin(), kClipExtensions.end(), *extension);
    if (found == kClipExtensions.end()) return std::nullopt;
    // The position in the table becomes the enum value, so the table and ClipKind must keep the
    // same order: "mov" is at position 2 and gives the kind with value 2.
    return static_cast<ClipKind>(found - kClipExtensions.begin());
}

// Expects lower_stem to be track_stem lower-cased by extract::lower_case. The result keeps a
// pointer into the entry, which must therefore outlive it.
std::optional<ClipCandidate> clip_file_candidate(std::string_view track_stem, std::string_view lower_stem,
                                                 const ShareClipEntry& entry) {
    const auto kind = clip_kind_of_name(entry.name);
    if (!kind) return std::nullopt;
    const std::string_view name = entry.name;
    // A dot is sure to be found, since a name without an extension has already been turned away.
    // "Song.live.mp4" gives "Song.live".
    const std::string_view stem = name.substr(0, name.rfind('.'));
    if (!base::is_valid_utf8(stem) || extract::lower_case(stem) != lower_stem) return std::nullopt;
    return ClipCandidate{name, *kind, stem != track_stem, &entry.rel_path};
}

// Kind outweighs spelling: for a track Song, song.mp4 comes before Song.m4v, while Song.mp4 comes
// before song.mp4. The final comparison by name keeps the order independent of how the folder was
// listed.
bool clip_candidate_before(const ClipCandidate& a, const ClipCandidate& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.stem_differs != b.stem_differs) return !a.stem_differs;
    return a.name < b.name;
}

// None means the folder could not be opened; an empty vector means that it held no usable entry.
std::optional<std::vector<ListedEntry>> list_folder(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    std::vector<ListedEntry> listing;
    // An error partway ends the loop, and the entries read until then are still returned.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::string name = it->path().filename().string();
        if (!base::is_valid_utf8(name)) continue;
        std::error_code kind_ec;
        // Links are not followed, so a link to a folder is recorded as no directory and
        // clips_folders passes over it.
        const auto status = it->symlink_status(kind_ec);
        if (kind_ec) continue;
        listing.push_back({std::move(name), it->path(), fs::is_directory(status)});
    }
    return listing;
}

bool is_playable_clip_file(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    // The status is that of the path itself, so a symbolic link is refused even when it leads to a
    // playable file.
    if (ec || !fs::is_regular_file(status)) return false;
    const auto extension = paths::lowercase_extension(path);
    if (!extension) return false;
    if (clips_is_mp4_family(*extension)) return has_video_track(path);
    if (*extension == "mkv" || *extension == "webm") return clips_starts_with_ebml(path);
    return false;
}

std::vector<const ListedEntry*> clip_candidates(const std::vector<ListedEntry>& listing, std::string_view track_stem,
                                                const fs::path& track) {
    const std::string lower_stem = extract::lower_case(track_stem);
    // The local listing goes through the same filter as a share's; each
    // candidate's path leads back to its listing entry.
    std::vector<ShareClipEntry> entries;
    // Keyed by path text, the one thing a candidate carries that leads back to its listing entry.
    std::unordered_map<std::string, const ListedEntry*> origins;
    for (const auto& entry : listing) {
        // Without the path comparison an MP4 track would match its own stem and be reported as its
        // own sibling.
        if (entry.is_dir || entry.path == track) continue;
        entries.push_back({entry.name, entry.path.string(), false});
        origins.emplace(entry.path.string(), &entry);
    }
    // Filled only once entries is complete, because candidates point at strings inside it and a
    // growing vector would move them.
    std::vector<ClipCandidate> found;
    for (const auto& entry : entries)
        if (auto candidate = clip_file_candidate(track_stem, lower_stem, entry)) found.push_back(*candidate);
    std::sort(found.begin(), found.end(), clip_candidate_before);
    std::vector<const ListedEntry*> ordered;
    ordered.reserve(found.size());
    // The lookup cannot fail: each entry was given its key in origins in the same turn that added
    // it.
    for (const auto& candidate : found) ordered.push_back(origins.at(*candidate.rel_path));
    return ordered;
}

std::optional<fs::path> pick_clip_in_folder(const std::vector<ListedEntry>& listing, std::string_view track_stem,
                                            const fs::path& track) {
    // Candidates are opened only in their final order, so a folder usually costs
    // one content test.
    for (const ListedEntry* entry : clip_candidates(listing, track_stem, track))
        if (is_playable_clip_file(entry->path)) return entry->path;
    return std::nullopt;
}

std::vector<const ListedEntry*> clips_folders(const std::vector<ListedEntry>& listing) {
    std::vector<const ListedEntry*> found;
    for (const auto& entry : listing)
        if (entry.is_dir && is_clips_folder_name(entry.name)) found.push_back(&entry);
    // A case-sensitive file system can hold several such folders. "Clips" goes first and the rest
    // follow in byte order, as in Clips, CLIPS, clips.
    std::sort(found.begin(), found.end(), [](const ListedEntry* a, const ListedEntry* b) {
        const bool a_first = a->name == "Clips";
        const bool b_first = b->name == "Clips";
        if (a_first != b_first) return a_first;
        return a->name < b->name;
    });
    return found;
}

std::optional<TrackClip> find_track_clip(const fs::path& track) {
    if (!track.has_parent_path()) return std::nullopt;
    const fs::path folder = track.parent_path();
    const std::string file_name = track.filename().string();
    const std::string stem = track.stem().string();
    if (!base::is_valid_utf8(file_name) || !base::is_valid_utf8(stem)) return std::nullopt;
    const std::string folder_name = folder.filename().string();
    // A video that is itself in a clips folder is never matched against its
    // neighbours: they are other tracks' clips.
    if (base::is_valid_utf8(folder_name) && is_clips_folder_name(folder_name)) return clip_itself(track);
    // A folder that cannot be listed is no failure; the search goes on to the track itself.
    if (const auto listing = list_folder(folder)) {
        // The flag tells whether the stems agree exactly: for Song.flac, Song.mp4 gives true and
        // song.mp4 gives false.
        if (auto beside = pick_clip_in_folder(*listing, stem, track))
            return TrackClip{*beside, beside->stem().string() == stem, ClipOrigin::Sibling};
        for (const ListedEntry* clips_dir : clips_folders(*listing)) {
            const auto below_listing = list_folder(clips_dir->path);
            // An unreadable clips folder is skipped so that the next one still gets its turn.
            if (!below_listing) continue;
            if (auto below = pick_clip_in_folder(*below_listing, stem, track))
                return TrackClip{*below, below->stem().string() == stem, ClipOrigin::ClipsDir};
        }
    }
    // Comes last so that a separate clip file wins over the video inside the track.
    return clip_itself(track);
}

}  // namespace larkspin::scanner::clips
