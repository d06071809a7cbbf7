// Pools, profile connections, the search tokenizer and rows read by name, on real
// database files.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <thread>

#include "core/db/checkpoint_interval.hpp"
#include "core/db/collation.hpp"
#include "core/db/pool.hpp"
#include "core/db/profile_connection.hpp"
#include "core/db/row.hpp"
#include "core/db/transaction.hpp"
#include "core/wire/describe.hpp"
#include "support/temp_dir.hpp"
#include "support/wait.hpp"

namespace larkspin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Taking the options by value lets a test write a braced list that names just the fields it cares
// about; the others keep their defaults. The shared pointer is copied out of the result, so it
// outlives the local `pool`.
std::shared_ptr<db::Pool> open_pool(db::PoolOptions options) {
    auto pool = db::Pool::open(std::move(options));
    EXPECT_TRUE(pool) << pool.error().message;
    return *pool;
}

std::shared_ptr<db::Pool> profile_pool(const fs::path& dir, const fs::path& app_db) {
    return open_pool(profile_db::pool_options(dir / "data.db", app_db));
}

std::vector<std::string> strings(db::SqliteConnection& conn, std::string_view sql) {
    auto stmt = conn.prepare(sql);
    EXPECT_TRUE(stmt) << stmt.error().message;
    std::vector<std::string> out;
    while (*stmt->step()) out.push_back(stmt->column_text(0).value_or("NULL"));
    return out;
}

TEST(ProfileConnection, AttachesAppDatabaseEvenWithAQuoteInItsPath) {
    test::TempDir tmp;
    // The apostrophe would end an SQL string literal early if the path were pasted into ATTACH
    // unescaped. Both databases lie under this folder, so both paths carry it.
    const fs::path folder = tmp.path() / "Zoe's music";
    fs::create_directories(folder);
    {
        // The block gives the connection back and drops this handle on the pool before the profile
        // pool attaches the file, so the row is committed and nothing here still uses app.db.
        auto app = open_pool({.file = folder / "app.db"});
        auto conn = app->acquire();
        ASSERT_TRUE((*conn)->exec("CREATE TABLE app_setting (key TEXT PRIMARY KEY, value TEXT);"
                                  "INSERT INTO app_setting VALUES ('k', 'v')"));
    }
    auto pool = profile_pool(folder, folder / "app.db");
    auto conn = pool->acquire();
    ASSERT_TRUE(conn);
    EXPECT_EQ(strings(**conn, "SELECT value FROM app.app_setting"), std::vector<std::string>{"v"});

    // The same routine run by hand on a connection of a plain pool.
    auto plain = open_pool({.file = folder / "other.db"});
    // This pool has no `after_connect` step, so the `app` schema can only come from the direct
    // call below.
    auto bare = plain->acquire();
    ASSERT_TRUE(bare);
    ASSERT_TRUE(profile_db::after_connect(**bare, folder / "app.db"));
    EXPECT_EQ(strings(**bare, "SELECT value FROM app.app_setting"), std::vector<std::string>{"v"});
}

TEST(ProfileConnection, CollationsOnProfilePoolsOnly) {
    test::TempDir tmp;
    auto profile = profile_pool(tmp.path(), tmp.path() / "app.db");
    auto conn = profile->acquire();
    ASSERT_TRUE((*conn)->exec("CREATE TABLE t (name TEXT);"
                              "INSERT INTO t VALUES ('The Who'), ('Blur'), ('Who'), ('\xC3\x89mile'), ('abba')"));
    // The order expected here does not depend on the process-wide article switch. With articles
    // skipped, "The Who" and "Who" share the key "Who" and the full texts decide, t before w; with
    // articles counted, t comes before w straight away.
    EXPECT_EQ(strings(**conn, "SELECT name FROM t ORDER BY name COLLATE NAME"),
              (std::vector<std::string>{"abba", "Blur", "\xC3\x89mile", "The Who", "Who"}));
    EXPECT_EQ(strings(**conn, "SELECT name FROM t ORDER BY name COLLATE FOLD"),
              (std::vector<std::string>{"abba", "Blur", "\xC3\x89mile", "The Who", "Who"}) );

    auto app = open_pool({.file = tmp.path() / "plain.db", .after_connect = db::prepare_common});
    auto plain = app->acquire();
    ASSERT_TRUE((*plain)->exec("CREATE TABLE t (name TEXT)"));
    // SQLite looks collations up while compiling a statement, so the refusal comes from `prepare`
    // and no row is needed. The table has to exist first, or the error would be about the table
    // instead.
    auto refused = (*plain)->prepare("SELECT name FROM t ORDER BY name COLLATE FOLD");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message.find("no such collation sequence: FOLD"), std::string::npos);
}

