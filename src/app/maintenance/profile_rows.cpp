/*
 * Reads the profile table through one pooled connection into ProfileRow values; a failure to
 * prepare the query or to read a row comes back as the error, without a partial list.
 */
#include "app/maintenance/profile_rows.hpp"

#include "core/db/pool.hpp"
#include "core/db/row.hpp"

namespace larkspin::maintenance {

namespace {

constexpr std::string_view kProfileRows = "SELECT id, name FROM profile ORDER BY id";

}  // namespace

tl::expected<std::vector<ProfileRow>, DatabaseError> list_profiles(db::Pool& app_pool) {
    return app_pool.with_connection([](db::SqliteConnection& conn) -> tl::expected<std::vector<ProfileRow>, DatabaseError> {
        auto stmt = conn.prepare(kProfileRows);
        if (!stmt) return tl::unexpected(stmt.error());
        return db::read_rows<ProfileRow>(*stmt);
    });
}

}  // namespace larkspin::maintenance
