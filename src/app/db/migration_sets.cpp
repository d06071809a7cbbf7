/*
 * Copies the compiled-in entries into owned, version-sorted sets. Each set is a function-local
 * static, so the first call builds it, C++ makes that initialisation thread-safe, and later calls
 * return the same object.
 */
#include <algorithm>

#include "app/db/migration.hpp"
#include "app/db/migration_table.hpp"

namespace larkspin::migrations {

namespace {

MigrationSet from_table(std::span<const compiled::Entry> entries) {
    MigrationSet set;
    set.reserve(entries.size());
    for (const auto& e : entries) {
        Migration m{e.version, std::string(e.description), std::string(e.sql), {}};
        // The length comes from the entry, not from the array, so the table must carry exactly 48
        // bytes.
        std::copy(e.checksum.begin(), e.checksum.end(), m.checksum.begin());
        set.push_back(std::move(m));
    }
    // The generator writes them sorted; keep the order a guarantee of this file.
    std::sort(set.begin(), set.end(), [](const Migration& a, const Migration& b) { return a.version < b.version; });
    return set;
}

}  // namespace

const MigrationSet& app_migrations() {
    static const MigrationSet set = from_table(compiled::app_entries());
    return set;
}

const MigrationSet& profile_migrations() {
    static const MigrationSet set = from_table(compiled::profile_entries());
    return set;
}

}  // namespace larkspin::migrations