TEST(SearchTokenizer, MatchesAcrossAccentsAndKeepsOffsets) {
    test::TempDir tmp;
    auto pool = open_pool({.file = tmp.path() / "fts.db", .after_connect = db::prepare_common});
    auto conn = pool->acquire();
    ASSERT_TRUE((*conn)->exec(
        "CREATE VIRTUAL TABLE f USING fts5(title, tokenize = 'trigram remove_diacritics 1');"
        "INSERT INTO f VALUES ('\xC3\x89mile Zola'), ('\xC3\x98rsted Quartet'), ('Beyonc\xC3\xA9'), ('plain');"));
    // A trigram index holds runs of three characters, so each query used here has at least three.
    // Rowid order is insertion order, which keeps the results comparable as a list.
    const auto match = [&](std::string_view query) {
        auto stmt = (*conn)->prepare("SELECT title FROM f WHERE f MATCH ? ORDER BY rowid");
        EXPECT_TRUE(stmt);
        EXPECT_TRUE(stmt->bind(1, query));
        std::vector<std::string> out;
        while (*stmt->step()) out.push_back(*stmt->column_text(0));
        return out;
    };
    EXPECT_EQ(match("emi"), std::vector<std::string>{"\xC3\x89mile Zola"});
    // Accent and case are folded on the query side too: "éMI" and the start of "Émile" both come
    // down to the trigram emi.
    EXPECT_EQ(match("\xC3\xA9MI"), std::vector<std::string>{"\xC3\x89mile Zola"});
    // Four letters make two trigrams, ors and rst, which must follow each other in the title. The
    // first is there only if Ø was folded to o when the row was indexed.
    EXPECT_EQ(match("orst"), std::vector<std::string>{"\xC3\x98rsted Quartet"});
    EXPECT_EQ(match("once"), std::vector<std::string>{"Beyonc\xC3\xA9"});
    EXPECT_TRUE(match("xyz").empty());
    // Highlights point into the original text, accents and all.
    EXPECT_EQ(strings(**conn, "SELECT highlight(f, 0, '[', ']') FROM f WHERE f MATCH 'mil'"),
              std::vector<std::string>{"\xC3\x89[mil]e Zola"});
    // Without the option the built-in behaviour stands: accents must match.
    ASSERT_TRUE((*conn)->exec("CREATE VIRTUAL TABLE g USING fts5(title, tokenize = 'trigram');"
                              "INSERT INTO g VALUES ('\xC3\x89mile')"));
    // Table g holds the trigrams émi, mil and ile for this title, so emi finds none of them.
    EXPECT_TRUE(strings(**conn, "SELECT title FROM g WHERE g MATCH 'emi'").empty());
    // Folding accents while keeping case is refused, as newer SQLite refuses it.
    EXPECT_FALSE((*conn)->exec(
        "CREATE VIRTUAL TABLE h USING fts5(t, tokenize = 'trigram case_sensitive 1 remove_diacritics 1')"));
    // Registering twice on one connection is harmless.
    EXPECT_TRUE(db::prepare_common(**conn));
    EXPECT_EQ(match("emi").size(), 1u);
}

// With this setting on, a row deleted by REPLACE would fire delete triggers and a trigger could
// set itself off again. The check goes through `prepare_common` alone, without the rest of the
// profile setup.
TEST(ProfileConnection, RecursiveTriggersAreOff) {
    test::TempDir tmp;
    auto pool = open_pool({.file = tmp.path() / "r.db", .after_connect = db::prepare_common});
    auto conn = pool->acquire();
    EXPECT_EQ(strings(**conn, "PRAGMA recursive_triggers"), std::vector<std::string>{"0"});
}

