/*
 * Puts a checked copy of a database beside it before pending migrations are applied, and turns a
 * failure to do so into a question for the user. run finds the lowest pending version; make_copy
 * writes, verifies, renames and then prunes; a failure sentence goes to the prompt, whose answer
 * repeats the loop, lets the migration go on or refuses it. Two mutex-guarded globals carry state
 * between calls: the prompt slot and the hand-over list. An entry in that list lets a later run
 * for the same path and version return without copying, and is used up by it.
 */
#include "app/db/pre_migration_backup.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

#include "app/db/migrator.hpp"
#include "core/db/profile_connection.hpp"
#include "core/logging/log.hpp"
#include "core/db/single_value.hpp"

namespace larkspin::pre_migration_backup {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPreMigrationBackupLogTarget = "larkspin::pre_migration_backup";

constexpr std::string_view kAppliedVersions = "SELECT version FROM _sqlx_migrations WHERE success = 1";
// Only the main schema: the application database attached to a profile
// connection is not part of the copy.
constexpr std::string_view kCopyMain = "VACUUM main INTO ?";

// Partial copies of other processes younger than this may still be being written.
constexpr std::chrono::seconds kStalePartialAge{86400};
constexpr std::size_t kOlderBackupsKept = 2;

// Only the set-up step writes the slot, once; everything else reads it.
struct PromptSlot {
    std::mutex mutex;
    BackupPrompt prompt;
};
PromptSlot PROMPT;

// Written by the start-up pre-flight, consumed by the opens that follow it.
struct PreflightHandover {
    std::mutex mutex;
    // At most one entry per path, since record_preflight erases the old one before adding. The
    // order means nothing, which lets release_path fill a gap with the last entry.
    std::vector<std::pair<fs::path, std::int64_t>> entries;
};
PreflightHandover PREFLIGHT_HANDOVER;

// Component-wise equality that ignores "." components and a trailing separator.
bool same_path(const fs::path& a, const fs::path& b) {
    // The comparison works on the text of the paths and never asks the file system: "/a/./b/"
    // equals "/a/b", but "/a/c/../b" does not, and neither does a symbolic link to the same file.
    const auto parts = [](const fs::path& p) {
        std::vector<fs::path> out;
        for (const auto& part : p) {
            if (part.empty() || part == ".") continue;
            out.push_back(part);
        }
        return out;
    };
    return parts(a) == parts(b);
}

std::uintmax_t file_size_or_zero(const fs::path& p) {
    std::error_code ec;
    const auto size = fs::file_size(p, ec);
    return ec ? 0 : size;
}

// One attempt at a verified copy; the failure sentence when there is none.
tl::expected<void, std::string> verify_copy(const fs::path& partial) {
    auto copy = db::SqliteConnection::open_existing(partial);
    if (!copy) return tl::unexpected("the copy could not be opened: " + copy.error().message);
    // The copy may hold full-text tables that name the program's tokenizer.
    if (auto prepared = db::prepare_common(**copy); !prepared) {
        return tl::unexpected("the copy could not be opened: " + prepared.error().message);
    }
    auto stmt = (*copy)->prepare("PRAGMA integrity_check");
    if (!stmt) return tl::unexpected("the copy could not be checked: " + stmt.error().message);
    std::vector<std::string> lines;
    for (;;) {
        auto row = stmt->step();
        if (!row) return tl::unexpected("the copy could not be checked: " + row.error().message);
        if (!*row) break;
        lines.push_back(stmt->column_text(0).value_or(""));
    }
    // SQLite answers a sound database with a single row, "ok", and a damaged one with rows
    // describing the problems. No row at all fails too, and otherwise the first line goes into the
    // failure sentence.
    if (lines.size() == 1 && lines[0] == "ok") return {};
    return tl::unexpected("the copy failed its integrity check: " + (lines.empty() ? std::string("no report") : lines[0]));
}

tl::expected<void, std::string> make_copy(const fs::path& db, db::Pool& pool, std::int64_t version) {
    const auto backup = backup_path(db, version);
    if (!backup) return tl::unexpected(std::string("the database path has no file name"));
    const auto partial = partial_path(*backup);
    // VACUUM INTO refuses a target that already holds data, so a partial file left by an earlier
    // attempt of this process has to go before each new one.
    sweep_stale_partials(*backup, partial);
    log::info(kPreMigrationBackupLogTarget, "backing up the database before migrating",
              {{"db", db.string()}, {"bytes", file_size_or_zero(db)}});

    auto attempt = [&]() -> tl::expected<void, std::string> {
        auto written = pool.with_connection([&](db::SqliteConnection& conn) {
            return conn.execute(kCopyMain, partial.string());
        });
        if (!written) return tl::unexpected("the copy could not be written: " + written.error().message);
        if (auto verified = verify_copy(partial); !verified) return verified;
        std::error_code ec;
        // The partial file lies in the backup's own folder, so the rename stays within one file
        // system and puts the checked copy in place in one step, replacing an earlier backup for
        // the same version.
        fs::rename(partial, *backup, ec);
        if (ec) return tl::unexpected("the copy could not be put in place: " + ec.message());
        return {};
    }();
    if (!attempt) {
        log::warn(kPreMigrationBackupLogTarget, "pre-migration backup failed", {{"db", db.string()}, {"error", attempt.error()}});
        std::error_code ec;
        fs::remove(partial, ec);
        return attempt;
    }
    log::info(kPreMigrationBackupLogTarget, "database backed up and verified before migrating", {{"backup", backup->string()}});
    // Comes after the rename so that a failed attempt never costs an older backup.
    prune_old_backups(db, *backup);
    return {};
}

}  // namespace

