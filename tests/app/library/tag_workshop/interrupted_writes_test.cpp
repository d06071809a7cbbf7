// The settle of journal rows an interrupted apply left pending, on real applies
// whose journal is then put back to what a kill leaves: a file wholly new is
// confirmed (its library row follows it) and the undo restores it, a file
// wholly old is failed and left alone, a file someone else retagged stays
// pending; each batch then ends as its apply or undo would have ended it.
#include "app/library/tag_workshop/interrupted_writes.hpp"
#include "app/library/tag_workshop/writing_guard.hpp"
#include "workshop_write_fixture.hpp"

namespace larkspin::test {
namespace {

using tag_workshop::InterruptedSettle;

class InterruptedWritesTest : public WorkshopWriteTest {
protected:
    // What a kill between journalling a file and confirming its write leaves.
    void unconfirm(std::int64_t track_id) {
        run("UPDATE tag_workshop_file SET status = 'pending', hash_after = NULL WHERE track_id = ?", track_id);
    }
    InterruptedSettle settle() { return tag_workshop::settle_interrupted_writes(*state, profile_id, h.app.get()); }
    std::string statuses(std::int64_t batch) {
        return value("SELECT group_concat(status || ':' || ifnull(error, '-'), ' ') FROM (SELECT status, error FROM "
                     "tag_workshop_file WHERE batch_id = ? ORDER BY id)",
                     batch)
            .value_or("");
    }
    std::string title_of(std::int64_t id) { return value("SELECT title FROM track WHERE id = ?", id).value_or(""); }
};

TEST_F(InterruptedWritesTest, EachPendingFileIsSettledByWhatItHoldsAndUndoThenRestoresTheNewOnes) {
    const std::int64_t flac = id_of("song.flac");
    const std::int64_t mp3 = id_of("song.mp3");
    const std::int64_t ogg = id_of("song.ogg");
    const std::int64_t wav = id_of("song.wav");
    const std::string mp3_before = file_bytes(music() / "song.mp3");
    const auto a = apply({change(flac, R"({"title":"New F","year":"2001"})", R"({"title":"Old Title","year":"1990"})"),
                          change(mp3, R"({"title":"New M"})", R"({"title":"Old Title"})"),
                          change(ogg, R"({"title":"New O"})", R"({"title":"Old Title"})"),
                          change(wav, R"({"title":"New W"})", R"({"title":"Old Title"})")});
    ASSERT_TRUE(a.ok) << a.json;
    const std::int64_t batch = last_batch();

    // The FLAC was written and the process died before the journal and the
    // library heard of it; the MP3's write never reached its file; the Ogg was
    // retagged by another program before the restart, and the WAV removed.
    unconfirm(flac);
    run("UPDATE track SET title = 'Old Title', year = 1990 WHERE id = ?", flac);
    unconfirm(mp3);
    {
        std::ofstream out(music() / "song.mp3", std::ios::binary | std::ios::trunc);
        out << mp3_before;
    }
    unconfirm(ogg);
    run_mutagen("f=mutagen.File(sys.argv[1],easy=True)\nf['title']='Elsewhere'\nf.save()\n", music() / "song.ogg");
    unconfirm(wav);
    fs::remove(music() / "song.wav");
    events();
    refreshes = 0;

    const auto settled = settle();
    EXPECT_EQ(settled.written, 1U);
    EXPECT_EQ(settled.failed, 1U);
    EXPECT_EQ(settled.left, 2U);
    EXPECT_FALSE(settled.skipped);
    EXPECT_EQ(statuses(batch), "written:- failed:interrupted before the file was written pending:- pending:-");
    EXPECT_EQ(value("SELECT hash_after FROM tag_workshop_file WHERE track_id = ?", flac),
              b3sum_of(music() / "song.flac"));
    EXPECT_EQ(title_of(flac), "New F") << "the library row follows the file, as after an apply";
    EXPECT_EQ(value("SELECT year FROM track WHERE id = ?", flac), "2001");
    EXPECT_EQ(file_bytes(music() / "song.mp3"), mp3_before);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(events(), (std::vector<std::string>{"track:updated " + std::to_string(flac), "tag-workshop:changed null",
                                                  "library:rescanned null", "player:queue-changed null"}));

    const auto u = undo(batch);
    ASSERT_TRUE(u.ok) << u.json;
    EXPECT_EQ(u.json, R"({"restored":1,"refused":[{"track_id":)" + std::to_string(ogg) + R"(,"file_path":")" +
                          (music() / "song.ogg").string() + R"(","reason":"interrupted"},{"track_id":)" +
                          std::to_string(wav) + R"(,"file_path":")" + (music() / "song.wav").string() +
                          R"(","reason":"interrupted"}],"cancelled":false,"done":false})");
    EXPECT_EQ(mutagen_title_album(music() / "song.flac"), "Old Title|Old Album\n");
    EXPECT_EQ(title_of(flac), "Old Title");
    EXPECT_EQ(mutagen_title(music() / "song.mp3"), "Old Title\n");
    EXPECT_EQ(mutagen_title(music() / "song.ogg"), "Elsewhere\n");

    // Nothing more can be said of the Ogg and the WAV at the next opening either.
    EXPECT_EQ(settle().left, 2U);
    EXPECT_EQ(statuses(batch), "undone:- failed:interrupted before the file was written pending:- pending:-");
}

