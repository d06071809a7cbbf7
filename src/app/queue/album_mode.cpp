#include "app/queue/album_mode.hpp"

#include <optional>
#include <string>

#include "core/db/pool.hpp"

namespace larkspin::queue {

bool generator_album_mode(db::Pool& pool) {
    auto value = pool.with_connection([](db::SqliteConnection& conn) -> tl::expected<std::optional<std::string>, DatabaseError> {
        auto stmt = conn.bound("SELECT value FROM profile_setting WHERE key = 'playback.generator_album_mode'");
        if (!stmt) return tl::unexpected(stmt.error());
        auto more = (*stmt)->step();
        if (!more) return tl::unexpected(more.error());
        return *more ? (*stmt)->column_text(0) : std::nullopt;
    });
    return value && *value && **value == "true";
}

}  // namespace larkspin::queue
