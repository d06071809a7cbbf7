#pragma once
// A second pool on a test profile database whose connections report what they do:
// the text of every statement that starts running, and for every committed
// transaction the number of rows it changed. Lets a test see how a pass pages its
// reads and sizes its transactions without reaching into the pass.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/db/pool.hpp"
#include "core/db/profile_connection.hpp"

namespace larkspin::test {

class StatementRecorder {
public:
    // Statements started so far whose text contains `needle`.
    std::size_t started(std::string_view needle) {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count_if(statements_.begin(), statements_.end(),
                                                      [&](const std::string& s) { return s.find(needle) != s.npos; }));
    }
    // Rows changed by each committed transaction, in commit order.
    std::vector<std::int64_t> commits() {
        std::lock_guard lock(mutex_);
        return commits_;
    }

    tl::expected<void, DatabaseError> install(db::SqliteConnection& conn) {
        auto watch = std::make_unique<Watched>(Watched{this, conn.raw(), sqlite3_total_changes64(conn.raw())});
        sqlite3_trace_v2(conn.raw(), SQLITE_TRACE_STMT, &on_statement, this);
        sqlite3_commit_hook(conn.raw(), &on_commit, watch.get());
        std::lock_guard lock(mutex_);
        watched_.push_back(std::move(watch));
        return {};
    }

private:
    struct Watched {
        StatementRecorder* owner;
        sqlite3* db;
        std::int64_t changes_at_last_commit;
    };

    static int on_statement(unsigned, void* self, void*, void* sql) {
        auto* recorder = static_cast<StatementRecorder*>(self);
        std::lock_guard lock(recorder->mutex_);
        recorder->statements_.emplace_back(static_cast<const char*>(sql));
        return 0;
    }

    static int on_commit(void* watched) {
        auto* w = static_cast<Watched*>(watched);
        const std::int64_t total = sqlite3_total_changes64(w->db);
        std::lock_guard lock(w->owner->mutex_);
        if (total != w->changes_at_last_commit) w->owner->commits_.push_back(total - w->changes_at_last_commit);
        w->changes_at_last_commit = total;
        return 0;
    }

    std::mutex mutex_;
    std::vector<std::string> statements_;
    std::vector<std::int64_t> commits_;
    std::vector<std::unique_ptr<Watched>> watched_;
};

// A profile pool on the databases in `dir` whose connections `recorder` watches;
// the recorder must outlive the pool.
inline std::shared_ptr<db::Pool> traced_profile_pool(const std::filesystem::path& dir, StatementRecorder& recorder) {
    auto options = profile_db::pool_options(dir / "data.db", dir / "app.db");
    options.after_connect = [prepare = options.after_connect, &recorder](db::SqliteConnection& conn)
        -> tl::expected<void, DatabaseError> {
        if (prepare) {
            if (auto prepared = prepare(conn); !prepared) return prepared;
        }
        return recorder.install(conn);
    };
    auto pool = db::Pool::open(std::move(options));
    EXPECT_TRUE(pool) << pool.error().message;
    return pool ? *pool : nullptr;
}

}  // namespace larkspin::test
