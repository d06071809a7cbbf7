/*
 * Turns the stored setting and the profile table into one choice, made on a single pooled
 * connection. Stored text passes through parse_profile_id and then an existence lookup, and a miss
 * at either step falls through to the most recent row. A failed query ends the choice with its
 * error and never falls back.
 */
#include "app/db/resolve_active_profile.hpp"

#include <charconv>
#include <string>

#include "app/preferences/setting_read.hpp"

namespace larkspin::state {

namespace {

constexpr std::string_view kExists = "SELECT id FROM profile WHERE id = ?";
// SQLite sorts NULL last in descending order, so a profile without a last_used_at wins only when
// no row has one.
constexpr std::string_view kMostRecent = "SELECT id FROM profile ORDER BY last_used_at DESC LIMIT 1";

// The first column of the first row as an integer, or none when there is no row.
template <class... Values>
tl::expected<std::optional<std::int64_t>, DatabaseError> first_id(db::SqliteConnection& conn, std::string_view sql,
                                                                   const Values&... values) {
    auto stmt = conn.prepare(sql);
    if (!stmt) return tl::unexpected(stmt.error());
    if (auto bound = stmt->bind_all(values...); !bound) return tl::unexpected(bound.error());
    auto row = stmt->step();
    if (!row) return tl::unexpected(row.error());
    // No row is a normal answer, kept apart from an error so the caller can go on to its fallback.
    if (!*row) return std::optional<std::int64_t>{};
    return std::optional(stmt->column_int64(0));
}

}  // namespace

std::optional<std::int64_t> parse_profile_id(std::string_view text) {
    // std::from_chars takes a leading "-" but no "+", so the plus is stripped here. The second
    // test keeps "+-5" from being read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: "12a" parses as 12 but stops before the "a", while
    // 9223372036854775808 uses up the text and reports out of range.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

tl::expected<std::optional<ResolvedProfile>, AppError> resolve_active_profile(db::Pool& app_pool) {
    using Choice = std::optional<ResolvedProfile>;
    auto result = app_pool.with_connection([](db::SqliteConnection& conn) -> tl::expected<Choice, DatabaseError> {
        auto stored = preferences::stored_text_written_in(conn, preferences::setting::last_profile_id);
        if (!stored) return tl::unexpected(stored.error());
        if (*stored) {
            if (const auto id = parse_profile_id(**stored)) {
                auto found = first_id(conn, kExists, *id);
                if (!found) return tl::unexpected(found.error());
                // The flag is true only here, after the named row was found; a deleted profile's
                // id drops to the query below.
                if (*found) return Choice(ResolvedProfile{**found, true});
            }
        }
        auto recent = first_id(conn, kMostRecent);
        if (!recent) return tl::unexpected(recent.error());
        if (!*recent) return Choice{};
        return Choice(ResolvedProfile{**recent, false});
    });
    if (!result) return tl::unexpected(AppError(result.error()));
    return *result;
}

tl::expected<std::optional<std::int64_t>, AppError> resolve_active_profile_id(db::Pool& app_pool) {
    return resolve_active_profile(app_pool).map([](const std::optional<ResolvedProfile>& chosen) {
        return chosen ? std::optional(chosen->id) : std::nullopt;
    });
}

}  // namespace larkspin::state
