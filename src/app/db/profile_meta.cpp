/*
 * Gives each profile row whose canonical_id is still NULL a random UUID, and reads the value back
 * by profile id. The backfill first collects the ids, then fills them all in one transaction, so a
 * failure leaves the rows as they were and the next run finds them again. is_uuid_v4 checks text
 * on its own and touches no database.
 */
#include "app/db/profile_meta.hpp"

#include <array>
#include <vector>

#include "core/db/transaction.hpp"
#include "core/logging/log.hpp"
#include "platform/assets/secure_random.hpp"
#include "core/db/single_value.hpp"

namespace larkspin::profile_meta {

namespace {

constexpr std::string_view kProfileMetaLogTarget = "larkspin::profile_meta";

constexpr std::string_view kMissing = "SELECT id FROM profile WHERE canonical_id IS NULL ORDER BY id";
// The NULL test is repeated here because the ids are read before the transaction begins: a value
// set in between is kept.
constexpr std::string_view kFill = "UPDATE profile SET canonical_id = ? WHERE id = ? AND canonical_id IS NULL";
constexpr std::string_view kRead = "SELECT canonical_id FROM profile WHERE id = ?";

}  // namespace

std::string new_uuid_v4() { return assets::random_uuid_v4(); }

bool is_uuid_v4(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    // Position 14 holds the version digit and position 19 the variant, whose two top bits must be
    // 10, which leaves 8, 9, a and b. So "123e4567-e89b-12d3-a456-426614174000" fails on its 1 at
    // position 14.
    return text[14] == '4' && std::string_view("89ab").find(text[19]) != std::string_view::npos;
}

tl::expected<void, AppError> backfill_canonical_ids(db::Pool& app_pool) {
    std::vector<std::int64_t> ids;
    auto read = app_pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        auto stmt = conn.prepare(kMissing);
        if (!stmt) return tl::unexpected(stmt.error());
        return db::append_int64_column(*stmt, ids);
    });
    if (!read) return tl::unexpected(AppError(read.error()));
    // With no NULL left the call ends here, without opening a transaction or writing anything.
    if (ids.empty()) return {};

    auto tx = db::Transaction::begin(app_pool);
    if (!tx) return tl::unexpected(AppError(tx.error()));
    for (const auto id : ids) {
        // Dropping the transaction on failure rolls every update of this run back.
        if (auto done = (*tx)->execute(kFill, new_uuid_v4(), id); !done) return tl::unexpected(AppError(done.error()));
    }
    if (auto committed = tx->commit(); !committed) return tl::unexpected(AppError(committed.error()));
    log::info(kProfileMetaLogTarget, "backfilled profile.canonical_id", {{"count", ids.size()}});
    return {};
}

tl::expected<std::optional<std::string>, AppError> canonical_id(db::Pool& app_pool, std::int64_t profile_id) {
    auto value = app_pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<std::string>, DatabaseError> {
            auto stmt = conn.prepare(kRead);
            if (!stmt) return tl::unexpected(stmt.error());
            if (auto bound = stmt->bind(1, profile_id); !bound) return tl::unexpected(bound.error());
            auto row = stmt->step();
            if (!row) return tl::unexpected(row.error());
            // An unknown profile id gives an empty value, not an error.
            if (!*row) return std::optional<std::string>{};
            return stmt->column_text(0);
        });
    if (!value) return tl::unexpected(AppError(value.error()));
    return *value;
}

}  // namespace larkspin::profile_meta