TEST_F(InterruptedWritesTest, ABatchWithNothingLeftEndsAsItsApplyOrUndoWouldHaveEndedIt) {
    const std::int64_t flac = id_of("song.flac");
    const std::int64_t mp3 = id_of("song.mp3");
    const std::string mp3_before = file_bytes(music() / "song.mp3");

    // Killed before its only write: the apply would have removed the batch.
    ASSERT_TRUE(apply({change(mp3, R"({"title":"Lost"})", R"({"title":"Old Title"})")}).ok);
    const std::int64_t lost = last_batch();
    unconfirm(mp3);
    {
        std::ofstream out(music() / "song.mp3", std::ios::binary | std::ios::trunc);
        out << mp3_before;
    }
    // Its second write never reached the file, and an undo before the restart
    // restored the first and refused the second as interrupted.
    ASSERT_TRUE(apply({change(flac, R"({"title":"Kept"})", R"({"title":"Old Title"})"),
                       change(mp3, R"({"title":"Lost"})", R"({"title":"Old Title"})")})
                    .ok);
    const std::int64_t undone = last_batch();
    run("UPDATE tag_workshop_file SET status = 'pending', hash_after = NULL WHERE batch_id = ? AND track_id = ?",
        undone, mp3);
    {
        std::ofstream out(music() / "song.mp3", std::ios::binary | std::ios::trunc);
        out << mp3_before;
    }
    const auto u = undo(undone);
    ASSERT_TRUE(u.ok) << u.json;
    ASSERT_NE(u.json.find(R"("reason":"interrupted")"), std::string::npos) << u.json;

    const auto settled = settle();
    EXPECT_EQ(settled.failed, 2U);
    EXPECT_EQ(count("SELECT COUNT(*) FROM tag_workshop_batch WHERE id = ?", lost), 0);
    EXPECT_NE(value("SELECT undone_at FROM tag_workshop_batch WHERE id = ?", undone), "NULL");
    EXPECT_EQ(statuses(undone), "undone:- failed:interrupted before the file was written");
}

TEST_F(InterruptedWritesTest, NothingIsSettledWhileAnotherBatchIsBeingWritten) {
    const std::int64_t flac = id_of("song.flac");
    ASSERT_TRUE(apply({change(flac, R"({"title":"New F"})", R"({"title":"Old Title"})")}).ok);
    unconfirm(flac);
    {
        auto writing = tag_workshop::WritingGuard::acquire();
        ASSERT_TRUE(writing);
        EXPECT_TRUE(settle().skipped);
        EXPECT_EQ(statuses(last_batch()), "pending:-");
    }
    EXPECT_EQ(settle().written, 1U) << "the next opening settles it";
}

}  // namespace
}  // namespace larkspin::test
