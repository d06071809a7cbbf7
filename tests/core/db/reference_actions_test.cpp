// Delete actions applied set by set on a write without enforcement, checked
// against SQLite's own enforced cascade on the same rows.
#include "core/db/reference_actions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/db/profile_connection.hpp"
#include "core/db/unenforced_write.hpp"
#include "support/temp_dir.hpp"

namespace larkspin {
namespace {

// Shelves hold boxes and items; an item may sit in a box of its shelf. Labels go
// with their item, loans forget it, and a table with an awkward name refers to
// a shelf by its key alone. The trace records every item whose box is cleared.
constexpr std::string_view kShelves = R"(
CREATE TABLE profile_setting (key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE shelf (id INTEGER PRIMARY KEY);
CREATE TABLE box (id INTEGER PRIMARY KEY, shelf_id INTEGER NOT NULL REFERENCES shelf (id) ON DELETE CASCADE);
CREATE TABLE item (id INTEGER PRIMARY KEY, shelf_id INTEGER NOT NULL REFERENCES shelf (id) ON DELETE CASCADE,
                   box_id INTEGER REFERENCES box (id) ON DELETE SET NULL);
CREATE TABLE label (item_id INTEGER REFERENCES item (id) ON DELETE CASCADE, text TEXT);
CREATE TABLE loan (item_id INTEGER REFERENCES item (id) ON DELETE SET NULL, who TEXT);
CREATE TABLE "odd ""name""" (shelf_id INTEGER REFERENCES shelf ON DELETE CASCADE, note TEXT);
CREATE TABLE trace (what TEXT);
CREATE TRIGGER item_box_cleared AFTER UPDATE OF box_id ON item WHEN new.box_id IS NULL
BEGIN INSERT INTO trace VALUES ('cleared ' || old.id); END;
INSERT INTO shelf VALUES (1), (2);
INSERT INTO box VALUES (10, 1), (11, 1), (20, 2);
INSERT INTO item VALUES (100, 1, 10), (101, 1, 11), (102, 1, NULL), (200, 2, 20), (201, 2, NULL);
INSERT INTO label VALUES (100, 'a'), (101, 'b'), (200, 'c');
INSERT INTO loan VALUES (100, 'ann'), (102, 'bob'), (201, 'cy');
INSERT INTO "odd ""name""" VALUES (1, 'x'), (2, 'y');
)";

// Each name gives its own database file with the same starting rows, so one copy can be cascaded
// by SQLite and the other by apply_delete_actions. The filling connection is released on return,
// before the caller acquires its own.
std::shared_ptr<db::Pool> shelves_pool(const test::TempDir& tmp, const char* name) {
    auto pool = db::Pool::open(profile_db::pool_options(tmp.path() / name, tmp.path() / "app.db"));
    EXPECT_TRUE(pool) << pool.error().message;
    auto conn = (*pool)->acquire();
    auto made = (*conn)->exec(kShelves);
    EXPECT_TRUE(made) << made.error().message;
    return *pool;
}

// Collects the first column of each result row in the query's order, so a query has to join what
// it wants compared into one text. A NULL comes out as the text "NULL".
std::vector<std::string> rows(db::SqliteConnection& conn, std::string_view sql) {
    auto stmt = conn.prepare(sql);
    EXPECT_TRUE(stmt) << stmt.error().message;
    std::vector<std::string> out;
    while (*stmt->step()) out.push_back(stmt->column_text(0).value_or("NULL"));
    return out;
}

// Lists the rows a cascade can reach as tagged texts, so two databases compare as two vectors.
// Each query has an ORDER BY, which keeps storage order out of the result. COALESCE is needed
// because || with a NULL gives NULL: item 201, in no box, reads "item 201 -". The shelf and trace
// tables are left out.
std::vector<std::string> everything(db::SqliteConnection& conn) {
    std::vector<std::string> all;
    for (const char* sql : {"SELECT 'box ' || id || ' ' || shelf_id FROM box ORDER BY id",
                            "SELECT 'item ' || id || ' ' || COALESCE(box_id, '-') FROM item ORDER BY id",
                            "SELECT 'label ' || item_id || ' ' || text FROM label ORDER BY text",
                            "SELECT 'loan ' || COALESCE(item_id, '-') || ' ' || who FROM loan ORDER BY who",
                            "SELECT 'odd ' || shelf_id || ' ' || note FROM \"odd \"\"name\"\"\" ORDER BY note"}) {
        auto part = rows(conn, sql);
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

bool enforcing(const std::shared_ptr<db::Pool>& pool) {
    auto conn = pool->acquire();
    return rows(**conn, "PRAGMA foreign_keys") == std::vector<std::string>{"1"};
}

TEST(ReferenceActions, MatchTheEnforcedCascadeAndClearNoRowOnItsWayOut) {
    test::TempDir tmp;
    auto enforced = shelves_pool(tmp, "enforced.db");
    auto ours = shelves_pool(tmp, "ours.db");
    {
        auto conn = enforced->acquire();
        ASSERT_TRUE((*conn)->exec("DELETE FROM shelf WHERE id = 1"));
    }
    {
        auto write = db::UnenforcedWrite::begin(*ours, "profile_setting");
        ASSERT_TRUE(write) << write.error().message;
        // With enforcement off, this removes the shelf row alone. The next call is told the table
        // and the key that went, and follows the references from there; the commit makes both
        // visible together.
        ASSERT_TRUE((*write)->exec("DELETE FROM shelf WHERE id = 1"));
        auto applied = db::apply_delete_actions(**write, "shelf", 1);
        ASSERT_TRUE(applied) << applied.error().message;
        ASSERT_TRUE(write->commit());
    }
    auto expected = everything(**enforced->acquire());
    // The literal list checks the enforced side too: two databases that both failed to cascade
    // would otherwise compare equal. Shelf 1 takes boxes 10 and 11, items 100 to 102 and labels a
    // and b with it, while ann's and bob's loans stay without an item.
    EXPECT_EQ(expected, (std::vector<std::string>{"box 20 2", "item 200 20", "item 201 -", "label 200 c", "loan - ann",
                                                  "loan - bob", "loan 201 cy", "odd 2 y"}));
    auto conn = ours->acquire();
    EXPECT_EQ(everything(**conn), expected);
    // Items went before their boxes, so none was updated only to be deleted.
    EXPECT_TRUE(rows(**conn, "SELECT what FROM trace").empty());
    EXPECT_TRUE(rows(**conn, "PRAGMA foreign_key_check").empty());
    EXPECT_TRUE(enforcing(ours));
}

TEST(ReferenceActions, AReferenceWithoutActionFailsAndTheWriteLeavesNothingUnenforced) {
    test::TempDir tmp;
    auto pool = shelves_pool(tmp, "data.db");
    {
        auto conn = pool->acquire();
        // Without an ON DELETE clause the reference takes SQLite's default, NO ACTION. Item 101 is
        // on shelf 1, so the conflict lies one step below the row the test deletes.
        ASSERT_TRUE((*conn)->exec("CREATE TABLE receipt (item_id INTEGER REFERENCES item (id));"
                                  "INSERT INTO receipt VALUES (101)"));
    }
    {
        auto write = db::UnenforcedWrite::begin(*pool, "profile_setting");
        ASSERT_TRUE(write) << write.error().message;
        ASSERT_TRUE((*write)->exec("DELETE FROM shelf WHERE id = 1"));
        auto applied = db::apply_delete_actions(**write, "shelf", 1);
        ASSERT_FALSE(applied);
        EXPECT_EQ(applied.error().message, "FOREIGN KEY constraint failed: receipt still refers");
    }
    // The write went out of scope with no commit, so shelf 1's three items are still there beside
    // shelf 2's two: 3 + 2 = 5.
    EXPECT_EQ(rows(**pool->acquire(), "SELECT count(*) FROM item"), std::vector<std::string>{"5"});
    EXPECT_TRUE(enforcing(pool));

    // A reference to a column other than the key is refused rather than guessed at.
    {
        auto conn = pool->acquire();
        ASSERT_TRUE((*conn)->exec("DROP TABLE receipt; CREATE TABLE tag (code TEXT UNIQUE);"
                                  "CREATE TABLE tagging (code TEXT REFERENCES tag (code) ON DELETE CASCADE)"));
    }
    auto write = db::UnenforcedWrite::begin(*pool, "profile_setting");
    ASSERT_TRUE(write) << write.error().message;
    // Both tables are empty and no tag was deleted, so the refusal rests on the declared reference
    // and not on a matching row.
    auto refused = db::apply_delete_actions(**write, "tag", 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "tagging refers to tag.code, not its key");
}

}  // namespace
}  // namespace larkspin
