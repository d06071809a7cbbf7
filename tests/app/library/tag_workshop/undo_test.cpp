// tag_workshop_undo through the command table after real applies: the old
// values back in the files (two album-artist values included, read back by
// mutagen), the journal statuses and the batch's stamp, the library rows, and
// the refusal of every file that is not exactly as the batch left it.
#include <future>

#include "app/scan/folder.hpp"
#include "support/wait.hpp"
#include "workshop_write_fixture.hpp"

namespace larkspin::test {
namespace {

// These tests undo a batch on real files in a scanned library and compare what is left behind: the
// JSON answer, the journal, the track rows, the events and the tags mutagen reads. Each one first
// goes through applied(), which writes the batch, drains the pending events and zeroes the refresh
// counter, so that what is counted afterwards belongs to the undo alone. Between apply and undo a
// test disturbs one thing, such as a file, a journal row, a track or a running scan. The expected
// answers are whole strings, so key order and the order of files count too.
class UndoTest : public WorkshopWriteTest {
protected:
    // Applies `changes` and answers the new batch's id.
    std::int64_t applied(const std::vector<std::string>& changes) {
        const auto a = apply(changes);
        EXPECT_TRUE(a.ok) << a.json;
        // The problems list is checked apart from ok, because a file left out of the batch would
        // shift the statuses and counts that the tests expect later.
        EXPECT_EQ(a.json.find(R"("problems":[])") != std::string::npos, true) << a.json;
        events();
        refreshes = 0;
        return last_batch();
    }
    // The inner query sorts by id before group_concat joins the words, so they stand in journal
    // order: "written pending written undone" reads as the first to the fourth change handed to
    // applied().
    std::string statuses(std::int64_t batch) {
        return value("SELECT group_concat(status, ' ') FROM (SELECT status FROM tag_workshop_file WHERE batch_id = ? "
                     "ORDER BY id)",
                     batch)
            .value_or("");
    }
    // The text is compared as part of the whole answer, so its keys keep the order the command
    // writes. The path goes in without JSON escaping, which holds for paths without quotes or
    // backslashes.
    static std::string refusal(std::optional<std::int64_t> id, const fs::path& path, std::string_view reason) {
        return R"({"track_id":)" + (id ? std::to_string(*id) : std::string("null")) + R"(,"file_path":")" +
               path.string() + R"(","reason":")" + std::string(reason) + R"("})";
    }
};

// A track whose rows the undo could not bring in line keeps the stamp of the
// file as the apply left it, so a plain rescan reads the restored file again.
TEST_F(UndoTest, ARowLeftStaleIsReadAgainByAPlainRescan) {
    const std::int64_t song = id_of("song.flac");
    const std::int64_t batch = applied({change(song, R"({"title":"T"})", R"({"title":"Old Title"})")});
    // The trigger aborts any statement that sets a title, so the undo can write the file but not
    // its row. That is why the answer counts one restored file and names the same file as
    // "database_stale", with done still true.
    run("CREATE TRIGGER held_title BEFORE UPDATE OF title ON track BEGIN SELECT RAISE(ABORT, 'title held'); END");
    const auto u = undo(batch);
    ASSERT_TRUE(u.ok) << u.json;
    EXPECT_EQ(u.json, R"({"restored":1,"refused":[)" + refusal(song, music() / "song.flac", "database_stale") +
                          R"(],"cancelled":false,"done":true})");
    // The rescan sets the title as well, so the trigger has to be gone before it runs.
    run("DROP TRIGGER held_title");
    scan(false);
    EXPECT_EQ(value("SELECT title FROM track WHERE id = ?", song), "Old Title");
}

