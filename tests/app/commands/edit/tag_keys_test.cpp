// list_track_tag_keys and list_track_tag_values over track_tag rows of a real
// profile database: keys group without case, unavailable tracks do not count,
// and the requested keys are cleaned before the query.
#include "edit_fixture.hpp"

#include "app/library/tracks/tag_keys.hpp"
#include "app/state/activation.hpp"

namespace larkspin::test {
namespace {

class TagKeysTest : public TagEditTest {
protected:
    void tag(std::int64_t track_id, std::string_view key, std::string_view text) {
        run("INSERT INTO track_tag (track_id, key, value) VALUES (?, ?, ?)", track_id, key, text);
    }
};

TEST_F(TagKeysTest, KeysGroupWithoutCaseAndValuesKeepEachSpelling) {
    run("DELETE FROM track_tag");  // the scanned files' own (ENCODER)
    const auto lib = library("Tags");
    const auto a = track(lib, std::nullopt, "/t/a.flac");
    const auto b = track(lib, std::nullopt, "/t/b.flac");
    const auto gone = track(lib, std::nullopt, "/t/c.flac", false);
    tag(a, "Composer", "Ann");
    tag(b, "COMPOSER", "Bob");
    tag(a, "LABEL", "Warp");
    tag(gone, "LABEL", "Hidden");
    tag(gone, "RIP", "CD");
    const auto keys = h.call("list_track_tag_keys").json;
    EXPECT_TRUE(keys == R"([{"key":"COMPOSER","count":2},{"key":"LABEL","count":1}])" ||
                keys == R"([{"key":"Composer","count":2},{"key":"LABEL","count":1}])")
        << keys;
    const auto direct = library::tag_keys::list_track_tag_keys(*state);
    ASSERT_TRUE(direct);
    ASSERT_EQ(direct->size(), 2U);
    EXPECT_EQ((*direct)[1], (library::tag_keys::TagKeyCount{"LABEL", 1}));

    const auto values = h.call("list_track_tag_values", R"({"keys":["composer","","label","composer"]})").json;
    EXPECT_NE(values.find("\"" + std::to_string(a) + R"(":{)"), std::string::npos) << values;
    EXPECT_NE(values.find(R"("Composer":"Ann")"), std::string::npos) << values;
    EXPECT_NE(values.find(R"("COMPOSER":"Bob")"), std::string::npos) << values;
    EXPECT_NE(values.find(R"("LABEL":"Warp")"), std::string::npos) << values;
    EXPECT_EQ(values.find("Hidden"), std::string::npos) << values;
}

// Each row is read by column name into its record: no tag at all is an empty
// list, and a key that is not text fails the whole command with the database's
// error instead of being listed as some text.
TEST_F(TagKeysTest, RowsReadByNameAndAnUnreadableKeyFailsTheList) {
    run("DELETE FROM track_tag");
    EXPECT_EQ(h.call("list_track_tag_keys").json, "[]");
    const auto lib = library("Tags");
    const auto a = track(lib, std::nullopt, "/t/a.flac");
    tag(a, "LABEL", "Warp");
    run("INSERT INTO track_tag (track_id, key, value) VALUES (?, CAST(X'4B4559' AS BLOB), 'v')", a);
    const auto direct = library::tag_keys::list_track_tag_keys(*state);
    ASSERT_FALSE(direct);
    EXPECT_TRUE(direct.error().as<AppError::Database>()) << direct.error().to_string();
    EXPECT_EQ(h.call("list_track_tag_keys").json.rfind("\"database error: ", 0), 0u);
}

TEST_F(TagKeysTest, KeyCleaningAndNoProfile) {
    std::vector<std::string> asked = {"", "A", "A"};
    for (int i = 0; i < 100; ++i) asked.push_back("K" + std::to_string(i));
    const auto kept = library::tag_keys::cleaned_keys(asked);
    ASSERT_EQ(kept.size(), library::tag_keys::kMaxKeys);
    EXPECT_EQ(kept.front(), "A");
    EXPECT_EQ(kept.back(), "K78");
    watcher->stop_all();
    state::deactivate(*state);
    EXPECT_EQ(h.call("list_track_tag_values", R"({"keys":["",""]})").json, "{}");
    EXPECT_EQ(h.call("list_track_tag_keys").json, "\"no profile is currently active\"");
}

}  // namespace
}  // namespace larkspin::test
