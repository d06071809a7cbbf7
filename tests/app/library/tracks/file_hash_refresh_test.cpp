// The stamps a rewrite leaves: every command that rewrites a track's file (the
// batch and single tag edits, the rating, the cover, the tag workshop's apply
// and undo) stores the new size and modification time with the fingerprint, so
// the next scan skips those files instead of reading every one of them again;
// and stores them only with the rows that say what the file holds, so a file
// whose rows could not be written is read again by the next scan.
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

// Each command with the row write after its file write refused by a trigger:
// the command fails, the file holds the change, and the track keeps its old
// stamp, so one plain rescan brings the row in line with the file.
TEST_F(FileStampsTest, AFileWhoseRowsWereRefusedIsReadByTheNextScan) {
    commands::register_library_track_commands(h.table);
    commands::register_track_commands(h.table);
    const std::string mp3 = std::to_string(id_of("song.mp3"));
    const std::string ogg = std::to_string(id_of("song.ogg"));
    const std::string m4a = std::to_string(id_of("song.m4a"));
    const std::string flac = std::to_string(id_of("song.flac"));
    const struct {
        const char* column;  // the track column whose update is refused
        const char* command;
        std::string args;
        std::string answer;  // what the answer holds
        std::string rows;    // the query that reads what the file now says
        std::string expected;
    } cases[] = {
        {"title", "update_track_tags", R"({"trackId":)" + flac + R"(,"edit":{"title":"Single"},"fileStamp":null})",
         "refused", "SELECT title FROM track WHERE id = " + flac, "Single"},
        {"title", "update_tracks_batch", R"({"trackIds":[)" + mp3 + "," + ogg + R"(],"edit":{"title":"Batch"}})",
         R"("db sync failed: )", "SELECT group_concat(title) FROM track WHERE id IN (" + mp3 + "," + ogg + ")",
         "Batch,Batch"},
        {"rating", "set_track_rating", R"({"trackId":)" + mp3 + R"(,"rating":200})", "refused",
         "SELECT rating FROM track WHERE id = " + mp3, "200"},
        {"artwork_id", "update_track_cover",
         R"({"trackId":)" + m4a + R"(,"imagePath":")" + (tmp.path() / "cover.jpg").string() + R"("})", "refused",
         "SELECT artwork_id IS NOT NULL FROM track WHERE id = " + m4a, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string before = value(c.rows).value_or("-");
        const std::string stamps_before = stamps();
        run(std::string("CREATE TRIGGER refuse_row BEFORE UPDATE OF ") + c.column +
            " ON track BEGIN SELECT RAISE(ABORT, 'refused'); END");
        const auto answer = h.call(c.command, c.args);
        EXPECT_NE(answer.json.find(c.answer), std::string::npos) << answer.json;
        run("DROP TRIGGER refuse_row");
        EXPECT_EQ(value(c.rows).value_or("-"), before) << "the rows are as they were";
        EXPECT_EQ(stamps(), stamps_before) << "and so are the stamps";
        const auto rescan = scan_summary();
        EXPECT_GE(rescan.updated, 1U);
        EXPECT_EQ(value(c.rows).value_or("-"), c.expected);
    }
}

}  // namespace
}  // namespace larkspin::test
