#include "app/library/tracks/file_hash_refresh.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "core/base/blocking_task.hpp"
#include "core/db/transaction.hpp"
#include "core/logging/log.hpp"
#include "core/repository/result.hpp"
#include "core/scanner/extract/file_hash.hpp"
#include "core/scanner/extract/file_identity.hpp"

namespace larkspin::library::update {

namespace {

constexpr std::string_view kFileHashRefreshLogTarget = "larkspin::library::rating";
// The modification time goes with the size: without it the next scan would
// read every file the program itself rewrote again.
constexpr std::string_view kStoreFileFacts =
    "UPDATE track SET file_hash = ?, file_size = ?, file_modified = ? WHERE id = ?";

}  // namespace

tl::expected<std::string, AppError> refresh_file_hash(db::Pool& pool, const std::filesystem::path& path,
                                                      std::int64_t track_id, const WithNewHash& also,
                                                      const RehashTexts& texts) {
    // The pair a rescan compares, read before the hash: a file written again
    // in between then looks changed to the next scan, never unchanged.
    using Identity = decltype(scanner::extract::read_file_identity(path))::value_type;
    std::optional<Identity> identity;
    std::optional<std::string> hash;
    auto read = base::run_blocking_task([&]() -> tl::expected<void, AppError> {
        auto read_identity = scanner::extract::read_file_identity(path);
        // The digest of the whole file, not the scanner's quick fingerprint of its
        // ends: moved files are matched by either form.
        auto read_hash = scanner::extract::full_file_hash(path);
        if (!read_hash)
            return tl::unexpected(AppError::other(std::string(texts.content_read) + read_hash.error().display()));
        if (!read_identity)
            return tl::unexpected(AppError::other(std::string(texts.metadata_read) + read_identity.error()));
        identity = std::move(*read_identity);
        hash = std::move(*read_hash);
        return {};
    });
    if (!read) return tl::unexpected(AppError::other(std::string(texts.join) + read.error()));
    if (!*read) return tl::unexpected(std::move(read->error()));

    auto stored = [&]() -> tl::expected<void, DatabaseError> {
        auto tx = db::Transaction::begin(pool);
        if (!tx) return tl::unexpected(std::move(tx.error()));
        if (auto updated = (*tx)->execute(kStoreFileFacts, *hash, static_cast<std::int64_t>(identity->size),
                                          identity->modified_ms, track_id);
            !updated)
            return updated;
        if (also)
            if (auto done = also(**tx); !done) return done;
        return tx->commit();
    }();
    if (!stored) return tl::unexpected(AppError(repository::database_error(std::move(stored.error()))));
    auto dropped = pool.with_connection(
        [&](db::SqliteConnection& conn) { return conn.execute("DELETE FROM local_full_hash WHERE track_id = ?", track_id); });
    if (!dropped)
        log::warn(kFileHashRefreshLogTarget, "could not drop the cached full hash",
                  {{"track", track_id}, {"err", dropped.error().message}});
    return std::move(*hash);
}

tl::expected<void, AppError> refresh_file_hash(db::Pool& pool, const std::filesystem::path& path,
                                               std::int64_t track_id) {
    auto refreshed = refresh_file_hash(pool, path, track_id, {});
    if (!refreshed) return tl::unexpected(std::move(refreshed.error()));
    return {};
}

}  // namespace larkspin::library::update
