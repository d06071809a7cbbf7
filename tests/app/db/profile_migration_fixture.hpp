#pragma once
// A profile database ("data.db") in a temporary folder, brought up by the
// profile migration files either at once or in two steps with data written in
// between, as an older database would have been.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/db/sqlite.hpp"
#include "support/migration_folder.hpp"
#include "support/temp_dir.hpp"

namespace larkspin::test {

class ProfileMigrations : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = db::SqliteConnection::open(dir_.path() / "data.db");
        ASSERT_TRUE(opened) << opened.error().message;
        conn_ = std::move(*opened);
    }

    // Applies the migration files whose names sort in [from, to): a version
    // prefix bounds them ("20260603000000" stops before that version).
    void apply_versions(std::string_view from, std::string_view to) {
        namespace fs = std::filesystem;
        const fs::path part = dir_.path() / ("set-" + std::to_string(++parts_));
        fs::create_directories(part);
        for (const auto& entry : fs::directory_iterator(profile_migrations_dir())) {
            const std::string name = entry.path().filename().string();
            if (name >= from && name < to) fs::copy_file(entry.path(), part / name);
        }
        auto applied = apply_migration_folder(*conn_, part);
        ASSERT_TRUE(applied) << applied.error();
    }
    void apply_all() { apply_versions("", "~"); }

    void exec(std::string_view sql) {
        auto ran = conn_->exec(sql);
        ASSERT_TRUE(ran) << ran.error().message << "\n" << sql;
    }

    // Every row of a one-column query, NULL read as "NULL".
    std::vector<std::string> column(std::string_view sql) {
        std::vector<std::string> out;
        auto stmt = conn_->prepare(sql);
        EXPECT_TRUE(stmt) << stmt.error().message << "\n" << sql;
        if (!stmt) return out;
        while (true) {
            auto row = stmt->step();
            EXPECT_TRUE(row) << row.error().message << "\n" << sql;
            if (!row || !*row) break;
            out.push_back(stmt->column_text(0).value_or("NULL"));
        }
        return out;
    }

    std::string one(std::string_view sql) {
        auto rows = column(sql);
        EXPECT_EQ(rows.size(), 1u) << sql;
        return rows.empty() ? std::string() : rows.front();
    }

    TempDir dir_;
    std::unique_ptr<db::SqliteConnection> conn_;
    int parts_ = 0;
};

}  // namespace larkspin::test
