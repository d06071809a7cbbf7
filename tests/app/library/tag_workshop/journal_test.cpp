// The tag workshop's journal on a real profile database made by the program's
// own migrations: what a journalled file stores, how it reads back, the settles
// after an apply and an undo, and the batch list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commands/track/track_fixture.hpp"
#include "app/library/tag_workshop/journal.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::test {
namespace {

namespace journal = tag_workshop::journal;
using journal::JournalStatus;
using tagio::TagField;

class JournalTest : public TrackCommandTest {
protected:
    // The base class has to set up first, because track() adds its row to the profile database
    // prepared there.
    void SetUp() override {
        TrackCommandTest::SetUp();
        song = track({.title = "Song"});
    }
    // Lends fn a pooled connection for one call and hands back whatever fn returns. The connection
    // is released on return, so a result must not refer to it.
    template <class Fn>
    auto on_conn(Fn&& fn) {
        auto conn = pool->acquire();
        EXPECT_TRUE(conn);
        return fn(**conn);
    }
    // A failed insert is reported here but does not stop the test, which goes on with id 0. The
    // other helpers fall back to an id of 0 or an empty list in the same way.
    std::int64_t batch(std::int64_t created_at = 1000, std::string label = "",
                       std::optional<std::string> mbid = std::nullopt) {
        auto id = on_conn([&](db::SqliteConnection& c) { return journal::create_batch(c, created_at, label, mbid); });
        EXPECT_TRUE(id) << id.error().message;
        return id.value_or(0);
    }
    // The path is built from the track id, so track 12 is journalled as /music/12.flac. A test can
    // therefore still work out the path after the track row is deleted.
    std::int64_t file(std::int64_t batch_id, std::int64_t track_id,
                      const std::vector<journal::JournalFieldWrite>& fields, const journal::OldValues& old_values = {}) {
        auto id = on_conn([&](db::SqliteConnection& c) {
            return journal::add_file(c, batch_id, track_id, "/music/" + std::to_string(track_id) + ".flac", fields,
                                     old_values);
        });
        EXPECT_TRUE(id) << id.error().message;
        return id.value_or(0);
    }
    std::vector<journal::JournalFile> files(std::int64_t batch_id) {
        auto loaded = on_conn([&](db::SqliteConnection& c) { return journal::load_batch_files(c, batch_id); });
        EXPECT_TRUE(loaded) << loaded.error().message;
        return loaded.value_or(std::vector<journal::JournalFile>{});
    }
    std::vector<journal::WorkshopBatchSummary> batches(std::int64_t limit = journal::kBatchListLimit) {
        auto listed = on_conn([&](db::SqliteConnection& c) { return journal::list_batches(c, limit); });
        EXPECT_TRUE(listed) << listed.error().message;
        return listed.value_or(std::vector<journal::WorkshopBatchSummary>{});
    }
    // For journal calls whose result is only success or failure. The assertion leaves this helper
    // alone, so the calling test carries on after a failure.
    template <class Fn>
    void ok(Fn&& fn) {
        auto done = on_conn(fn);
        ASSERT_TRUE(done) << done.error().message;
    }
    // One field row as stored, "old|new|old_values" with NULL spelt out.
    std::string stored(std::int64_t file_id, std::string_view field) {
        // Reads the row with plain SQL instead of load_batch_files, so that a NULL and an empty
        // text stay distinguishable. A database error or a missing row comes back as text too,
        // which makes the comparison in the test fail and show the cause.
        auto v = pool->with_connection([&](db::SqliteConnection& c) -> tl::expected<std::string, DatabaseError> {
            auto stmt = c.bound("SELECT ifnull(old_value, 'NULL') || '|' || ifnull(new_value, 'NULL') || '|' ||"
                                " ifnull(old_values, 'NULL') FROM tag_workshop_field WHERE file_id = ? AND field = ?",
                                file_id, field);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            return *row ? (*stmt)->column_text(0).value_or("") : std::string("no row");
        });
        return v ? *v : v.error().message;
    }

