/*
 * Checks how one listed file is judged as a clip for a track, and how accepted candidates are
 * ranked. clip_file_candidate gets the track's stem, the same stem lower-cased and a share entry,
 * and gives back a candidate or nothing; clip_candidate_before then orders candidates by kind,
 * exact stem and name. A candidate holds a pointer to its entry's path, so entries have to outlive
 * the candidates made from them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/scanner/clips/track_clip.hpp"
#include "core/scanner/extract/file_name_parts.hpp"

namespace larkspin::scanner::clips {
namespace {

struct FilterCase {
    const char* track_stem;
    const char* name;
    // The dropped rows leave out stem_differs, since it is compared just for entries that became
    // candidates.
    std::optional<ClipKind> kind;  // none: dropped
    bool stem_differs = false;
};

TEST(ClipFileCandidate, KeepsSameStemVideosAndDropsTheRest) {
    // Lower-casing leaves ß as it is: "STRASSE" becomes "strasse", which is not "straße", while
    // "STRAßE" becomes "straße" and matches with a differing stem.
    const std::vector<FilterCase> cases = {
        {"Song", "Song.mp4", ClipKind::Mp4, false},
        {"Song", "song.MKV", ClipKind::Mkv, true},
        {"Song", "Song.Mp4", ClipKind::Mp4, false},
        {"Song", "Song.m4v", ClipKind::M4v, false},
        {"Song", "Song.mov", ClipKind::Mov, false},
        {"Song", "SONG.webm", ClipKind::Webm, true},
        {"Song", "Song.avi", std::nullopt},
        {"Song", "Song.m4a", std::nullopt},
        {"Song", "Song.mpeg", std::nullopt},
        {"Song", "Song.mkv2", std::nullopt},
        {"Song", "Song (live).mp4", std::nullopt},
        {"Song", "Song", std::nullopt},
        {"", ".mp4", std::nullopt},
        {"Straße", "STRASSE.mp4", std::nullopt},
        {"Straße", "STRAßE.webm", ClipKind::Webm, true},
    };
    for (const auto& c : cases) {
        const ShareClipEntry entry{c.name, std::string("Rock/") + c.name, false};
        const auto got = clip_file_candidate(c.track_stem, extract::lower_case(c.track_stem), entry);
        // Stopping here on a mismatch keeps *c.kind below from reading an empty optional.
        ASSERT_EQ(got.has_value(), c.kind.has_value()) << c.name;
        if (!got) continue;
        EXPECT_EQ(got->kind, *c.kind) << c.name;
        EXPECT_EQ(got->stem_differs, c.stem_differs) << c.name;
        EXPECT_EQ(got->name, c.name);
        EXPECT_EQ(got->rel_path, &entry.rel_path) << "refers to the entry's path";
    }
}

TEST(ClipFileCandidate, OrdersByKindThenExactStemThenName) {
    const std::vector<ShareClipEntry> entries = {
        {"Song.webm", "a/Song.webm"}, {"song.mp4", "a/song.mp4"}, {"Song.mp4", "a/Song.mp4"}, {"SONG.mp4", "a/SONG.mp4"}};
    std::vector<ClipCandidate> found;
    // Looping by reference matters: a candidate made from a per-iteration copy would point at a
    // path that is gone by the time of the sort.
    for (const auto& entry : entries)
        if (auto candidate = clip_file_candidate("Song", "song", entry)) found.push_back(*candidate);
    std::sort(found.begin(), found.end(), clip_candidate_before);
    std::vector<std::string> names;
    for (const auto& candidate : found) names.emplace_back(candidate.name);
    // Song.webm matches the stem exactly and still comes last, because kind is compared first.
    // SONG precedes song since 'O' (0x4F) sorts before 'o' (0x6F).
    EXPECT_EQ(names, (std::vector<std::string>{"Song.mp4", "SONG.mp4", "song.mp4", "Song.webm"}));
}

}  // namespace
}  // namespace larkspin::scanner::clips