TEST_F(UndoTest, PutsBackEveryOldValueAndSettlesTheBatchOnce) {
    const std::int64_t duo_flac = id_of("duo.flac");
    const std::int64_t duo_mp3 = id_of("duo.mp3");
    const std::int64_t song = id_of("song.flac");
    // Taken before the apply, so the comparison at the end covers both rewrites of the MP3.
    const std::string md5 = audio_md5(music() / "duo.mp3");
    // The FLAC's expected value is "Ann" alone, although the file holds Ann and Bob. Putting both
    // back therefore takes the full list of old values, not the text the change was checked
    // against. The MP3's two texts are expected as one, joined by a NUL that the raw string passes
    // on as a JSON escape.
    const std::int64_t batch = applied({change(duo_flac, R"({"album_artist":"Duo"})", R"({"album_artist":"Ann"})"),
                                        // The workshop reads a multi-value frame as one text.
                                        change(duo_mp3, R"({"album_artist":"Duo"})",
                                               R"({"album_artist":"Ann\u0000Bob"})"),
                                        change(song, R"({"title":"T","year":"2001"})",
                                               R"({"title":"Old Title","year":"1990"})")});
    // Proves that the apply really replaced the two values by one; otherwise finding both after
    // the undo would show nothing.
    ASSERT_EQ(mutagen_album_artists(music() / "duo.mp3"), "Duo\n");

    const auto u = undo(batch);
    ASSERT_TRUE(u.ok) << u.json;
    EXPECT_EQ(u.json, R"({"restored":3,"refused":[],"cancelled":false,"done":true})");
    for (const auto* name : {"duo.flac", "duo.mp3"}) EXPECT_EQ(mutagen_album_artists(music() / name), "Ann|Bob\n") << name;
    EXPECT_EQ(mutagen_title_album(music() / "song.flac"), "Old Title|Old Album\n");
    EXPECT_EQ(audio_md5(music() / "duo.mp3"), md5);
    EXPECT_EQ(statuses(batch), "undone undone undone");
    EXPECT_EQ(value("SELECT year FROM track WHERE id = ?", song), "1990");
    EXPECT_EQ(value("SELECT title FROM track WHERE id = ?", song), "Old Title");
    EXPECT_EQ(refreshes, 1);
    // The rows are captured before the scan rewrites them, so a column the undo stored differently
    // from the scanner shows up as a difference.
    const std::string restored = rows_but_hashes();
    scan(true);
    EXPECT_EQ(rows_but_hashes(), restored) << "the rows are what a scan of the restored files stores";

    std::vector<std::string> names;
    bool task_seen = false;
    // The raw event list is read because the task list's changes have to be seen here. They are
    // only noted as present, and scan progress is dropped, which leaves a fixed sequence to
    // compare.
    for (const auto& e : all_events()) {
        if (e.name == "tasks:changed") {
            task_seen = task_seen || e.payload_json.find(R"("kind":"tag_workshop")") != std::string::npos;
            continue;
        }
        if (e.name != "scan:progress") names.push_back(e.name + " " + e.payload_json);
    }
    EXPECT_TRUE(task_seen);
    // One event per restored track in journal order, then the library-wide ones once for the whole
    // batch, not once per file.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "track:updated " + std::to_string(duo_flac), "track:updated " + std::to_string(duo_mp3),
                         "track:updated " + std::to_string(song), "tag-workshop:changed null",
                         "library:rescanned null", "player:queue-changed null"}));

    // A second undo finds nothing left to restore and keeps the first stamp.
    refreshes = 0;
    // A stamp the clock would not give now, so a second undo that stamped the batch again would be
    // noticed.
    run("UPDATE tag_workshop_batch SET undone_at = 5 WHERE id = ?", batch);
    const std::string bytes = file_bytes(music() / "duo.flac");
    const auto again = undo(batch);
    ASSERT_TRUE(again.ok) << again.json;
    EXPECT_EQ(again.json, R"({"restored":0,"refused":[],"cancelled":false,"done":true})");
    EXPECT_EQ(value("SELECT undone_at FROM tag_workshop_batch WHERE id = ?", batch), "5");
    EXPECT_EQ(file_bytes(music() / "duo.flac"), bytes);
    EXPECT_EQ(refreshes, 0) << "nothing restored, no refresh";
    EXPECT_EQ(events(), (std::vector<std::string>{"tag-workshop:changed null", "library:rescanned null",
                                                  "player:queue-changed null"}));

    // A batch without journalled files is settled at once.
    const auto none = undo(batch + 100);
    // The id belongs to no batch in this database, yet the answer is the same as for a batch
    // already undone, and the library-wide events still go out.
    EXPECT_EQ(none.json, R"({"restored":0,"refused":[],"cancelled":false,"done":true})");
    EXPECT_EQ(events(), (std::vector<std::string>{"tag-workshop:changed null", "library:rescanned null",
                                                  "player:queue-changed null"}));
}

TEST_F(UndoTest, FilesNotAsTheBatchLeftThemAreRefused) {
    // The first three files are each spoiled in a different way below; the Opus file stays as the
    // batch left it and shows that refusals do not stop the rest.
    const std::vector<std::string> names = {"song.flac", "song.mp3", "song.ogg", "song.opus"};
    std::vector<std::string> changes;
    for (const auto& name : names)
        changes.push_back(change(id_of(name), R"({"title":"Batch"})", R"({"title":"Old Title"})"));
    const std::int64_t batch = applied(changes);
    // Retagged by another program, left pending by an interrupted apply, removed.
    run_mutagen("f=mutagen.File(sys.argv[1],easy=True)\nf['title']='Elsewhere'\nf.save()\n", music() / "song.flac");
    // Only the journal is altered: the file still carries the batch's title, and the check with
    // mutagen below confirms that the undo leaves it there.
    run("UPDATE tag_workshop_file SET status = 'pending' WHERE file_path = ?", (music() / "song.mp3").string());
    fs::remove(music() / "song.ogg");
    // Read after the retagging, so equality later means that the refused file was not written at
    // all.
    const std::string retagged = file_bytes(music() / "song.flac");

    const auto u = undo(batch);
    ASSERT_TRUE(u.ok) << u.json;
    EXPECT_EQ(u.json, R"({"restored":1,"refused":[)" + refusal(id_of("song.flac"), music() / "song.flac", "changed_since") +
                          "," + refusal(id_of("song.mp3"), music() / "song.mp3", "interrupted") + "," +
                          refusal(id_of("song.ogg"), music() / "song.ogg", "missing") +
                          R"(],"cancelled":false,"done":false})");
    // Refused files keep the status they had and only the Opus file turns to "undone". With files
    // still open the batch gets no undone_at, which matches done being false.
    EXPECT_EQ(statuses(batch), "written pending written undone");
    EXPECT_EQ(value("SELECT ifnull(undone_at, 'NULL') FROM tag_workshop_batch WHERE id = ?", batch), "NULL");
    EXPECT_EQ(file_bytes(music() / "song.flac"), retagged);
    EXPECT_EQ(mutagen_title(music() / "song.mp3"), "Batch\n");
    EXPECT_EQ(mutagen_title(music() / "song.opus"), "Old Title\n");
}