TEST(ProfileConnection, CommitCounterCountsWriteCommitsOnly) {
    test::TempDir tmp;
    auto pool = profile_pool(tmp.path(), tmp.path() / "app.db");
    auto conn = pool->acquire();
    ASSERT_TRUE((*conn)->exec("CREATE TABLE t (x INTEGER)"));
    // Read after CREATE TABLE, which is a write commit of its own. The counter is asked for
    // without naming a connection, so the test compares differences and never absolute values.
    const auto before = profile_db::commit_counter();
    ASSERT_TRUE((*conn)->exec("INSERT INTO t VALUES (1)"));
    EXPECT_EQ(profile_db::commit_counter(), before + 1);
    // Two inserts in one transaction make one commit: the counter goes to before + 2, not before +
    // 3.
    ASSERT_TRUE((*conn)->exec("BEGIN; INSERT INTO t VALUES (2); INSERT INTO t VALUES (3); COMMIT"));
    EXPECT_EQ(profile_db::commit_counter(), before + 2);
    ASSERT_TRUE((*conn)->exec("BEGIN; INSERT INTO t VALUES (4); ROLLBACK"));
    // The read stands between the rollback and the last check on purpose to the result: neither
    // the rolled-back insert nor a finished SELECT may move the counter. Rows 1, 2 and 3 remain.
    EXPECT_EQ(strings(**conn, "SELECT count(*) FROM t"), std::vector<std::string>{"3"});
    EXPECT_EQ(profile_db::commit_counter(), before + 2);
}

TEST(Pool, WaitsInOrderTimesOutAndCloses) {
    test::TempDir tmp;
    auto pool = open_pool({.file = tmp.path() / "p.db", .max_connections = 2, .acquire_timeout = 200ms});
    auto a = pool->acquire();
    auto b = pool->acquire();
    ASSERT_TRUE(a && b);
    // Both permitted connections are lent, so this request waits out the 200 ms and fails with
    // `PoolTimedOut`.
    auto c = pool->acquire();
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().kind, DatabaseError::Kind::PoolTimedOut);

    // The thread moves the connection into a local that dies with the lambda, which gives it back
    // after about 50 ms, inside the 200 ms the request below is willing to wait.
    std::thread giver([&] {
        std::this_thread::sleep_for(50ms);
        auto dropped = std::move(*a);
    });
    auto d = pool->acquire();
    // Joined before the assertion: a failed ASSERT returns from the test, and destroying a thread
    // that is still joinable ends the process.
    giver.join();
    ASSERT_TRUE(d) << "a connection given back reaches the waiting request";
    // Lent connections count towards the size, so 2 means the waiting request got the returned
    // connection and no third one was opened.
    EXPECT_EQ(pool->size(), 2u);
}

TEST(Pool, CloseRefusesAtOnceAndReturnsWhenTheConnectionsInUseAreBack) {
    test::TempDir tmp;
    auto pool = open_pool({.file = tmp.path() / "p.db", .max_connections = 2, .acquire_timeout = 5s});
    auto held = pool->acquire();
    auto idle = pool->acquire();
    ASSERT_TRUE(held && idle);
    { auto back = std::move(*idle); }
    EXPECT_EQ(pool->size(), 2u);

    std::atomic<bool> closed{false};
    // `close` blocks until the lent connection is back, so it needs its own thread; `closed` is
    // atomic because both threads touch it.
    std::thread closer([&] {
        pool->close();
        closed = true;
    });
    // Without this wait the request below could run before the close has begun and simply be
    // handed the idle connection.
    ASSERT_TRUE(test::wait_until([&] { return pool->is_closed(); }));
    auto refused = pool->acquire();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, DatabaseError::Kind::PoolClosed);
    ASSERT_TRUE(test::wait_until([&] { return pool->size() == 1u; })) << "the idle connection closes at once";
    EXPECT_FALSE(closed.load()) << "the close waits for the connection still in use";

    { auto given_back = std::move(*held); }
    closer.join();
    EXPECT_TRUE(closed.load());
    EXPECT_EQ(pool->size(), 0u);
}

TEST(Pool, ConnectionDroppedMidTransactionIsRolledBack) {
    test::TempDir tmp;
    auto pool = open_pool({.file = tmp.path() / "p.db", .max_connections = 1, .acquire_timeout = 100ms});
    {
        // With one connection at most, whatever this block leaves behind would meet the next
        // `acquire`. CREATE TABLE commits by itself before BEGIN, so the table survives the
        // rollback and the later count finds it empty.
        auto conn = pool->acquire();
        ASSERT_TRUE((*conn)->exec("CREATE TABLE t (x INTEGER)"));
        ASSERT_TRUE((*conn)->exec("BEGIN; INSERT INTO t VALUES (1)"));
    }
    auto conn = pool->acquire();
    EXPECT_FALSE((*conn)->in_transaction());
    EXPECT_EQ(strings(**conn, "SELECT count(*) FROM t"), std::vector<std::string>{"0"});
    {
        // Beginning on the pool acquires a connection of its own, while `conn` holds the only one;
        // the attempt gives up after 100 ms.
        auto tx = db::Transaction::begin(*pool.get());
        ASSERT_FALSE(tx) << "the only connection is still taken";
    }
}

