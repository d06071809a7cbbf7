/*
 * Imports a picture file as a genre's cover and clears such a cover. Setting works in two stages:
 * import_artwork_file reads, checks and stores the bytes under their hash with no database
 * involved, then a write transaction records the artwork row and points the genre at it. The slow
 * file work is thus over before the write lock is taken. Clearing is a single UPDATE. Both
 * recognise an unknown genre by an update that changed no row.
 */
#include "app/library/genres/genre_artwork.hpp"

#include "app/library/file_too_large.hpp"
#include "app/library/required_picture.hpp"

#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/state/app_state.hpp"
#include "app/state/profile_slot.hpp"
#include "core/base/blocking_task.hpp"
#include "core/artwork/picture_check.hpp"
#include "core/artwork/thumbnail_generation.hpp"
#include "core/base/atomic_write.hpp"
#include "core/hash/blake3.hpp"
#include "core/io/capped_read.hpp"
#include "core/repository/result.hpp"
#include "core/scanner/extract/artwork.hpp"
#include "core/scanner/upserts/artwork.hpp"

namespace larkspin::library::genres {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kGenreArtworkUpdateSql = "UPDATE genre SET artwork_id = ? WHERE id = ?";
constexpr std::string_view kGenreArtworkClearSql = "UPDATE genre SET artwork_id = NULL WHERE id = ?";

AppError genre_artwork_io_error(std::error_code ec) { return AppError(IoError::from(ec)); }

AppError genre_not_found(std::int64_t genre_id) { return AppError::other(fmt::format("genre {} not found", genre_id)); }

tl::expected<std::vector<std::uint8_t>, AppError> genre_artwork_read_capped(const fs::path& file) {
    auto bytes = io::read_regular_within(file, artwork::kPictureFileMaxBytes);
    if (bytes) return std::move(*bytes);
    // Only the size refusal has its own coded error; other stages become input/output errors
    // carrying the system code.
    if (bytes.error().stage == io::CappedReadError::Stage::TooLarge)
        return tl::unexpected(file_too_large(bytes.error().size, artwork::kPictureFileMaxBytes));
    return tl::unexpected(genre_artwork_io_error(bytes.error().code));
}

}  // namespace

tl::expected<ImportedArtwork, AppError> import_artwork_file(const fs::path& file, const fs::path& artwork_dir) {
    auto bytes = genre_artwork_read_capped(file);
    if (!bytes) return tl::unexpected(std::move(bytes.error()));
    // The content decides, so a PNG named cover.jpg is stored with a png extension.
    const auto kind = scanner::artwork::image_extension_by_magic(*bytes);
    if (!kind) return tl::unexpected(unsupported_image_error());
    // Checked before the write, so a refused picture leaves no file in the artwork folder.
    if (auto checked = require_picture(*bytes); !checked) return tl::unexpected(std::move(checked.error()));
    // The name comes from the content, so importing the same bytes twice leads to one file name.
    ImportedArtwork out{blake3::hex(blake3::hash(*bytes)), std::string(*kind)};
    if (auto written = atomic_write::write_bytes(artwork_dir / (out.hash + "." + out.extension), *bytes); !written)
        return tl::unexpected(AppError(std::move(written.error())));
    return out;
}

tl::expected<void, AppError> set_genre_artwork_from_file(const AppState& state, std::int64_t genre_id,
                                                         const fs::path& file) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    const auto artwork_dir = state.paths().profile_artwork_dir(profile_id);
    // Two results are nested: the outer one fails when the task itself did not complete, the inner
    // one carries the import's own error.
    auto joined = base::run_blocking_task([&] { return import_artwork_file(file, artwork_dir); });
    if (!joined) return tl::unexpected(AppError::other("genre artwork blocking task join: " + joined.error()));
    auto& imported = *joined;
    if (!imported) return tl::unexpected(std::move(imported.error()));
    // The job needs just the stored file and its hash, so it can start before the genre is
    // updated.
    thumbnails::spawn_thumbnail_job(artwork_dir / (imported->hash + "." + imported->extension), artwork_dir,
                                    imported->hash);

    auto tx = state::profile_setting_write_lock(*leased);
    if (!tx) return tl::unexpected(std::move(tx.error()));
    const scanner::ArtworkInput input{imported->hash, imported->extension, scanner::ArtworkSource::Manual};
    auto artwork_id = scanner::upserts::upsert_artwork(**tx, input);
    if (!artwork_id) return tl::unexpected(AppError(repository::database_error(std::move(artwork_id.error()))));
    // Needs the id from the upsert, so the artwork row comes first; the binding order is artwork,
    // then genre.
    if (auto updated = (*tx)->execute(kGenreArtworkUpdateSql, *artwork_id, genre_id); !updated)
        return tl::unexpected(AppError(repository::database_error(std::move(updated.error()))));
    // Dropping the transaction undoes a new artwork row.
    if ((*tx)->changes() == 0) return tl::unexpected(genre_not_found(genre_id));
    if (auto committed = tx->commit(); !committed)
        return tl::unexpected(AppError(repository::database_error(std::move(committed.error()))));
    return {};
}

tl::expected<void, AppError> clear_genre_artwork(const AppState& state, std::int64_t genre_id) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto changed = (*leased)->with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::int64_t, DatabaseError> {
            // The update and changes() share one held connection, because the count belongs to the
            // last statement run on it; another statement in between would replace it.
            if (auto done = conn.execute(kGenreArtworkClearSql, genre_id); !done)
                return tl::unexpected(done.error());
            return conn.changes();
        });
    if (!changed) return tl::unexpected(AppError(repository::database_error(std::move(changed.error()))));
    // SQLite counts matched rows even if the value stays the same, so clearing a genre without a
    // cover succeeds and 0 means the id is unknown.
    if (*changed == 0) return tl::unexpected(genre_not_found(genre_id));
    return {};
}

}  // namespace larkspin::library::genres