    std::int64_t song = 0;
};

TEST_F(JournalTest, AFileStoresItsFieldsAsGivenAndReadsThemBackInFieldOrder) {
    const auto b = batch(5, "Fix", "2f3a0000-0000-0000-0000-000000000001");
    // The fields are given out of order on purpose, each as field, old value, new value. The last
    // argument holds the full lists of old values for fields that can have several.
    const auto f = file(b, song,
                        {{TagField::Artist, "Ann", "Bob"},
                         {TagField::Title, "", "New"},
                         {TagField::AlbumArtist, "Ann", "Bob"},
                         {TagField::Genre, "Jazz", ""}},
                        {{TagField::AlbumArtist, {"Ann", "Cleo"}}, {TagField::Artist, {"Ann"}}});
    EXPECT_EQ(stored(f, "title"), "NULL|New|NULL") << "an empty old value is stored as null";
    EXPECT_EQ(stored(f, "artist"), "Ann|Bob|NULL") << "one old value needs no list";
    // With two old values the whole list is stored as JSON beside the single old value, which is
    // not one of the list's later entries but its first.
    EXPECT_EQ(stored(f, "album_artist"), R"(Ann|Bob|["Ann","Cleo"])");
    EXPECT_EQ(stored(f, "genre"), "Jazz||NULL") << "an empty new value stays an empty text";

    const auto loaded = files(b);
    ASSERT_EQ(loaded.size(), 1u);
    // Reading back sorts the fields into Title, Artist, AlbumArtist, Genre, whatever order they
    // were added in. The empty old title returns as nullopt while the cleared genre stays an empty
    // text, and the artist's list of one returns empty because it was never stored.
    const journal::JournalFile expected{
        f,
        song,
        "/music/" + std::to_string(song) + ".flac",
        JournalStatus::Pending,
        std::nullopt,
        std::nullopt,
        {{TagField::Title, std::nullopt, "New", {}},
         {TagField::Artist, "Ann", "Bob", {}},
         {TagField::AlbumArtist, "Ann", "Bob", {"Ann", "Cleo"}},
         {TagField::Genre, "Jazz", "", {}}}};
    EXPECT_EQ(loaded[0], expected);
    EXPECT_EQ(wire::to_json(loaded[0].fields[0]), R"({"field":"title","old":null,"new":"New","old_values":[]})");
    // A record without a track or fields must still be written in full, with null and an empty
    // list in place of left-out keys.
    const journal::JournalFile orphan{7, std::nullopt, "/a.mp3", JournalStatus::Written, "h", std::nullopt, {}};
    EXPECT_EQ(wire::to_json(orphan), R"({"id":7,"track_id":null,"file_path":"/a.mp3","status":"written",)"
                                     R"("hash_after":"h","error":null,"fields":[]})");
}

TEST_F(JournalTest, ReadingToleratesWhatItDidNotWrite) {
    const auto b = batch();
    const auto f = file(b, song, {});
    // Plain SQL is needed here because add_file takes TagField values and could not produce an
    // unknown key. The five rows are a key in the wrong case, an unknown key, a list that is not
    // JSON, a list of numbers and one good list. Using ?1 throughout lets a single bound file id
    // serve them all.
    exec("INSERT INTO tag_workshop_field (file_id, field, old_value, new_value, old_values) VALUES"
         " (?1, 'Title', 'x', 'y', NULL), (?1, 'bogus', 'x', 'y', NULL), (?1, 'album', 'a', 'b', 'not json'),"
         " (?1, 'genre', 'a', 'b', '[1, 2]'), (?1, 'composer', 'a', 'b', '[\"c\",\"d\"]')",
         f);
    exec("UPDATE tag_workshop_file SET status = 'weird' WHERE id = ?", f);
    const auto loaded = files(b);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].status, JournalStatus::Pending) << "an unknown status reads as pending";
    const std::vector<journal::JournalField> fields{{TagField::Album, "a", "b", {}},
                                                    {TagField::Genre, "a", "b", {}},
                                                    {TagField::Composer, "a", "b", {"c", "d"}}};
    EXPECT_EQ(loaded[0].fields, fields) << "unknown keys are skipped, unreadable lists read as empty";
    // A batch id that does not exist gives an empty list, not an error.
    EXPECT_TRUE(files(b + 1000).empty());
}

TEST_F(JournalTest, StatusesMoveAndTheFileOutlivesItsTrack) {
    const auto b = batch();
    const auto gone = track({.title = "Gone"});
    const auto written = file(b, song, {{TagField::Title, "a", "b"}});
    const auto failed = file(b, gone, {{TagField::Title, "a", "b"}});
    ok([&](db::SqliteConnection& c) { return journal::mark_written(c, written, "abc"); });
    ok([&](db::SqliteConnection& c) { return journal::mark_failed(c, failed, "refused"); });
    // Deleting the track clears track_id in its journal row but leaves the row, its status and its
    // path. The path survives because the journal keeps its own copy.
    exec("DELETE FROM track WHERE id = ?", gone);
    auto loaded = files(b);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].id, written);
    EXPECT_EQ(loaded[0].status, JournalStatus::Written);
    EXPECT_EQ(loaded[0].hash_after, "abc");
    EXPECT_EQ(loaded[1].status, JournalStatus::Failed);
    EXPECT_EQ(loaded[1].error, "refused");
    EXPECT_EQ(loaded[1].track_id, std::nullopt) << "the record of the file stays when its track goes";
    EXPECT_EQ(loaded[1].file_path, "/music/" + std::to_string(gone) + ".flac");
    // Undoing moves a written file on to undone without putting anything in its error.
    ok([&](db::SqliteConnection& c) { return journal::mark_undone(c, written); });
    loaded = files(b);
    EXPECT_EQ(loaded[0].status, JournalStatus::Undone);
    EXPECT_EQ(loaded[0].error, std::nullopt);
}

