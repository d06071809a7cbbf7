// Rows held flat must read as the records of a listing read (errors
// included) and be written byte for byte as the record writer writes it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/library/browse/flat_rows.hpp"
#include "app/library/browse/row_columns.hpp"
#include "core/db/row.hpp"
#include "core/db/sqlite.hpp"
#include "core/wire/wire.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::library::browse {

// Covers the kinds of field the readers must handle: required and optional text and integers, a
// narrower integer with a range to check, and a flag that isn't read from the query.
struct FlatSample {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::string> note;
    std::optional<std::int64_t> year;
    bool seen = false;  // not a column
    std::int32_t small = 0;
};

// The order here fixes both the order of the JSON keys and the field indexes of the flat rows: id
// is 0, year is 3 and seen is 4.
constexpr auto describe(wire::Tag<FlatSample>) {
    using T = FlatSample;
    return wire::record<T>("FlatSample", wire::field("id", &T::id), wire::field("title", &T::title),
                           wire::field("note", &T::note), wire::field("year", &T::year),
                           wire::field("seen", &T::seen), wire::field("small", &T::small));
}

namespace {

class FlatRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = db::SqliteConnection::open(dir.path() / "flat.db");
        ASSERT_TRUE(opened) << opened.error().message;
        conn = std::move(*opened);
        // Apart from id the columns have no type, so SQLite stores values as given: 42 in title
        // stays an integer and 'year' in year stays a text. As id isn't a primary key, it can hold
        // NULL. The failing rows below depend on both.
        ASSERT_TRUE(conn->execute("CREATE TABLE sample (id INTEGER, title, note, year, small)"));
    }

    // The columns come in another order than the fields, with one that no field matches, so a
    // reader going by position would fail. Ordering by rowid keeps the rows in the order they were
    // inserted.
    db::SqliteStatement select() {
        auto stmt = conn->prepare("SELECT small, year, note, title, id, 'extra' AS unused FROM sample ORDER BY rowid");
        EXPECT_TRUE(stmt) << stmt.error().message;
        return std::move(*stmt);
    }

    // Every row read both ways; the first error of either way stops it.
    struct BothWays {
        std::vector<FlatSample> records;
        // Stays empty when the read succeeds; when it fails, the records stay empty instead.
        std::optional<std::string> record_error;
        std::string flat_text;
        std::optional<std::string> flat_error;
        std::size_t flat_rows = 0;
    };
    // Each way steps through its own statement, so neither sees a cursor the other has moved. The
    // field without a column is named to both readers.
    BothWays read_both_ways() {
        BothWays out;
        auto records = select();
        auto read = read_rows_except<FlatSample>(records, {"seen"});
        if (read) out.records = std::move(*read);
        else out.record_error = read.error().message;

        auto stmt = select();
        FlatRows<FlatSample> flat(stmt, {"seen"});
        while (*stmt.step())
            if (auto row = flat.read(stmt); !row) {
                // Stopping here keeps the rows read before the failing one, and these are still
                // written below.
                out.flat_error = row.error().message;
                break;
            }
        out.flat_rows = flat.size();
        wire::JsonWriter w;
        w.begin_array();
        for (std::size_t row = 0; row < flat.size(); ++row) flat.write(w, row);
        w.end_array();
        out.flat_text = w.take();
        return out;
    }

    test::TempDir dir;
    std::unique_ptr<db::SqliteConnection> conn;
};

TEST_F(FlatRowsTest, WrittenAsTheRecordWriterWritesTheSameRows) {
    // Integers at both ends of 64 and 32 bits, characters JSON must escape, text beyond ASCII,
    // empty strings next to NULL, and a zero byte inside a text, which would cut it short if its
    // length were taken from the terminator.
    ASSERT_TRUE(conn->execute(
        "INSERT INTO sample VALUES"
        " (1, 'Plain', NULL, NULL, 0),"
        " (-9223372036854775808, 'Quote \" backslash \\ tab \t line \n', 'Ünïcødé ✓', 1999, -2147483648),"
        " (9223372036854775807, '', '', -5, 2147483647),"
        " (4, 'Control ' || char(1) || ' byte', 'nul' || char(0) || 'inside', 0, 7)"));
    // Long texts, so the shared buffer grows while rows point into it.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(conn->execute("INSERT INTO sample VALUES (?, ?, ?, ?, ?)", std::int64_t{100 + i},
                                  std::string(64 + i % 7, static_cast<char>('a' + i % 26)),
                                  i % 3 == 0 ? std::optional<std::string>() : std::optional<std::string>(std::to_string(i)),
                                  std::int64_t{i}, std::int64_t{i % 5}));
    const auto both = read_both_ways();
    ASSERT_FALSE(both.record_error) << *both.record_error;
    ASSERT_FALSE(both.flat_error) << *both.flat_error;
    // Four special rows and 200 long ones.
    EXPECT_EQ(both.flat_rows, 204u);
    EXPECT_EQ(both.flat_text, wire::to_json(both.records));
}

