// The queued change's stored form (golden bytes for every kind, the reading
// rules) and the queue table's operations on a real profile database.
#include "app/remote/changes/mutation_store.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "app/remote/changes/account_writes.hpp"
#include "app/remote/projection_fixture.hpp"
#include "core/db/sqlite.hpp"
#include "core/wire/wire.hpp"
#include "support/dirs.hpp"

namespace larkspin::test {
namespace {

using namespace remote::mutation;

// Covers two layers: the JSON text of a change, in plain tests without a database, and the queue
// functions, run against a real profile database. Line i of the golden file must be the stored
// form of change i in one_of_each_kind, so both grow together and in the same order. For the table
// tests, enqueued and pending carry results out of in_tx, whose callback reports only success or
// an error. put and sql go past the functions under test, to plant rows those would not write and
// to see what is stored.
std::vector<std::string> golden_lines(const std::string& name) {
    std::ifstream in(source_dir() / "tests/app/remote/changes/golden" / name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The values are picked for the stored form: an id with quotes, a track listed twice, a negative
// time, a non-ASCII title, empty lists, and options both set and unset.
std::vector<Mutation> one_of_each_kind() {
    return {
        SetFavorite{"track", "t-1", false},
        SetRating{"track", "t-1", 4},
        ClearRating{"album", "al \"1\""},
        CreatePlaylist{"local:p", "Mix", {"a", "b", "a"}},
        UpdatePlaylist{"pl-1", "Renamed", std::nullopt, std::nullopt, {}, {}, false},
        DeletePlaylist{"pl-1"},
        Scrobble{"t-2", true, -5},
        SaveQueue{{"a"}, std::nullopt, 1500, "desk"},
        CreateShare{"local:s", {"a", "b"}, std::nullopt, 1900000000000},
        UpdateShare{"sh-1", std::nullopt, std::nullopt, true, true},
        DeleteShare{"sh-1"},
        UpdateTrackMetadata{"t-3", "Tïtle", std::vector<std::string>{"A", "B ;C"}, std::nullopt, 1999, std::nullopt, 2},
    };
}

TEST(MutationRecord, EveryKindIsStoredAsTheGoldenBytesAndReadsBack) {
    const auto expected = golden_lines("mutation_payloads.jsonl");
    const auto changes = one_of_each_kind();
    // Stops before the loop if the two lists differ in length, since both are indexed with i. A
    // golden file that cannot be opened gives no lines and fails here too.
    ASSERT_EQ(expected.size(), changes.size());
    for (std::size_t i = 0; i < changes.size(); ++i) {
        EXPECT_EQ(to_json(changes[i]), expected[i]);
        // Reads the golden text and not the output of to_json, so rows already stored in this form
        // are shown to stay readable.
        auto back = from_json(expected[i]);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, changes[i]) << expected[i];
        // Fixes kind as the first key. The closing quote belongs to the prefix, so a longer name
        // that merely starts the same does not match.
        EXPECT_TRUE(expected[i].starts_with(R"({"kind":")" + std::string(kind_name(changes[i])) + "\""));
    }
}

// The edit a server track's tag form sends: every field has a default, so the
// array form may stop after any element; null is refused only for the texts.
TEST(TrackMetadataEditRecord, ReadingRules) {
    using remote::write::TrackMetadataEdit;
    struct Case {
        const char* json;
        std::optional<TrackMetadataEdit> read;  // none: refused
    };
    // In the array form the place decides the field: ["T","A","G",-5,3] sets the three texts, year
    // -5 and track number 3, and leaves the disc number unset. The whole number 1997.0 is refused
    // because it is written as a float. Seven elements are one more than there are fields.
    const Case cases[] = {
        {"{}", TrackMetadataEdit{}},
        {R"({"year":2001})", TrackMetadataEdit{"", "", "", 2001, std::nullopt, std::nullopt}},
        {R"(["T","A","G"])", TrackMetadataEdit{"T", "A", "G", std::nullopt, std::nullopt, std::nullopt}},
        {R"(["T","A","G",-5,3])", TrackMetadataEdit{"T", "A", "G", -5, 3, std::nullopt}},
        {R"({"year":null,"disc_number":2})", TrackMetadataEdit{"", "", "", std::nullopt, std::nullopt, 2}},
        {R"({"title":null})", std::nullopt},
        {R"({"year":1997.0})", std::nullopt},
        {R"(["T","A","G",1,2,3,4])", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = wire::from_json<TrackMetadataEdit>(c.json);
        // An expected value means the text must be read and match it; no value means it must be
        // refused.
        if (c.read) {
            ASSERT_TRUE(got) << c.json << ": " << got.error();
            EXPECT_EQ(*got, *c.read) << c.json;
        } else {
            EXPECT_FALSE(got) << c.json;
        }
    }
    EXPECT_NE(wire::from_json<TrackMetadataEdit>(R"(["T","A","G",1,2,3,4])").error().find(
                  "invalid length 7, expected fewer elements in array"),
              std::string::npos);
}

TEST(MutationRecord, ReadingRules) {
    struct Case {
        std::string text;
        bool reads;
        // Left empty, only the refusal itself is checked and not its wording.
        std::string error_part = {};
    };
    // Objects take their keys in any order and ignore unknown ones, but refuse duplicates.
    // Whitespace may follow the value, anything else may not. In the array form the kind comes
    // first and the lengths in the errors leave it out: ["update_share","s1",null] is reported as
    // length 2. With one more null it reads, because the two flags at the end have defaults.
    const std::vector<Case> cases = {
        {R"({"rating":4,"entity_id":"t","kind":"set_rating","entity_type":"track"})", true},
        {R"({"kind":"set_rating","entity_type":"track","entity_id":"t","rating":4,"future":[1,{"x":2}]})", true},
        {R"({"kind":"update_playlist","playlist_id":"p","add":[],"remove_indexes":[]})", true},
        {R"({"kind":"update_playlist","playlist_id":"p","remove_indexes":[]})", false, "missing field `add`"},
        {R"({"kind":"set_rating","entity_type":"track","entity_id":"t","rating":4,"rating":5})", false, "duplicate"},
        {R"({"kind":"delete_share","kind":"delete_share","share_id":"s"})", false, "duplicate"},
        {"{\"kind\":\"delete_share\",\"share_id\":\"s\"}\n", true},
        {"{\"kind\":\"delete_share\",\"share_id\":\"s\"} \t\r\n", true},
        {R"({"kind":"delete_share","share_id":"s"}x)", false, "trailing"},
        {R"({"kind":"delete_share","share_id":"s"}{})", false, "trailing"},
        {R"({"kind":"set_rating","entity_type":"track","entity_id":"t","rating":256})", false},
        {R"({"kind":"set_rating","entity_type":"track","entity_id":"t","rating":-1})", false},
        {R"({"kind":"update_playlist","playlist_id":"p","add":[],"remove_indexes":[-1]})", false},
        {R"({"kind":"rename_everything","id":"p"})", false, "unknown variant"},
        {R"({"share_id":"s"})", false, "missing field `kind`"},
        {R"(["delete_share","s"])", true},
        {R"(["update_share","s1",null,null])", true},
        {R"(["update_share","s1",null])", false,
         "invalid length 2, expected struct variant Mutation::UpdateShare with 5 elements"},
        {R"(["delete_share","s1","x"])", false, "invalid length 2, expected 1 element in sequence"},
        {R"(["set_favorite","track","t",true,1,2])", false, "invalid length 5, expected 3 elements in sequence"},
        {R"([])", false, "missing field `kind`"},
        {R"("delete_share")", false, "invalid type: string \"delete_share\", expected internally tagged enum Mutation"},
        {R"({"kind":6,"share_id":"s"})", false, "invalid type: integer `6`, expected a string"},
        {R"({"kind":"DeleteShare","share_id":"s"})", false, "unknown variant `DeleteShare`"},
    };
    for (const auto& c : cases) {
        auto read = from_json(c.text);
        EXPECT_EQ(read.has_value(), c.reads) << c.text;
        if (!read && !c.error_part.empty()) {
            EXPECT_NE(read.error().find(c.error_part), std::string::npos) << read.error();
        }
    }
    // With only the id given, the optional values read as unset and both flags as false, the same
    // as in the short array form.
    auto defaults = from_json(R"({"kind":"update_share","share_id":"s"})");
    ASSERT_TRUE(defaults);
    EXPECT_EQ(std::get<UpdateShare>(*defaults), (UpdateShare{"s", std::nullopt, std::nullopt, false, false}));
}

class MutationStoreTest : public ProjectionTest {
protected:
    std::string enqueued(const Mutation& change) {
        // Stays empty if the callback fails, and an empty id cannot match the UUID pattern below.
        std::string id;
        in_tx([&](db::SqliteConnection& tx) -> tl::expected<void, AppError> {
            auto done = enqueue(tx, change);
            if (!done) return tl::unexpected(done.error());
            id = *done;
            return {};
        });
        return id;
    }
    // Loading runs inside a writing transaction because it is more than a read: a row whose
    // payload cannot be parsed is marked failed on the way.
    std::vector<PendingChange> pending(std::int64_t limit = 100) {
        std::vector<PendingChange> out;
        in_tx([&](db::SqliteConnection& tx) -> tl::expected<void, AppError> {
            auto rows = load_pending(tx, limit);
            if (!rows) return tl::unexpected(rows.error());
            out = std::move(*rows);
            return {};
        });
        return out;
    }
};

TEST_F(MutationStoreTest, EnqueueAddsARowUnderAFreshOperationIdEveryTime) {
    const auto first = enqueued(SetRating{"track", "t", 4});
    // The same change again, on purpose: equal content is not merged, and each row gets its own
    // id.
    const auto second = enqueued(SetRating{"track", "t", 4});
    // The fixed 4 is the UUID version and [89ab] the variant, so only random (version 4) ids in
    // lower case pass.
    const std::regex uuid4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    EXPECT_TRUE(std::regex_match(first, uuid4)) << first;
    EXPECT_NE(first, second);
    // A fresh row has no attempts, and its last attempt, last error and failure time are NULL.
    EXPECT_EQ(sql("SELECT id, operation_id, kind, payload, attempt_count, last_attempt_at, last_error, failed_at "
                  "FROM remote_mutation ORDER BY id"),
              "1|" + first + R"(|set_rating|{"kind":"set_rating","entity_type":"track","entity_id":"t","rating":4}|0|NULL|NULL|NULL)"
              "\n2|" + second + R"(|set_rating|{"kind":"set_rating","entity_type":"track","entity_id":"t","rating":4}|0|NULL|NULL|NULL)");
}

TEST_F(MutationStoreTest, AnUnreadableRowIsMarkedFailedAndCutsTheBatch) {
    enqueued(DeleteShare{"a"});
    // A valid object followed by other text. It is put in by hand because enqueue writes only
    // payloads that can be read back.
    put("INSERT INTO remote_mutation (operation_id, kind, payload, created_at) VALUES ('op-x', 'delete_share', "
        "'{\"kind\":\"delete_share\",\"share_id\":\"b\"} junk', 0)");
    enqueued(DeleteShare{"c"});
    // Loading takes nothing off the queue: "a" stays pending and comes back together with "c" in
    // the second load.
    const auto batch = pending();
    // The batch ends before the bad row instead of skipping it, so "c" is not handed out in this
    // load although it is readable.
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_EQ(std::get<DeleteShare>(batch[0].change).share_id, "a");
    // Row 2 carries one attempt, a failure time and the reason. Rows 1 and 3 are unchanged, as
    // loading does not count as an attempt for them.
    EXPECT_EQ(sql("SELECT id, attempt_count, failed_at IS NOT NULL, substr(last_error, 1, 20) FROM remote_mutation "
                  "ORDER BY id"),
              "1|0|0|NULL\n2|1|1|unreadable payload: \n3|0|0|NULL");
    // The next pass goes on past the failed row.
    EXPECT_EQ(pending().size(), 2u);
}

// The rows are read by column name: a stored value of another type fails the
// read, where it once went out as an empty operation id or payload.
TEST_F(MutationStoreTest, AStoredValueOfAnotherTypeFailsTheRead) {
    enqueued(DeleteShare{"a"});
    // Calls load_pending on a bare connection because it is expected to fail, and asks for the
    // column name in the error. The ASSERTs leave only the lambda, not the test.
    const auto fails_naming = [&](std::string_view column) {
        auto pool = state->profile_pool();
        ASSERT_TRUE(pool);
        auto conn = (*pool)->acquire();
        ASSERT_TRUE(conn);
        auto rows = load_pending(**conn, 100);
        ASSERT_FALSE(rows);
        EXPECT_NE(rows.error().to_string().find(column), std::string::npos) << rows.error().to_string();
    };
    put("UPDATE remote_mutation SET operation_id = CAST(operation_id AS BLOB)");
    fails_naming("operation_id");
    // Turns operation_id back into text first, so that payload is the only wrong column left and
    // the error has to name it.
    put("UPDATE remote_mutation SET operation_id = CAST(operation_id AS TEXT), payload = CAST(payload AS BLOB)");
    fails_naming("payload");
    // A wrong storage type fails the whole read and leaves the row pending. Text that does not
    // parse is treated differently: it marks its row as failed.
    EXPECT_EQ(sql("SELECT failed_at IS NULL FROM remote_mutation"), "1");
}

TEST_F(MutationStoreTest, DiscardAndRenameTouchOnlyThePendingRowsOfThatPlaceholder) {
    const std::string p = "local:11111111-1111-4111-8111-111111111111";
    enqueued(CreatePlaylist{p, "Mix", {}});                           // 1: discarded
    enqueued(UpdatePlaylist{p, "x", {}, {}, {"t"}, {}, false});       // 2: discarded
    // Starts with the whole placeholder id, so a search by prefix or substring would wrongly take
    // this row along.
    enqueued(DeletePlaylist{p + "x"});                                // 3: longer id: kept
    enqueued(SetFavorite{"track", p, true});                          // 4: names no playlist: kept
    enqueued(DeletePlaylist{p});                                      // 5: failed below: kept
    put("UPDATE remote_mutation SET failed_at = 1 WHERE id = 5");
    // Matches the creation by its local_id and the edit by its playlist_id. The favorite holds the
    // same text as an entity id, which is not compared.
    in_tx([&](db::SqliteConnection& tx) { return discard_pending(tx, p); });
    EXPECT_EQ(sql("SELECT id FROM remote_mutation ORDER BY id"), "3\n4\n5");

    enqueued(CreateShare{"local:s", {"a"}, {}, {}});  // 6
    enqueued(UpdateShare{"local:s", "d", {}, false, false});  // 7
    enqueued(DeleteShare{"local:s"});  // 8
    // Run after a creation has been accepted: pending edits of the placeholder must point at the
    // server's id before they are sent.
    in_tx([&](db::SqliteConnection& tx) { return rename_pending(tx, "local:s", "sh-9"); });
    // json_extract gives NULL for a key the payload lacks, so each row shows which of the two ids
    // it carries. The creation keeps its local_id, while the update and the delete now name sh-9.
    EXPECT_EQ(sql("SELECT id, kind, json_extract(payload, '$.share_id'), json_extract(payload, '$.local_id') "
                  "FROM remote_mutation WHERE id >= 6 ORDER BY id"),
              "6|create_share|NULL|local:s\n7|update_share|sh-9|NULL\n8|delete_share|sh-9|NULL");
    // Neither touches an id outside the local namespace, nor "local" without its colon.
    in_tx([&](db::SqliteConnection& tx) { return discard_pending(tx, "sh-9"); });
    in_tx([&](db::SqliteConnection& tx) { return discard_pending(tx, "local"); });
    // Six rows are 3, 4 and 5 from the first half and 6, 7 and 8 from the second. Rows 7 and 8 do
    // name sh-9 by now, so a discard that did not check the namespace would have dropped them.
    EXPECT_EQ(sql("SELECT count(*) FROM remote_mutation"), "6");
}

TEST_F(MutationStoreTest, AttemptsCountAndFailedRowsAreDiscardedAlone) {
    enqueued(DeleteShare{"a"});
    enqueued(DeleteShare{"b"});
    // Both calls count an attempt and store the error text, but only mark_failed sets failed_at,
    // the column that takes a row out of later passes.
    in_tx([&](db::SqliteConnection& tx) { return record_attempt(tx, 1, "503: busy"); });
    in_tx([&](db::SqliteConnection& tx) { return mark_failed(tx, 2, "422: no"); });
    EXPECT_EQ(sql("SELECT id, attempt_count, last_error, failed_at IS NOT NULL, last_attempt_at IS NOT NULL "
                  "FROM remote_mutation ORDER BY id"),
              "1|1|503: busy|0|1\n2|1|422: no|1|1");
    // Starts at a value no count can have, so a callback that never stored its result cannot pass
    // for one.
    std::int64_t discarded = -1;
    in_tx([&](db::SqliteConnection& tx) -> tl::expected<void, AppError> {
        auto n = discard_failed(tx);
        if (!n) return tl::unexpected(n.error());
        discarded = *n;
        return {};
    });
    EXPECT_EQ(discarded, 1);
    // Row 1 has an error text as well and still stays: failed_at decides what is discarded, not
    // last_error.
    EXPECT_EQ(sql("SELECT id FROM remote_mutation"), "1");
}

}  // namespace
}  // namespace larkspin::test
