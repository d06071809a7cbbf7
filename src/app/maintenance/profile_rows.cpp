#include "app/maintenance/profile_rows.hpp"

#include "core/db/pool.hpp"

namespace larkspin::maintenance {

namespace {

constexpr std::string_view kProfileRows = "SELECT id, name FROM profile ORDER BY id";

}  // namespace

tl::expected<std::vector<ProfileRow>, DatabaseError> list_profiles(db::Pool& app_pool) {
    return app_pool.with_connection([](db::SqliteConnection& conn) -> tl::expected<std::vector<ProfileRow>, DatabaseError> {
        auto stmt = conn.prepare(kProfileRows);
        if (!stmt) return tl::unexpected(stmt.error());
        std::vector<ProfileRow> out;
        for (;;) {
            auto row = stmt->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return out;
            out.push_back({stmt->column_int64(0), stmt->column_text(1).value_or("")});
        }
    });
}

}  // namespace larkspin::maintenance