TEST_F(FlatRowsTest, ARowThatCannotBeReadFailsAsTheRecordReaderFailsAndKeepsTheRowsBefore) {
    struct Case {
        // Goes in as the middle of three rows, between two that can be read.
        const char* row;
        // The column the error message has to name.
        std::string_view column;
    };
    // Each row breaks one column only. 4294967296 is 2 to the power of 32, so cutting it to 32
    // bits would give a plausible 0; it has to be refused instead.
    const Case cases[] = {
        {"(2, NULL, 'n', 1, 0)", "title"},        // a text that may not be NULL
        {"(2, 42, 'n', 1, 0)", "title"},          // an integer where a text stands
        {"(2, 't', x'00', 1, 0)", "note"},        // a blob in an optional text
        {"(2, 't', 'n', 'year', 0)", "year"},     // a text in an optional integer
        {"(2, 't', 'n', 1, 4294967296)", "small"},  // out of the field's range
        {"(NULL, 't', 'n', 1, 0)", "id"},
        {"(2, 'Bad ' || CAST(x'ff' AS TEXT), 'n', 1, 0)", "title"},  // a text that is not UTF-8
        {"(2, 't', CAST(x'c328' AS TEXT), 1, 0)", "note"},            // the same in an optional text
    };
    for (const Case& c : cases) {
        // Each case starts from an empty table, so the rows of the case before don't count.
        ASSERT_TRUE(conn->execute("DELETE FROM sample"));
        ASSERT_TRUE(conn->execute("INSERT INTO sample VALUES (1, 'first', NULL, NULL, 0), " + std::string(c.row) +
                                  ", (3, 'after', NULL, NULL, 0)"));
        const auto both = read_both_ways();
        ASSERT_TRUE(both.record_error) << c.row;
        ASSERT_TRUE(both.flat_error) << c.row;
        EXPECT_EQ(*both.flat_error, *both.record_error) << c.row;
        EXPECT_NE(both.flat_error->find(c.column), std::string::npos) << *both.flat_error;
        // Only the row before the bad one is held: the bad row leaves nothing half read, and the
        // row after it is never reached.
        EXPECT_EQ(both.flat_rows, 1u) << c.row;
        EXPECT_EQ(both.flat_text, R"([{"id":1,"title":"first","note":null,"year":null,"seen":false,"small":0}])") << c.row;
    }
}

TEST_F(FlatRowsTest, CellsAreSetAndRowsMovedInPlace) {
    ASSERT_TRUE(conn->execute("INSERT INTO sample VALUES (1, 'one', 'a', 10, 0), (2, 'two', NULL, NULL, 0)"));
    auto stmt = select();
    FlatRows<FlatSample> flat(stmt, {"seen"});
    while (*stmt.step()) ASSERT_TRUE(flat.read(stmt));
    // The field indexes are constant expressions, so a change in the order of the described fields
    // stops the build at the assertion below.
    constexpr std::size_t seen = FlatRows<FlatSample>::field(&FlatSample::seen);
    constexpr std::size_t year = FlatRows<FlatSample>::field(&FlatSample::year);
    static_assert(seen == 4 && year == 3);
    EXPECT_EQ(flat.text(1, FlatRows<FlatSample>::field(&FlatSample::note)), std::nullopt);
    // Row 1 gets seen and a year in place of its NULL, and row 0 loses its year. Copying row 1
    // over row 0 must then replace all of row 0, so the year 2001 shows up there and the NULL just
    // set is gone. The copy has to follow the changes to row 1 to carry them along.
    flat.set(1, seen, 1);
    flat.set(1, year, 2001);
    flat.set(0, year, std::nullopt);
    flat.copy_row(1, 0);
    // Drops row 1, whose content now also stands in row 0.
    flat.keep_first(1);
    wire::JsonWriter w;
    flat.write(w, 0);
    // The flag was set as the integer 1 but is written as true, following the type of the field.
    EXPECT_EQ(w.take(), R"({"id":2,"title":"two","note":null,"year":2001,"seen":true,"small":0})");
}

}  // namespace
}  // namespace larkspin::library::browse