TEST(Pool, ATransactionHandsItsConnectionBackWithItsSettings) {
    test::TempDir tmp;
    auto pool = open_pool({.file = tmp.path() / "p.db", .max_connections = 2});
    auto held = pool->acquire();
    // `wal_autocheckpoint` belongs to the connection, not to the file, so the odd value 77 marks
    // this connection and shows later whether the same one came back.
    ASSERT_TRUE((*held)->exec("CREATE TABLE t (x INTEGER); PRAGMA wal_autocheckpoint = 77"));
    auto committed = db::Transaction::begin(std::move(*held));
    ASSERT_TRUE(committed);
    ASSERT_TRUE((*committed)->exec("INSERT INTO t VALUES (1)"));
    ASSERT_TRUE(committed->commit());
    auto kept = std::move(*committed).into_connection();
    EXPECT_EQ(strings(*kept, "PRAGMA wal_autocheckpoint"), std::vector<std::string>{"77"});

    // One still open is rolled back on the way out.
    auto open = db::Transaction::begin(std::move(kept));
    ASSERT_TRUE(open);
    ASSERT_TRUE((*open)->exec("INSERT INTO t VALUES (2)"));
    kept = std::move(*open).into_connection();
    EXPECT_FALSE(kept->in_transaction());
    EXPECT_EQ(strings(*kept, "SELECT group_concat(x) FROM t"), std::vector<std::string>{"1"});
    // The pool still counts it as lent: the other connection is a new one.
    auto other = pool->acquire();
    ASSERT_TRUE(other);
    // 1000 is SQLite's default. Had the marked connection slipped back into the pool, it could
    // have been lent again here and would answer 77.
    EXPECT_EQ(strings(**other, "PRAGMA wal_autocheckpoint"), std::vector<std::string>{"1000"});
}

// A long writer that lets the log's file keep its size leaves it large through
// its own commits; once the log is folded, the next commit of a connection with
// the pool's limit starts the log again and cuts the file back.
TEST(Pool, ALogFileGrownByALongWriterIsCutBackOnceTheLogStartsAgain) {
    test::TempDir tmp;
    const fs::path file = tmp.path() / "p.db";
    const fs::path log = tmp.path() / "p.db-wal";
    constexpr std::int64_t kLimit = 256 * 1024;
    auto pool = open_pool({.file = file, .journal_size_limit_bytes = kLimit, .max_connections = 2});
    auto writer = pool->acquire();
    ASSERT_TRUE(writer);
    EXPECT_EQ(*db::journal_size_limit(**writer), kLimit);
    // Interval 0 turns automatic checkpoints off, so the log just grows; the limit of -1 then lets
    // the file keep its size. About 1000 rows of 4000 bytes make some 4 MB, past the 2 MB that 8 *
    // `kLimit` comes to.
    ASSERT_TRUE(db::set_checkpoint_interval(**writer, 0));
    ASSERT_TRUE(db::set_journal_size_limit(**writer, -1));
    ASSERT_TRUE((*writer)->exec("CREATE TABLE t (b BLOB);"
                                "WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i < 999)"
                                " INSERT INTO t SELECT randomblob(4000) FROM s"));
    ASSERT_GT(static_cast<std::int64_t>(fs::file_size(log)), 8 * kLimit);
    // A passive checkpoint copies the log into the database but leaves the file's length alone.
    // The next commit starts the log again from its beginning, and that is the moment a size limit
    // is applied; this writer has none.
    ASSERT_TRUE(db::checkpoint_passive(**writer));
    ASSERT_TRUE((*writer)->exec("INSERT INTO t VALUES (x'01')"));
    EXPECT_GT(static_cast<std::int64_t>(fs::file_size(log)), 8 * kLimit) << "the long writer's own commit";

    // The single insert put new frames in the log, so it must be folded again before `other`,
    // which still has the pool's limit, can restart it.
    ASSERT_TRUE(db::checkpoint_passive(**writer));
    auto other = pool->acquire();
    ASSERT_TRUE(other);
    ASSERT_TRUE((*other)->exec("INSERT INTO t VALUES (x'02')"));
    EXPECT_LE(static_cast<std::int64_t>(fs::file_size(log)), kLimit);
    EXPECT_EQ(strings(**other, "SELECT count(*) FROM t"), std::vector<std::string>{"1002"});
}

