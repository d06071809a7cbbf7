/*
 * Fills the record, its embedded PlayedTrack fields included, from one result row.
 */
#include "core/repository/recent_plays.hpp"

#include "core/db/row.hpp"

namespace larkspin {

tl::expected<RecentPlay, DatabaseError> RecentPlay::from_row(const db::SqliteStatement& row) {
    return db::read_row<RecentPlay>(row);
}

}  // namespace larkspin
