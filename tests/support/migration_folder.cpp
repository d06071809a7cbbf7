/*
 * Builds SQLite databases from folders of SQL files and has the finished pair cached.
 * migrated_databases() passes cached_fixture a text made from both folders and a callback that
 * fills a folder; the callback goes through migrate_into() to apply_migration_folder(), which
 * sorts the files and hands each to apply_one(). Errors travel up as text as far as
 * migrate_into(), which reduces them to a bool.
 */
#include "support/migration_folder.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/db/profile_connection.hpp"
#include "support/dirs.hpp"
#include "support/fixture_cache.hpp"

namespace larkspin::test {
namespace {

tl::expected<std::string, std::string> read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return tl::unexpected("cannot read " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The transaction is opened here, so a file must not hold a BEGIN of its own: SQLite refuses one
// inside another.
tl::expected<void, std::string> apply_one(db::SqliteConnection& conn, const std::filesystem::path& file) {
    auto text = read_file(file);
    if (!text) return tl::unexpected(text.error());
    if (auto begun = conn.exec("BEGIN"); !begun) return tl::unexpected(begun.error().message);
    auto ran = conn.exec(*text);
    // A failed COMMIT lands in the same variable as a failed script, so both take the rollback
    // path below.
    if (ran) ran = conn.exec("COMMIT");
    if (!ran) {
        // SQLite ends the transaction itself on some errors, hence the question first; the message
        // returned stays that of the first failure.
        if (conn.in_transaction()) (void)conn.exec("ROLLBACK");
        return tl::unexpected(ran.error().message);
    }
    return {};
}

// Every file of both sets, by name and content: what the migrated files are made of.
std::string migration_sets_text() {
    std::string text;
    for (const auto& folder : {app_migrations_dir(), profile_migrations_dir()}) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
        // Directory order is unspecified; sorting makes unchanged files give the same text each
        // time.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) text += file.string() + '\n' + read_file(file).value_or("") + '\0';
    }
    // The SQLite version is part of the text, so a change of library changes it too.
    return text + sqlite3_libversion();
}

bool migrate_into(const std::filesystem::path& file, const std::filesystem::path& migrations) {
    auto conn = db::SqliteConnection::open(file);
    return conn && apply_migration_folder(**conn, migrations);
}

}  // namespace

tl::expected<std::filesystem::path, std::string> migrated_databases() {
    return cached_fixture("migrated-databases", migration_sets_text(), [](const std::filesystem::path& folder) {
        return migrate_into(folder / "app.db", app_migrations_dir()) &&
               migrate_into(folder / "data.db", profile_migrations_dir());
    });
}

tl::expected<void, std::string> apply_migration_folder(db::SqliteConnection& conn,
                                                       const std::filesystem::path& folder) {
    if (auto prepared = db::prepare_common(conn); !prepared) {
        return tl::unexpected("preparing the connection: " + prepared.error().message);
    }
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    // A folder that cannot be opened sets ec and gives an empty range, so the loop is passed over
    // and the check after it reports the error.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.is_regular_file() && entry.path().extension() == ".sql") files.push_back(entry.path());
    }
    if (ec) return tl::unexpected("cannot list " + folder.string() + ": " + ec.message());
    // Names compare as text, so numbers need equal width: "10.sql" would run before "9.sql", but
    // "0009.sql" runs before "0010.sql".
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
    for (const auto& file : files) {
        // Files applied before the failing one stay committed.
        if (auto applied = apply_one(conn, file); !applied) {
            return tl::unexpected(file.filename().string() + ": " + applied.error());
        }
    }
    return {};
}

std::filesystem::path app_migrations_dir() { return source_dir() / "src/app/db/migrations/app"; }

std::filesystem::path profile_migrations_dir() { return source_dir() / "src/app/db/migrations/profile"; }

}  // namespace larkspin::test