TEST_F(UndoTest, CancelledWhileAScanRunsItLeavesTheRestForLater) {
    const std::int64_t batch = applied({change(id_of("song.flac"), R"({"title":"Batch"})", R"({"title":"Old Title"})"),
                                        change(id_of("song.mp3"), R"({"title":"Batch"})", R"({"title":"Old Title"})")});
    const auto registry = h.app->state->try_get<TaskRegistry>();
    {
        // As long as this object lives the undo waits for the scan, so it has to run on a thread
        // of its own while the test cancels it.
        scan::folder::ScanInFlight scanning;
        auto answer = std::async(std::launch::async, [&] { return undo(batch); });
        // The task is registered from the other thread; reading the first entry of the snapshot is
        // valid only once it is there.
        ASSERT_TRUE(wait_until([&] { return registry->snapshot().size() == 1; }));
        EXPECT_EQ(registry->snapshot()[0].kind, TaskKind::TagWorkshop);
        ASSERT_TRUE(registry->cancel(registry->snapshot()[0].id));
        // Collected while the scan mark is still held, so it was the cancel that ended the wait
        // and not the end of the scan.
        const auto u = answer.get();
        ASSERT_TRUE(u.ok) << u.json;
        EXPECT_EQ(u.json, R"({"restored":0,"refused":[],"cancelled":true,"done":false})");
    }
    // A cancelled undo leaves the journal at "written", which is what lets the later call restore
    // both files.
    EXPECT_EQ(statuses(batch), "written written");
    EXPECT_EQ(mutagen_title(music() / "song.flac"), "Batch\n");
    const auto later = undo(batch);
    EXPECT_EQ(later.json, R"({"restored":2,"refused":[],"cancelled":false,"done":true})");
}

TEST_F(UndoTest, AnEmptiedTitleAndATrackGoneFromTheLibrary) {
    const std::int64_t untitled = id_of("untitled.flac");
    const std::int64_t m4a = id_of("song.m4a");
    // The expected title is empty, as in the file itself, and not the name the library gives the
    // track.
    const std::int64_t batch = applied({change(untitled, R"({"title":"Named"})", R"({"title":""})"),
                                        change(m4a, R"({"album":"Moved"})", R"({"album":"Old Album"})")});
    EXPECT_EQ(value("SELECT title FROM track WHERE id = ?", untitled), "Named");
    // The journal row outlives its track with a NULL track_id, as checked below, and the file is
    // still restored.
    run("DELETE FROM track WHERE id = ?", m4a);
    // The track being undone is the one loaded: paused before its file is written.
    engine->state().clock_track_id.store(untitled);
    // Discards commands queued so far, so the one found after the undo was sent by it.
    sent();

    const auto u = undo(batch);
    ASSERT_TRUE(u.ok) << u.json;
    EXPECT_EQ(u.json, R"({"restored":2,"refused":[],"cancelled":false,"done":true})");
    EXPECT_EQ(mutagen_title(music() / "untitled.flac"), "\n") << "the file is without a title again";
    EXPECT_EQ(value("SELECT title FROM track WHERE id = ?", untitled), "untitled") << "the library keeps a title";
    EXPECT_EQ(mutagen_title_album(music() / "song.m4a"), "Old Title|Old Album\n");
    EXPECT_EQ(value("SELECT ifnull(track_id, 'NULL') FROM tag_workshop_file WHERE file_path = ?",
                    (music() / "song.m4a").string()),
              "NULL");
    EXPECT_EQ(events(), (std::vector<std::string>{"track:updated " + std::to_string(untitled),
                                                  "tag-workshop:changed null", "library:rescanned null",
                                                  "player:queue-changed null"}))
        << "no event for the file whose track is gone";
    const auto cmds = sent();
    // Two files were restored but only one is the loaded track, hence a single pause.
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<audio::AudioCmd::Pause>(cmds[0].value));

    // The batch id is valid and only the profile differs from the active one, so the refusal can
    // come from nothing else.
    const auto other = h.call("tag_workshop_undo", R"({"profileId":)" + std::to_string(profile_id + 3) +
                                                       R"(,"batchId":)" + std::to_string(batch) + "}");
    EXPECT_FALSE(other.ok);
    EXPECT_NE(other.json.find("active profile changed"), std::string::npos) << other.json;
}

}  // namespace
}  // namespace larkspin::test
