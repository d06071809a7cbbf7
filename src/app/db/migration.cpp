#include "app/db/migration.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>

namespace larkspin::migrations {

Checksum sha384(std::string_view bytes) {
    Checksum out{};
    unsigned int len = 0;
    // Only fails when the library cannot allocate; a wrong checksum would refuse
    // every database, so stopping is the honest answer.
    if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &len, EVP_sha384(), nullptr) != 1 || len != out.size()) {
        std::abort();
    }
    return out;
}

Migration make_migration(std::int64_t version, std::string description, std::string sql) {
    Migration m{version, std::move(description), std::move(sql), {}};
    m.checksum = sha384(m.sql);
    return m;
}

const Migration* find(const MigrationSet& set, std::int64_t version) {
    const auto it = std::lower_bound(set.begin(), set.end(), version,
                                     [](const Migration& m, std::int64_t v) { return m.version < v; });
    return it != set.end() && it->version == version ? &*it : nullptr;
}

}  // namespace larkspin::migrations