BackupChoice choice_from_number(int value) {
    switch (value) {
        case 0: return BackupChoice::TryAgain;
        case 1: return BackupChoice::MigrateWithoutBackup;
        default: return BackupChoice::DontMigrate;
    }
}

std::string_view choice_log_text(BackupChoice choice) {
    switch (choice) {
        case BackupChoice::TryAgain: return "Retry";
        case BackupChoice::MigrateWithoutBackup: return "Continue";
        case BackupChoice::DontMigrate: return "Quit";
    }
    return "Quit";
}

tl::expected<std::optional<std::int64_t>, DatabaseError> lowest_pending_version(db::Pool& pool,
                                                                               const migrations::MigrationSet& set) {
    // Held until the function returns, so nothing in here may borrow a second connection: the
    // pre-flight's pools have just one.
    auto conn = pool.acquire();
    if (!conn) return tl::unexpected(conn.error());
    auto exists = migrator::has_bookkeeping_table(**conn);
    if (!exists) return tl::unexpected(exists.error());
    if (!*exists) return std::optional<std::int64_t>{};
    auto stmt = (*conn)->prepare(kAppliedVersions);
    if (!stmt) return tl::unexpected(stmt.error());
    std::vector<std::int64_t> applied;
    if (auto read = db::append_int64_column(*stmt, applied); !read) return tl::unexpected(read.error());
    // binary_search below needs ascending order, and the select promises none.
    std::sort(applied.begin(), applied.end());
    // The first version not applied is returned, which is the lowest only while the set itself is
    // in ascending order. With 1 and 3 applied and 1, 2, 3, 4 in the set, the answer is 2.
    for (const auto& m : set) {
        if (!std::binary_search(applied.begin(), applied.end(), m.version)) return std::optional(m.version);
    }
    return std::optional<std::int64_t>{};
}

tl::expected<void, AppError> run(const fs::path& db, db::Pool& pool, const migrations::MigrationSet& set,
                                 SchemaScope scope, const BackupPrompt& prompt) {
    // An entry for this path is used up here even when its version differs; the state has then
    // changed since the pre-flight, and a new copy is made. If the versions can't be read, the
    // entry stays and the loop below reports the error.
    if (auto pending = lowest_pending_version(pool, set); pending && *pending && release_path(db, **pending)) {
        return {};
    }
    for (;;) {
        std::string reason;
        // Read again in each round, so a retry works from the present state and may find that
        // nothing is pending any more.
        auto pending = lowest_pending_version(pool, set);
        if (!pending) {
            log::warn(kPreMigrationBackupLogTarget, "pre-migration backup: cannot read migration state",
                      {{"db", db.string()}, {"error", pending.error().message}});
            reason = "cannot read which updates are pending: " + pending.error().message;
        } else if (!*pending) {
            return {};
        } else {
            auto copied = make_copy(db, pool, **pending);
            if (copied) return {};
            reason = std::move(copied.error());
        }

        const BackupChoice choice = prompt ? prompt(scope, BackupFailure{db, reason}) : BackupChoice::DontMigrate;
        switch (choice) {
            case BackupChoice::TryAgain:
                log::info(kPreMigrationBackupLogTarget, "pre-migration backup: the user asked to try again", {{"db", db.string()}});
                // Continues the outer loop, which sets no limit on tries; the break further down
                // leaves only the switch and so reaches the refusal.
                continue;
            case BackupChoice::MigrateWithoutBackup:
                log::warn(kPreMigrationBackupLogTarget, "pre-migration backup: the user chose to migrate without a backup",
                          {{"db", db.string()}, {"reason", reason}});
                return {};
            case BackupChoice::DontMigrate:
                break;
        }
        log::warn(kPreMigrationBackupLogTarget, "pre-migration backup: the user chose not to migrate; the database is left as it was",
                  {{"db", db.string()}, {"reason", reason}});
        return tl::unexpected(AppError(AppError::PreMigrationBackupDeclined{scope}));
    }
}

