// Which stored texts of a folder look like legacy text read as Latin-1: the test
// on one text, and the collection over a real profile database.
#include "app/scan/legacy_text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/db/profile_connection.hpp"
#include "core/repository/profile_fixture.hpp"
#include "core/text/text_encoding.hpp"

namespace larkspin::scan::legacy_text {
namespace {

// Pins the rule for one text: it is flagged when it is valid UTF-8, holds at least one character
// from U+0080 to U+00FF and none above. The folder tests below rely on that rule for the texts
// they store.
TEST(LooksMisdecoded, Table) {
    struct Case {
        const char* name;
        std::string text;
        bool expected;
    };
    // The third text starts with C3 8F, which is U+00CF; taken back as the single byte CF, cp1251
    // reads it as a Cyrillic letter. Correct French meets the same condition, so its true is the
    // expected answer. The last text needs the constructor with a length, because a plain literal
    // would end at the NUL and lose two characters.
    const Case cases[] = {
        {"plain ASCII", "Hello, World", false},
        {"empty", "", false},
        {"cp1251 bytes read as Latin-1", "\xC3\x8F\xC3\xB0\xC3\xA8\xC3\xA2\xC3\xA5\xC3\xB2", true},
        {"correct French, indistinguishable", "\xC3\xA9t\xC3\xA9", true},
        {"lowest and highest Latin-1 characters", "\xC2\x80 \xC3\xBF", true},
        {"Cyrillic read correctly", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", false},
        {"CJK read correctly", "\xE6\x97\xA5\xE6\x9C\xAC", false},
        {"U+0100 is beyond Latin-1", "\xC4\x80", false},
        {"one character beyond Latin-1 among Latin-1 ones", "\xC3\xA9\xE6\x97\xA5", false},
        {"a stray byte that is no UTF-8", "caf\xE9", false},
        {"a cut-off sequence", "caf\xC3", false},
        {"NUL and control characters only", std::string("a\0b\x01", 4), false},
    };
    for (const auto& c : cases) EXPECT_EQ(text_encoding::looks_misdecoded(c.text), c.expected) << c.name;
}

class SuspectTextsTest : public ::testing::Test {
protected:
    // Both folders belong to one library, so a collection that filtered by library instead of
    // folder would pick up the second folder's tracks too.
    SuspectTextsTest() {
        library_ = db_.library("Music");
        folder_ = db_.folder(library_, "/music");
        other_folder_ = db_.folder(library_, "/elsewhere");
    }
    // Adds no credit; a test that wants credited names calls db_.credit with the returned id. The
    // path matters because the collected result is keyed by it.
    std::int64_t track(const std::string& path, const std::string& title, std::optional<std::int64_t> album,
                       std::int64_t folder) {
        return db_.track({.library_id = library_, .title = title, .album_id = album, .folder_id = folder,
                          .file_path = path});
    }

    test::ProfileDb db_;
    std::int64_t library_ = 0;
    std::int64_t folder_ = 0;
    std::int64_t other_folder_ = 0;
};

TEST_F(SuspectTextsTest, CollectsFlaggedTextsPerTrack) {
    const std::string garbled_title = "\xC3\x8F\xC3\xB0\xC3\xA8";    // "Ïðè"
    const std::string garbled_album = "\xC3\x80\xC3\xAB\xC3\xA1";    // "Àëá"
    const std::string garbled_one = "\xC3\x8C\xC3\xAE\xC3\xB1";      // "Ìîñ"
    const std::string garbled_two = "\xC3\x91\xC3\xA0\xC3\xB8";      // "Ñàø"
    const std::string cyrillic = "\xD0\x9C\xD0\xB8\xD1\x80";         // "Мир", read correctly

    const std::int64_t clean_artist = db_.artist("Clean Artist");
    // This artist is used twice below, as the album artist and as a credit, so its name is
    // expected twice in the result.
    const std::int64_t first = db_.artist(garbled_one);
    const std::int64_t second = db_.artist(garbled_two);
    const std::int64_t clean_album = db_.album("Clean Album", clean_artist);
    const std::int64_t garbled = db_.album(garbled_album, first);

    const std::int64_t clean = track("/music/clean.mp3", "Clean", clean_album, folder_);
    db_.credit(clean, clean_artist, 0);
    track("/music/correct.mp3", cyrillic, clean_album, folder_);
    track("/music/title.mp3", garbled_title, clean_album, folder_);
    const std::int64_t from_name = track("/music/from name.mp3", "from name", clean_album, folder_);
    // The title itself is plain ASCII, so this flag alone brings the track into the result, with
    // an empty string in place of a title.
    db_.exec("UPDATE track SET title_from_filename = 1 WHERE id = ?", from_name);
    const std::int64_t credits = track("/music/credits.mp3", "Duet", garbled, folder_);
    db_.credit(credits, first, 0);
    db_.credit(credits, second, 1);
    // Same garbled title as in the scanned folder: it would make a fourth entry if the folder were
    // ignored.
    track("/elsewhere/title.mp3", garbled_title, clean_album, other_folder_);

    auto suspects = collect_suspect_texts(db_.pool(), folder_);
    ASSERT_TRUE(suspects) << suspects.error().message;
    // Counted before the lookups below, since operator[] on a standard map adds a missing key and
    // would change the size.
    EXPECT_EQ(suspects->size(), 3u);
    EXPECT_EQ((*suspects)["/music/title.mp3"], std::vector<std::string>{garbled_title});
    EXPECT_EQ((*suspects)["/music/from name.mp3"], std::vector<std::string>{""});

    // Album title, both credited names (in whatever order the credits came), and
    // the album artist again, who is also credited.
    const auto& duet = (*suspects)["/music/credits.mp3"];
    // Must stop the test on a mismatch, because the iterator arithmetic below needs four elements.
    ASSERT_EQ(duet.size(), 4u);
    EXPECT_EQ(duet.front(), garbled_album);
    EXPECT_TRUE(std::is_permutation(duet.begin() + 1, duet.begin() + 3,
                                    std::vector<std::string>{garbled_one, garbled_two}.begin()));
    EXPECT_EQ(duet.back(), garbled_one);
}

TEST_F(SuspectTextsTest, NothingToFlagGivesAnEmptyMap) {
    auto empty = collect_suspect_texts(db_.pool(), folder_);
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_TRUE(empty->empty());

    // With a track, album and artist present, the map has to be empty because the texts were
    // tested, not because there were no rows.
    track("/music/a.mp3", "Plain", db_.album("Plain Album", db_.artist("Plain Artist")), folder_);
    auto clean = collect_suspect_texts(db_.pool(), folder_);
    ASSERT_TRUE(clean) << clean.error().message;
    EXPECT_TRUE(clean->empty());
}

TEST_F(SuspectTextsTest, DatabaseErrorIsReturned) {
    // A second pool on the same database files, so closing it leaves the fixture's own pool open.
    auto pool = db::Pool::open(profile_db::pool_options(db_.dir() / "data.db", db_.dir() / "app.db"));
    ASSERT_TRUE(pool);
    (*pool)->close();
    auto suspects = collect_suspect_texts(**pool, folder_);
    ASSERT_FALSE(suspects);
    EXPECT_EQ(suspects.error().kind, DatabaseError::Kind::PoolClosed);
}

// The pairs are read by column name: a title stored as another type fails the
// pass instead of being tested as the text its bytes spell.
TEST_F(SuspectTextsTest, AStoredTextOfAnotherTypeFailsThePass) {
    // These bytes are flagged as text in the table above, so a lenient read would yield a suspect
    // here and not an error.
    const std::int64_t id = track("/music/typed.mp3", "\xC3\xA9t\xC3\xA9", std::nullopt, folder_);
    // The cast keeps the bytes and changes just the storage class; SQLite does not turn a BLOB
    // back into text for a column with text affinity.
    db_.exec("UPDATE track SET title = CAST(title AS BLOB) WHERE id = ?", id);
    auto suspects = collect_suspect_texts(db_.pool(), folder_);
    ASSERT_FALSE(suspects);
    EXPECT_NE(suspects.error().message.find("text"), std::string::npos) << suspects.error().message;
}

}  // namespace
}  // namespace larkspin::scan::legacy_text