TEST(Pool, FailingConnectionStepFailsTheRequest) {
    test::TempDir tmp;
    int calls = 0;
    // Opened directly because `open_pool` expects success. The step already runs while the pool
    // opens, and a count of 1 shows that its failure is not retried.
    auto pool = db::Pool::open({.file = tmp.path() / "p.db", .after_connect = [&](db::SqliteConnection&) {
                                    ++calls;
                                    return tl::expected<void, DatabaseError>(
                                        tl::unexpected(DatabaseError{"no thanks", 1}));
                                }});
    ASSERT_FALSE(pool);
    EXPECT_EQ(pool.error().message, "no thanks");
    EXPECT_EQ(calls, 1);
}

TEST(Pool, CachedStatementsAreReusedAndReset) {
    test::TempDir tmp;
    auto pool = open_pool({.file = tmp.path() / "p.db", .statement_cache = 2});
    auto conn = pool->acquire();
    ASSERT_TRUE((*conn)->exec("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (1), (2)"));
    for (int round = 0; round < 3; ++round) {
        auto stmt = (*conn)->cached("SELECT x FROM t WHERE x >= ? ORDER BY x");
        ASSERT_TRUE(stmt);
        ASSERT_TRUE((*stmt)->bind(1, 1));
        ASSERT_TRUE(*(*stmt)->step());  // left mid-result: the cache resets it
        EXPECT_EQ((*stmt)->column_int64(0), 1);
    }
    // A cached statement left mid-result does not keep a read transaction open.
    EXPECT_FALSE((*conn)->in_transaction());
}

TEST(Pool, TheStatementCacheKeepsTheMostRecentlyUsedTexts) {
    test::TempDir tmp;
    auto pool = open_pool({.file = tmp.path() / "p.db", .statement_cache = 2});
    auto conn = pool->acquire();
    auto& c = **conn;
    // (Not SELECT 1: the pool's own check of each connection it hands out.)
    // How often the statement handed out for `sql` ran before (0: a fresh
    // one), after which it runs once more.
    const auto runs_before = [&](std::string_view sql) {
        auto stmt = c.cached(sql);
        EXPECT_TRUE(stmt);
        if (!stmt) return -1;
        // The last argument 0 reads the counter without resetting it, so runs add up over a
        // statement's life. This tells reuse from a fresh statement more reliably than the
        // handle's address, which can be used again after a statement is freed.
        const int runs = sqlite3_stmt_status((*stmt)->raw(), SQLITE_STMTSTATUS_RUN, 0);
        EXPECT_TRUE((*stmt)->run());
        return runs;
    };
    EXPECT_EQ(runs_before("SELECT 11"), 0);
    EXPECT_EQ(runs_before("SELECT 11"), 1);
    EXPECT_EQ(runs_before("SELECT 12"), 0);
    EXPECT_EQ(runs_before("SELECT 11"), 2);  // now the most recent, before SELECT 12
    EXPECT_EQ(runs_before("SELECT 13"), 0);  // leaves no room for SELECT 12
    EXPECT_EQ(runs_before("SELECT 11"), 3);
    // "SELECT 12" had run once already; 0 instead of 1 shows that it was dropped for "SELECT 13"
    // and prepared anew.
    EXPECT_EQ(runs_before("SELECT 12"), 0);
    // A text in use twice at once has two statements; both come back.
    {
        auto first = c.cached("SELECT 14");
        auto second = c.cached("SELECT 14");
        ASSERT_TRUE(first && second);
        EXPECT_NE((*first)->raw(), (*second)->raw());
        ASSERT_TRUE(*(*first)->step());
        ASSERT_TRUE(*(*second)->step());
        EXPECT_EQ((*second)->column_int64(0), 14);
    }
    // Each of the two statements ran once, so the answer is 1 whichever of them is handed out.
    EXPECT_EQ(runs_before("SELECT 14"), 1);
}

