/*
 * Brings recorded migration checksums into line with the given set when only line endings differ.
 * heal reads every recorded version and checksum into memory, looks each version up in the set,
 * and tests a differing checksum against the LF and CRLF forms of the shipped SQL. Any other
 * difference stays as recorded, so migrator::run still refuses it; heal therefore has to run
 * before the migrator to be of use.
 */
#include "app/db/migration_heal.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/db/migrator.hpp"
#include "core/logging/log.hpp"

namespace larkspin::migration_heal {

namespace {

constexpr std::string_view kMigrationHealLogTarget = "larkspin::migration_heal";

constexpr std::string_view kRows = "SELECT version, checksum FROM _sqlx_migrations";
constexpr std::string_view kRewrite = "UPDATE _sqlx_migrations SET checksum = ? WHERE version = ?";

// Drops a CR only when an LF follows directly: "a\r\nb\rc" becomes "a\nb\rc", and "\r\r\n" becomes
// "\r\n".
std::string lf_form(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

// Expects text already in LF form; a CRLF in the input would come out as "\r\r\n" and hash to
// something else.
std::string crlf_form(std::string_view lf) {
    std::string out;
    out.reserve(lf.size() + lf.size() / 16);
    for (const char c : lf) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The four-iterator std::equal compares lengths too, so a stored blob of the wrong size is unequal
// and is not read past its end.
bool equal(std::span<const std::uint8_t> stored, const migrations::Checksum& sum) {
    return std::equal(stored.begin(), stored.end(), sum.begin(), sum.end());
}

}  // namespace

bool matches_line_ending_variant(std::string_view sql, std::span<const std::uint8_t> stored) {
    if (stored.size() != migrations::Checksum{}.size()) return false;
    const std::string lf = lf_form(sql);
    if (equal(stored, migrations::sha384(lf))) return true;
    return equal(stored, migrations::sha384(crlf_form(lf)));
}

tl::expected<std::size_t, AppError> heal(db::Pool& pool, const migrations::MigrationSet& set) {
    auto conn = pool.acquire();
    if (!conn) return tl::unexpected(AppError(conn.error()));
    db::SqliteConnection& c = **conn;
    auto exists = migrator::has_bookkeeping_table(c);
    if (!exists) return tl::unexpected(AppError(exists.error()));
    if (!*exists) return std::size_t{0};

    // Rows are collected first so that the SELECT is over before the same connection updates the
    // table it reads.
    std::vector<std::pair<std::int64_t, std::vector<std::uint8_t>>> rows;
    {
        auto stmt = c.prepare(kRows);
        if (!stmt) return tl::unexpected(AppError(stmt.error()));
        for (;;) {
            auto row = stmt->step();
            if (!row) return tl::unexpected(AppError(row.error()));
            if (!*row) break;
            rows.emplace_back(stmt->column_int64(0), stmt->column_blob(1));
        }
    }

    std::size_t healed = 0;
    for (const auto& [version, stored] : rows) {
        const auto* shipped = migrations::find(set, version);
        // A version the set lacks is left alone here, as is a row that already matches.
        if (!shipped || equal(stored, shipped->checksum)) continue;
        if (!matches_line_ending_variant(shipped->sql, stored)) continue;
        const std::span<const std::byte> sum = std::as_bytes(std::span(shipped->checksum));
        if (auto done = c.execute(kRewrite, sum, version); !done) return tl::unexpected(AppError(done.error()));
        ++healed;
        log::warn(kMigrationHealLogTarget,
                  "self-healed migration checksum drift (line-ending mismatch — stored hash matched LF or CRLF "
                  "variant of the same SQL)",
                  {{"version", version}});
    }
    if (healed > 0) {
        log::info(kMigrationHealLogTarget, "reconciled migration checksums after line-ending drift", {{"healed", healed}});
    }
    return healed;
}

}  // namespace larkspin::migration_heal
