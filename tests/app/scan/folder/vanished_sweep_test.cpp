// The sweep that marks the rows of vanished files unavailable, on rows of one
// large album whose files are gone: each row costs as many SQLite steps in an
// album of thousands as in an album of hundreds, and a cancel during the sweep
// ends it at the row it reached, with what it marked committed and the rest left
// to the next scan.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/scan/folder.hpp"
#include "app/tasks/registry.hpp"
#include "core/db/pool.hpp"
#include "core/db/profile_connection.hpp"
#include "core/db/sqlite.hpp"
#include "core/repository/profile_fixture.hpp"
#include "platform/framework/app_handle.hpp"
#include "support/one_large_album.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::scan::folder {
namespace {

constexpr std::string_view kMarkPrefix = "UPDATE track SET is_available = 0";

// What the connections of an instrumented pool saw: the SQLite steps of the
// sweep's updates, their triggers included, and a function its trigger may
// call on every marked row.
struct SweepWatch {
    std::atomic<std::int64_t> mark_steps{0};
    std::atomic<std::int64_t> marks{0};
    std::function<void(std::int64_t)> on_marked;  // with the number of rows marked so far

    static int on_profile(unsigned, void* self, void* stmt, void*) {
        auto* watch = static_cast<SweepWatch*>(self);
        auto* statement = static_cast<sqlite3_stmt*>(stmt);
        const char* sql = sqlite3_sql(statement);
        const int steps = sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_VM_STEP, 1);
        if (sql != nullptr && std::string_view(sql).starts_with(kMarkPrefix)) watch->mark_steps += steps;
        return 0;
    }

    static void marked(sqlite3_context* context, int, sqlite3_value**) {
        auto* watch = static_cast<SweepWatch*>(sqlite3_user_data(context));
        const std::int64_t count = ++watch->marks;
        if (watch->on_marked) watch->on_marked(count);
        sqlite3_result_null(context);
    }
};

// A second pool on the profile database of `db`, whose connections report to `watch`.
std::shared_ptr<db::Pool> watched_pool(test::ProfileDb& db, SweepWatch& watch) {
    auto options = profile_db::pool_options(db.dir() / "data.db", db.dir() / "app.db");
    options.after_connect = [prepare = options.after_connect, &watch](db::SqliteConnection& conn)
        -> tl::expected<void, DatabaseError> {
        if (prepare) {
            if (auto prepared = prepare(conn); !prepared) return prepared;
        }
        sqlite3_trace_v2(conn.raw(), SQLITE_TRACE_PROFILE, &SweepWatch::on_profile, &watch);
        sqlite3_create_function_v2(conn.raw(), "sweep_marked", 0, SQLITE_UTF8, &watch, &SweepWatch::marked, nullptr,
                                   nullptr, nullptr);
        return {};
    };
    auto pool = db::Pool::open(std::move(options));
    EXPECT_TRUE(pool) << pool.error().message;
    return pool ? *pool : nullptr;
}

// A library folder whose files are all gone, its rows still available.
struct VanishedAlbum {
    test::ProfileDb db;
    test::TempDir music;  // stays empty: every file of the folder's rows is gone
    test::TempDir artwork;
    std::int64_t library = db.library("Music");
    std::int64_t folder = db.folder(library, music.path().string());

    // `rows` available tracks of the folder in one album, each credited to one
    // artist and holding one genre.
    void add_vanished_album(int rows) {
        auto conn = db.pool().acquire();
        ASSERT_TRUE(conn) << conn.error().message;
        test::write_large_album(**conn, {library, folder, music.path(), rows});
    }

    std::int64_t unavailable() {
        return db.integer("SELECT count(*) FROM track WHERE is_available = 0").value_or(-1);
    }

    ScanSummary scan(db::Pool& pool, const framework::AppHandle* app = nullptr) {
        auto summary = scan_one_folder(pool, artwork.path(), folder, app, false);
        EXPECT_TRUE(summary) << (summary ? "" : summary.error().to_string());
        return summary.value_or(ScanSummary{});
    }
};

// The SQLite steps the sweep took for each row it marked, in a fresh database
// holding one album of `rows` vanished tracks.
double steps_per_marked_row(int rows) {
    VanishedAlbum gone;
    gone.add_vanished_album(rows);
    SweepWatch watch;
    auto pool = watched_pool(gone.db, watch);
    if (!pool) return 0;
    const ScanSummary summary = gone.scan(*pool);
    EXPECT_EQ(summary.removed, static_cast<std::uint32_t>(rows));
    pool->close();
    return static_cast<double>(watch.mark_steps.load()) / rows;
}

TEST(VanishedSweep, EachRowOfOneAlbumCostsTheSameInAnAlbumOfThousands) {
    const double small = steps_per_marked_row(300);
    const double large = steps_per_marked_row(3000);
    ASSERT_GT(small, 0);
    EXPECT_LT(large, 1.5 * small) << large << " steps per row in an album of 3,000, " << small << " in one of 300";
}

TEST(VanishedSweep, ACancelEndsTheSweepAtItsRowAndTheNextScanMarksTheRest) {
    constexpr int kRows = 2000;
    constexpr std::int64_t kCancelAt = 500;
    VanishedAlbum gone;
    gone.add_vanished_album(kRows);
    auto app = std::make_shared<framework::AppHandle>();
    app->events = framework::EventBus::create();
    app->state = std::make_shared<framework::ManagedState>();
    auto registry = TaskRegistry::create(app);
    app->state->manage(registry);

    SweepWatch watch;
    watch.on_marked = [&](std::int64_t marked) {
        if (marked == kCancelAt) registry->cancel_all();
    };
    auto pool = watched_pool(gone.db, watch);
    ASSERT_TRUE(pool);
    gone.db.exec("CREATE TRIGGER test_sweep_marked AFTER UPDATE OF is_available ON track WHEN new.is_available = 0"
            " BEGIN SELECT sweep_marked(); END");

    const ScanSummary stopped = gone.scan(*pool, app.get());
    EXPECT_TRUE(stopped.cancelled);
    // Heard at the next row, within the batch the sweep was in.
    EXPECT_GE(stopped.removed, kCancelAt);
    EXPECT_LT(stopped.removed, kCancelAt + 200);
    EXPECT_EQ(gone.unavailable(), static_cast<std::int64_t>(stopped.removed)) << "what was marked is committed";

    gone.db.exec("DROP TRIGGER test_sweep_marked");
    const ScanSummary next = gone.scan(*pool, app.get());
    EXPECT_FALSE(next.cancelled);
    EXPECT_EQ(next.removed, kRows - stopped.removed);
    EXPECT_EQ(gone.unavailable(), kRows);
    EXPECT_EQ(gone.db.integer("SELECT count(*) FROM album_track_sums"), 0);
    pool->close();
}

}  // namespace
}  // namespace larkspin::scan::folder