// Checking a copy must neither create a missing file nor switch a copy to WAL.
TEST(SqliteConnection, OpenExistingNeverCreatesAndKeepsTheJournalMode) {
    test::TempDir tmp;
    const fs::path missing = tmp.path() / "missing.db";
    EXPECT_FALSE(db::SqliteConnection::open_existing(missing));
    EXPECT_FALSE(fs::exists(missing));

    const fs::path copy = tmp.path() / "copy.db";
    {
        // WAL mode is recorded in the database file itself, so a switch made on opening would stay
        // with the copy. Made without WAL, the file must still report "delete" below.
        auto made = open_pool({.file = copy, .wal = false});
        ASSERT_TRUE((*made->acquire())->exec("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (7)"));
    }
    auto conn = db::SqliteConnection::open_existing(copy);
    ASSERT_TRUE(conn) << conn.error().message;
    EXPECT_EQ(strings(**conn, "SELECT x FROM t"), std::vector<std::string>{"7"});
    EXPECT_EQ(strings(**conn, "PRAGMA journal_mode"), std::vector<std::string>{"delete"});
    ASSERT_TRUE((*conn)->exec("INSERT INTO t VALUES (8)"));
}

struct Sample {
    std::int64_t id = 0;
    std::string name;
    std::optional<double> bpm;
    bool liked = false;
};

// The names given here are the column names that rows are matched by, so renaming one changes
// which queries can be read.
constexpr auto describe(wire::Tag<Sample>) {
    return wire::record<Sample>("Sample", wire::field("id", &Sample::id), wire::field("name", &Sample::name),
                                wire::field("bpm", &Sample::bpm), wire::field("liked", &Sample::liked));
}

TEST(RowsByName, ReadsWhateverTheColumnOrder) {
    test::TempDir tmp;
    auto pool = open_pool({.file = tmp.path() / "rows.db"});
    auto conn = pool->acquire();
    const auto read = [&](std::string_view sql) {
        auto stmt = (*conn)->prepare(sql);
        EXPECT_TRUE(stmt) << stmt.error().message;
        return db::read_rows<Sample>(*stmt);
    };
    // The columns come in the reverse of the struct's order, with one that no field claims. In a
    // UNION ALL the first SELECT names the columns, so the second needs no aliases.
    auto rows = read("SELECT 1 AS liked, 'x' AS extra, 120 AS bpm, 'Song' AS name, 7 AS id "
                     "UNION ALL SELECT 0, 'y', NULL, 'Other', 8");
    ASSERT_TRUE(rows) << rows.error().message;
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0].id, 7);
    EXPECT_EQ((*rows)[0].name, "Song");
    EXPECT_EQ((*rows)[0].bpm, 120.0);  // an integral value in a REAL field
    EXPECT_TRUE((*rows)[0].liked);
    EXPECT_FALSE((*rows)[1].bpm.has_value());

    // An empty text binds as an empty text, never as NULL, whatever the view points at.
    auto empty = (*conn)->prepare("SELECT ? IS NULL, length(?)");
    ASSERT_TRUE(empty);
    // A default view has a null data pointer, which `sqlite3_bind_text` would take as NULL; `? IS
    // NULL` must still answer 0.
    ASSERT_TRUE(empty->bind(1, std::string_view()));
    ASSERT_TRUE(empty->bind(2, std::string_view()));
    ASSERT_TRUE(*empty->step());
    EXPECT_EQ(empty->column_int64(0), 0);
    EXPECT_EQ(empty->column_int64(1), 0);

    struct Failure {
        const char* sql;
        const char* message;
    };
    // Each query breaks one rule: NULL for a field that is not optional; a missing column, which
    // is an error even for the optional `bpm`, though a NULL there is fine; and text where an
    // integer is expected, which is not converted.
    const Failure failures[] = {
        {"SELECT 1 AS id, NULL AS name, NULL AS bpm, 0 AS liked", "error decoding column \"name\": unexpected null"},
        {"SELECT 1 AS id, 'n' AS name, 0 AS liked", "error decoding column \"bpm\": no such column in the result"},
        {"SELECT 'one' AS id, 'n' AS name, NULL AS bpm, 0 AS liked",
         "error decoding column \"id\": mismatched types; expected INTEGER, found TEXT"},
    };
    for (const auto& f : failures) {
        auto failed = read(f.sql);
        ASSERT_FALSE(failed) << f.sql;
        EXPECT_EQ(failed.error().message, f.message);
        EXPECT_EQ(failed.error().kind, DatabaseError::Kind::Decode);
    }
}

}  // namespace
}  // namespace larkspin