TEST_F(JournalTest, SettlingAnApplyRemovesOnlyBatchesThatWroteNothing) {
    // This batch has one file and it failed, so nothing on disk was changed and there is nothing
    // to undo.
    const auto all_failed = batch(1);
    const auto f1 = file(all_failed, song, {{TagField::Title, "a", "b"}});
    ok([&](db::SqliteConnection& c) { return journal::mark_failed(c, f1, "no"); });
    // One failed and one written file: the single written one is enough to keep the batch, since
    // it can still be undone.
    const auto one_written = batch(2);
    const auto f2 = file(one_written, song, {{TagField::Title, "a", "b"}});
    const auto f3 = file(one_written, song, {{TagField::Title, "a", "b"}});
    ok([&](db::SqliteConnection& c) { return journal::mark_failed(c, f2, "no"); });
    ok([&](db::SqliteConnection& c) { return journal::mark_written(c, f3, "h"); });

    // settle_batch returns true when it removed the batch and false when it kept it.
    EXPECT_EQ(on_conn([&](db::SqliteConnection& c) { return journal::settle_batch(c, all_failed); }), true);
    EXPECT_EQ(on_conn([&](db::SqliteConnection& c) { return journal::settle_batch(c, one_written); }), false);
    const auto listed = batches();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, one_written);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM tag_workshop_field WHERE file_id = ?", f1), 0) << "fields go with it";
}

TEST_F(JournalTest, SettlingAnUndoStampsOnceNothingIsLeftInTheFiles) {
    const auto b = batch(1, "label", "r");
    const auto written = file(b, song, {{TagField::Title, "a", "b"}});
    const auto pending = file(b, song, {{TagField::Title, "a", "b"}});
    ok([&](db::SqliteConnection& c) { return journal::mark_written(c, written, "h"); });
    ok([&](db::SqliteConnection& c) { return journal::mark_undone(c, written); });
    // settle_undo returns whether the batch counts as undone. With one file undone and the other
    // pending it returns false, and the time 50 is not stored.
    EXPECT_EQ(on_conn([&](db::SqliteConnection& c) { return journal::settle_undo(c, b, 50); }), false)
        << "a pending file may still hold the new values";
    EXPECT_EQ(batches()[0].undone_at, std::nullopt);

    // Once the pending file is marked failed, no file is written or pending any more, so the next
    // settle stamps the batch with 60. Settling again at 70 still returns true but leaves that
    // stamp alone.
    ok([&](db::SqliteConnection& c) { return journal::mark_failed(c, pending, "no"); });
    EXPECT_EQ(on_conn([&](db::SqliteConnection& c) { return journal::settle_undo(c, b, 60); }), true);
    EXPECT_EQ(on_conn([&](db::SqliteConnection& c) { return journal::settle_undo(c, b, 70); }), true);
    // The five counts at the end are files, written, pending, failed and undone: two files, of
    // which one failed and one was undone.
    const journal::WorkshopBatchSummary expected{b, 1, "label", "r", 60, 2, 0, 0, 1, 1};
    EXPECT_EQ(batches(), std::vector{expected}) << "the first stamp stays";
}

TEST_F(JournalTest, TheListHoldsTheNewestBatchesWithTheirCounts) {
    // These batches carry the times 1000 to 1249. With the two at 5000 there are 252, and the list
    // stops at 200: the two ties and 198 of these, so the oldest one listed is 1249 - 197 = 1052.
    for (int i = 0; i < 250; ++i) batch(1000 + i);
    const auto tie_low = batch(5000);
    const auto tie_high = batch(5000);
    const auto listed = batches();
    ASSERT_EQ(listed.size(), 200u);
    EXPECT_EQ(listed[0].id, tie_high) << "the same time lists the higher id first";
    EXPECT_EQ(listed[1].id, tie_low);
    EXPECT_EQ(listed[2].created_at, 1249);
    EXPECT_EQ(listed.back().created_at, 1052);
    const journal::WorkshopBatchSummary empty{tie_high, 5000, "", std::nullopt, std::nullopt, 0, 0, 0, 0, 0};
    EXPECT_EQ(listed[0], empty) << "a batch without files counts zero everywhere";

    const auto counted = batch(9000);
    // Six files for the same track, each given its status by SQL so that "odd" can be stored as
    // well. The named counts add up to 2 + 1 + 1 + 1 = 5, one short of the file count, because
    // "odd" belongs to none of them.
    for (const char* status : {"written", "written", "pending", "failed", "undone", "odd"}) {
        const auto f = file(counted, song, {});
        exec("UPDATE tag_workshop_file SET status = ? WHERE id = ?", std::string(status), f);
    }
    const journal::WorkshopBatchSummary counts{counted, 9000, "", std::nullopt, std::nullopt, 6, 2, 1, 1, 1};
    // A limit of 1 returns just the newest batch, which is this one at 9000.
    EXPECT_EQ(batches(1), std::vector{counts}) << "another status counts among the files only";
    EXPECT_EQ(wire::to_json(counts),
              R"({"id":)" + std::to_string(counted) +
                  R"(,"created_at":9000,"label":"","release_mbid":null,"undone_at":null,"files":6,"written":2,)"
                  R"("pending":1,"failed":1,"undone":1})");
}

}  // namespace
}  // namespace larkspin::test
