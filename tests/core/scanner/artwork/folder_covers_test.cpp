#include "core/scanner/upserts/folder_covers.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "artwork_fixture.hpp"

namespace larkspin::scanner {
namespace {

namespace fs = std::filesystem;

using folder_covers::AlbumCoverCandidate;
using test_support::ArtworkFixture;

using FolderCovers = ArtworkFixture;

TEST_F(FolderCovers, CandidatesAreEveryAvailableTrackOfAlbumsPresentInTheFolder) {
    const auto library = db_.library("Music");
    const auto here = db_.folder(library, "/here");
    const auto there = db_.folder(library, "/there");
    const auto cover = db_.artwork("cover-hash");
    db_.exec("UPDATE artwork SET source = 'folder' WHERE id = ?", cover);
    const auto unrecorded = db_.artwork("old-hash");

    const auto split = db_.album("Split", std::nullopt, cover);
    db_.exec("UPDATE album SET artwork_source = 'folder' WHERE id = ?", split);
    const auto bare = db_.album("Bare", std::nullopt);
    const auto legacy = db_.album("Legacy", std::nullopt, unrecorded);  // origin never recorded
    const auto gone = db_.album("Gone", std::nullopt);
    const auto elsewhere = db_.album("Elsewhere", std::nullopt);

    auto track = [&](std::int64_t folder, std::optional<std::int64_t> album, const char* path, bool available = true) {
        db_.track({.library_id = library, .title = path, .album_id = album, .folder_id = folder,
                   .available = available, .file_path = path});
    };
    track(here, split, "/here/split/1.flac");
    track(there, split, "/there/split/2.flac");  // under another library folder: listed too
    track(here, split, "/here/split/3.flac", false);  // missing: not listed
    track(here, bare, "/here/bare/1.flac");
    track(here, legacy, "/here/legacy/1.flac");
    track(here, gone, "/here/gone/1.flac", false);  // no available track here
    track(there, elsewhere, "/there/elsewhere/1.flac");
    track(here, std::nullopt, "/here/loose.flac");  // no album

    auto rows = folder_covers::album_cover_candidates(conn(), here);
    ASSERT_TRUE(rows) << rows.error().message;
    std::sort(rows->begin(), rows->end(), [](const auto& a, const auto& b) { return a.file_path < b.file_path; });
    const std::vector<AlbumCoverCandidate> expected{
        {bare, "/here/bare/1.flac", std::nullopt, std::nullopt, std::nullopt},
        {legacy, "/here/legacy/1.flac", unrecorded, "old-hash", std::nullopt},
        {split, "/here/split/1.flac", cover, "cover-hash", "folder"},
        {split, "/there/split/2.flac", cover, "cover-hash", "folder"},
    };
    EXPECT_EQ(*rows, expected);

    auto none = folder_covers::album_cover_candidates(conn(), 999);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace larkspin::scanner