void record_preflight(const fs::path& db, std::int64_t version) {
    auto& list = PREFLIGHT_HANDOVER;
    std::lock_guard lock(list.mutex);
    std::erase_if(list.entries, [&](const auto& e) { return same_path(e.first, db); });
    list.entries.emplace_back(db, version);
}

bool release_path(const fs::path& db, std::int64_t version) {
    auto& list = PREFLIGHT_HANDOVER;
    std::lock_guard lock(list.mutex);
    const auto it = std::find_if(list.entries.begin(), list.entries.end(),
                                 [&](const auto& e) { return same_path(e.first, db); });
    if (it == list.entries.end()) return false;
    // Compared before the last entry is moved over this one, since that overwrites the version.
    const bool same_version = it->second == version;
    *it = std::move(list.entries.back());
    list.entries.pop_back();
    return same_version;
}

bool install_prompt(BackupPrompt prompt) {
    std::lock_guard lock(PROMPT.mutex);
    if (PROMPT.prompt || !prompt) return false;
    PROMPT.prompt = std::move(prompt);
    return true;
}

BackupChoice default_prompt(SchemaScope scope, const BackupFailure& failure) {
    BackupPrompt prompt;
    {
        std::lock_guard lock(PROMPT.mutex);
        // Copied out so that the lock is gone before the call: the prompt blocks until the user
        // answers, and other threads would wait on the mutex all that time.
        prompt = PROMPT.prompt;
    }
    if (prompt) return prompt(scope, failure);
    log::error(kPreMigrationBackupLogTarget, "pre-migration backup failed where no dialog can be shown; not migrating",
               {{"db", failure.db.string()}, {"reason", failure.reason}});
    return BackupChoice::DontMigrate;
}

std::optional<fs::path> backup_path(const fs::path& db, std::int64_t version) {
    if (!db.has_filename()) return std::nullopt;
    // The suffix goes after the whole file name: "/p/data.db" at version 12 gives
    // "/p/data.db.pre-12.bak". prune_old_backups matches on the same ".pre-" and ".bak", so both
    // functions must change together.
    return db.parent_path() / (db.filename().string() + ".pre-" + std::to_string(version) + ".bak");
}

fs::path partial_path(const fs::path& backup) {
    // The process id keeps two running programs from writing the same file, and the ".partial"
    // ending keeps it out of prune_old_backups, which takes only names ending in ".bak".
    return backup.parent_path() / (backup.filename().string() + "." + std::to_string(::getpid()) + ".partial");
}

void sweep_stale_partials(const fs::path& backup, const fs::path& partial) {
    std::error_code ec;
    fs::remove(partial, ec);
    if (!backup.has_filename() || backup.parent_path().empty()) return;
    const std::string prefix = backup.filename().string() + ".";
    fs::directory_iterator it(backup.parent_path(), ec);
    if (ec) return;
    const auto now = fs::file_time_type::clock::now();
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix) || !(name.ends_with(".partial") || name.ends_with(".partial-journal"))) continue;
        std::error_code time_ec;
        const auto written = entry.last_write_time(time_ec);
        // A file whose time can't be read or lies in the future is kept, as its age is unknown.
        if (time_ec || written > now) continue;
        if (std::chrono::duration_cast<std::chrono::seconds>(now - written) >= kStalePartialAge) {
            std::error_code remove_ec;
            fs::remove(entry.path(), remove_ec);
        }
    }
}

void prune_old_backups(const fs::path& db, const fs::path& new_backup) {
    if (!db.has_filename() || db.parent_path().empty()) return;
    const std::string prefix = db.filename().string() + ".pre-";
    std::error_code ec;
    fs::directory_iterator it(db.parent_path(), ec);
    if (ec) return;
    std::vector<fs::path> older;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix) || !name.ends_with(".bak")) continue;
        if (entry.path().filename() == new_backup.filename()) continue;
        older.push_back(entry.path());
    }
    if (older.size() <= kOlderBackupsKept) return;
    std::sort(older.begin(), older.end());
    // Removes from the low end of the text order. With four older backups, indexes 0 and 1 go and
    // the loop stops at 2, because 2 + 2 is not below 4.
    for (std::size_t i = 0; i + kOlderBackupsKept < older.size(); ++i) {
        std::error_code remove_ec;
        // remove answers false with no error when the file is already gone, which is no cause for
        // a warning.
        if (!fs::remove(older[i], remove_ec) && remove_ec) {
            log::warn(kPreMigrationBackupLogTarget, "could not prune an old pre-migration backup",
                      {{"backup", older[i].string()}, {"error", remove_ec.message()}});
        }
    }
}

}  // namespace larkspin::pre_migration_backup
