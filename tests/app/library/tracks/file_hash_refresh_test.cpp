// The stamps a rewrite leaves: every command that rewrites a track's file (the
// batch and single tag edits, the rating, the cover, the tag workshop's apply
// and undo) stores the new size and modification time with the fingerprint, so
// the next scan skips those files instead of reading every one of them again.
#include "app/commands/track/track_commands.hpp"
#include "app/library/tag_workshop/workshop_write_fixture.hpp"
#include "app/commands/library/library_commands.hpp"

namespace larkspin::test {
namespace {

class FileStampsTest : public WorkshopWriteTest {
protected:
    scan::ScanSummary scan_summary() {
        auto done = scan::folder::scan_one_folder(pool(), tmp.path() / "artwork", lib_folder, h.app.get(), false);
        EXPECT_TRUE(done) << done.error().to_string();
        return done.value_or(scan::ScanSummary{});
    }
    std::string stamps() {
        return value("SELECT group_concat(file_size || '@' || file_modified, ' ') FROM "
                     "(SELECT file_size, file_modified FROM track ORDER BY id)")
            .value_or("");
    }
};

TEST_F(FileStampsTest, FilesTheCommandsRewroteAreSkippedByTheNextScan) {
    commands::register_library_track_commands(h.table);
    commands::register_track_commands(h.table);
    const auto tracks = static_cast<std::uint32_t>(count("SELECT COUNT(*) FROM track"));
    ASSERT_EQ(scan_summary().skipped, tracks) << "nothing changed since the fixture's scan";

    std::string ids;
    for (const auto* name : kEditFormats) ids += (ids.empty() ? "" : ",") + std::to_string(id_of(name));
    const auto batch = h.call("update_tracks_batch", R"({"trackIds":[)" + ids + R"(],"edit":{"album":"Batch"}})");
    ASSERT_TRUE(batch.ok) << batch.json;
    ASSERT_EQ(batch.json, R"({"updated":8,"errors":[]})");
    ASSERT_TRUE(edit(id_of("song.flac"), R"({"title":"Single"})").ok);
    ASSERT_TRUE(h.call("set_track_rating", R"({"trackId":)" + std::to_string(id_of("song.mp3")) + R"(,"rating":200})")
                    .ok);
    ASSERT_TRUE(h.call("update_track_cover", R"({"trackId":)" + std::to_string(id_of("song.m4a")) +
                                                 R"(,"imagePath":")" + (tmp.path() / "cover.jpg").string() + R"("})")
                    .ok);
    const std::int64_t ogg = id_of("song.ogg");
    ASSERT_TRUE(apply({change(id_of("duo.flac"), R"({"title":"Kept"})", R"({"title":"Duo F"})"),
                       change(ogg, R"({"title":"Workshop"})", R"({"title":"Old Title"})")})
                    .ok);
    ASSERT_TRUE(apply({change(id_of("duo.mp3"), R"({"title":"Undone"})", R"({"title":"Duo M"})")}).ok);
    ASSERT_TRUE(undo(last_batch()).ok);
    const std::string written = stamps();

    const auto rescan = scan_summary();
    EXPECT_EQ(rescan.updated, 0U);
    EXPECT_EQ(rescan.skipped, tracks);
    EXPECT_EQ(stamps(), written);
    EXPECT_EQ(value("SELECT title FROM track WHERE id = ?", ogg), "Workshop");
}

}  // namespace
}  // namespace larkspin::test
