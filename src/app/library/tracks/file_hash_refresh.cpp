#include "app/library/tracks/file_hash_refresh.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/state/profile_slot.hpp"
#include "core/base/blocking_task.hpp"
#include "core/db/transaction.hpp"
#include "core/logging/log.hpp"
#include "core/scanner/extract/file_hash.hpp"
#include "core/scanner/extract/file_identity.hpp"

namespace larkspin::library::update {

namespace {

constexpr std::string_view kFileHashRefreshLogTarget = "larkspin::library::rating";
// The modification time goes with the size: without it the next scan would
// read every file the program itself rewrote again.
constexpr std::string_view kStoreFileFacts =
    "UPDATE track SET file_hash = ?, file_size = ?, file_modified = ? WHERE id = ?";

void drop_cached_full_hash(db::Pool& pool, std::int64_t track_id) {
    auto dropped = pool.with_connection([&](db::SqliteConnection& conn) {
        return conn.execute("DELETE FROM local_full_hash WHERE track_id = ?", track_id);
    });
    if (!dropped)
        log::warn(kFileHashRefreshLogTarget, "could not drop the cached full hash",
                  {{"track", track_id}, {"err", dropped.error().message}});
}

}  // namespace

tl::expected<FileStamp, AppError> read_file_stamp(const std::filesystem::path& path, const RehashTexts& texts) {
    // The pair a rescan compares, read before the digest: a file written again
    // in between then looks changed to the next scan, never unchanged.
    auto read = base::run_blocking_task([&]() -> tl::expected<FileStamp, AppError> {
        auto identity = scanner::extract::read_file_identity(path);
        // The digest of the whole file, not the scanner's quick fingerprint of its
        // ends: moved files are matched by either form.
        auto hash = scanner::extract::full_file_hash(path);
        if (!hash) return tl::unexpected(AppError::other(std::string(texts.content_read) + hash.error().display()));
        if (!identity) return tl::unexpected(AppError::other(std::string(texts.metadata_read) + identity.error()));
        return FileStamp{std::move(*hash), static_cast<std::int64_t>(identity->size), identity->modified_ms};
    });
    if (!read) return tl::unexpected(AppError::other(std::string(texts.join) + read.error()));
    return std::move(*read);
}

tl::expected<db::Transaction, AppError> lock_for_file_write(db::Pool& pool) {
    return state::profile_setting_write_lock(pool);
}

tl::expected<void, AppError> commit_with_stamp(db::Pool& pool, db::Transaction tx, const FileStamp* stamp,
                                               std::int64_t track_id, const WithNewStamp& rows) {
    if (stamp) {
        if (auto stored = tx->execute(kStoreFileFacts, stamp->hash, stamp->size, stamp->modified_ms, track_id);
            !stored)
            return tl::unexpected(AppError(std::move(stored.error())));
    }
    if (rows)
        if (auto written = rows(*tx); !written) return written;
    if (auto committed = tx.commit(); !committed) return tl::unexpected(AppError(std::move(committed.error())));
    if (stamp) drop_cached_full_hash(pool, track_id);
    return {};
}

}  // namespace larkspin::library::update
