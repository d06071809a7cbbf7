/*
 * Turns an archive into a new profile in steps that can be undone. import_steps reads the
 * manifest, insert_row commits a profile row together with a note that its import is unfinished,
 * import_into_profile fills the profile's folders, and finish drops the note. An error returned
 * after the row exists leads to roll_back, while a process killed midway leaves the note for the
 * next start. The optional after_step hook is told of the stages as they complete.
 */
#include "app/profiles/archive/import.hpp"

#include "app/profiles/archive/archive_reader.hpp"
#include "app/profiles/archive/imported_db.hpp"
#include "app/profiles/avatar_files.hpp"
#include "app/profiles/name_trim.hpp"
#include "app/state/app_state.hpp"
#include "app/state/unfinished_imports.hpp"
#include "core/base/blocking_task.hpp"
#include "core/artwork/avatar.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/db/transaction.hpp"
#include "core/db/unique_violation.hpp"
#include "core/logging/log.hpp"

namespace larkspin::profiles::archive {

namespace {

constexpr std::string_view kImportLogTarget = "larkspin::commands::profile_io::import";
// data_dir starts empty because its value contains the row's id, which is not known until the
// insert has run; kSetDataDir fills it in. avatar_hash stays NULL unless a picture is installed.
constexpr std::string_view kInsertProfile =
    "INSERT INTO profile (name, color_id, avatar_hash, data_dir, created_at, last_used_at)\n"
    "VALUES (?, 'emerald', NULL, '', ?, ?)";
constexpr std::string_view kSetDataDir = "UPDATE profile SET data_dir = ? WHERE id = ?";
constexpr std::string_view kSetAvatarHash = "UPDATE profile SET avatar_hash = ? WHERE id = ?";

// For "Home", attempt 1 gives "Home", attempt 2 "Home (2)" and attempt 3 "Home (3)".
std::string candidate_name(const std::string& name, int attempt) {
    return attempt == 1 ? name : name + " (" + std::to_string(attempt) + ")";
}

tl::expected<void, AppError> run_on_app(const AppState& state, std::string_view sql, const auto&... values) {
    auto done = state.app_pool().with_connection(
        [&](db::SqliteConnection& conn) { return conn.execute(sql, values...); });
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

// The row and its note as an import under way, in one transaction: no kill can
// leave the one without the other.
tl::expected<std::int64_t, DatabaseError> insert_noted_row(db::Pool& app_pool, const std::string& candidate,
                                                           std::int64_t now) {
    auto tx = db::Transaction::begin(app_pool);
    if (!tx) return tl::unexpected(tx.error());
    if (auto inserted = (*tx)->execute(kInsertProfile, candidate, now, now); !inserted)
        return tl::unexpected(inserted.error());
    // Read before note() writes, since a further insert on the same connection could change the
    // value.
    const std::int64_t id = (*tx)->last_insert_rowid();
    if (auto noted = state::unfinished_imports::note(**tx, id); !noted) return tl::unexpected(noted.error());
    if (auto committed = tx->commit(); !committed) return tl::unexpected(committed.error());
    return id;
}

// The insert itself finds out whether a name is free, so there is no separate lookup that another
// insert could outdate. A unique violation moves on to the next candidate in a new transaction;
// another database error ends the loop at once. With "Home" and "Home (2)" taken, the third
// attempt stores "Home (3)", and the caller gets that name back.
tl::expected<ImportedProfile, AppError> insert_row(const AppState& state, const std::string& name) {
    const std::int64_t now = clock::now_ms();
    for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
        std::string candidate = candidate_name(name, attempt);
        auto id = insert_noted_row(state.app_pool(), candidate, now);
        if (id) return ImportedProfile{*id, std::move(candidate)};
        if (!db::is_unique_violation(id.error())) return tl::unexpected(AppError(id.error()));
    }
    return tl::unexpected(AppError::other("no free profile name left for \"" + name + "\" after " +
                                          std::to_string(kNameAttempts) + " tries"));
}

}  // namespace

// Yields the digest of the picture written, an empty optional when the archive has no picture or
// one that is refused, and an error when reading the entry or writing the file fails. A refused
// picture is logged and costs the profile its picture, not the import.
tl::expected<std::optional<std::string>, AppError> restore_avatar(const std::filesystem::path& source,
                                                                  const AppPaths& paths, std::int64_t id) {
    auto entry = read_avatar_entry(source);
    if (!entry) return tl::unexpected(entry.error());
    if (std::holds_alternative<AvatarAbsent>(*entry)) return std::nullopt;
    if (std::holds_alternative<AvatarTooLarge>(*entry)) {
        log::warn(kImportLogTarget, "imported profile: its picture was left out",
                  {{"refusal", artwork::avatar_error_word(artwork::AvatarError::TooLarge)}});
        return std::nullopt;
    }
    // The archive's bytes are not stored as they come: what gets written is the result of this
    // conversion.
    auto png = artwork::avatar_from_image_bytes(std::get<std::vector<std::uint8_t>>(*entry));
    if (!png) {
        log::warn(kImportLogTarget, "imported profile: its picture was left out",
                  {{"refusal", artwork::avatar_error_word(png.error())}});
        return std::nullopt;
    }
    auto digest = profile_avatar::write_picture(paths, id, *png);
    if (!digest) return tl::unexpected(digest.error());
    return std::optional<std::string>(std::move(*digest));
}

namespace {

// The picture is written before its hash goes into the row, so a failed write leaves no hash
// behind that names it. Without a picture the column keeps its NULL.
tl::expected<void, AppError> install_picture(const AppState& state, const std::filesystem::path& source,
                                             std::int64_t id) {
    auto hash = restore_avatar(source, state.paths(), id);
    if (!hash) return tl::unexpected(hash.error());
    if (!*hash) return {};
    return run_on_app(state, kSetAvatarHash, **hash, id);
}

// Fills in a profile whose row insert_row has already committed. It cleans up nothing itself: on
// the first error it returns, and import_steps removes what was made so far.
tl::expected<void, AppError> import_into_profile(const AppState& state, const std::filesystem::path& source,
                                                 std::int64_t id, const ImportStepHook& after_step) {
    const AppPaths& paths = state.paths();
    // For id 7 the column becomes "profiles/7".
    if (auto dir = run_on_app(state, kSetDataDir, "profiles/" + std::to_string(id), id); !dir) return dir;
    if (auto dirs = paths.ensure_profile_dirs(id); !dirs) return dirs;
    // The first two targets belong to this id. The metadata artwork folder takes no id, as the
    // profiles share it.
    const ExtractTargets targets{paths.profile_db_path(id), paths.profile_artwork_dir(id), paths.metadata_artwork_dir()};
    // File work runs as blocking tasks; one that throws did not complete.
    auto unpacked = base::run_blocking_task([&] { return extract_archive(source, targets); });
    if (!unpacked) return tl::unexpected(AppError::other("import extract join: " + unpacked.error()));
    if (!*unpacked) return *unpacked;
    if (after_step) after_step(ImportStep::Unpacked);
    auto picture = base::run_blocking_task([&] { return install_picture(state, source, id); });
    if (!picture) return tl::unexpected(AppError::other("import avatar join: " + picture.error()));
    if (!*picture) return *picture;
    if (after_step) after_step(ImportStep::PictureInstalled);
    // The check runs while the note still stands, so a refused database is removed along with the
    // rest of the import.
    if (auto checked = check_imported_database(paths.profile_db_path(id), paths.app_db_path()); !checked)
        return checked;
    if (after_step) after_step(ImportStep::Checked);
    return {};
}

// The import is whole once its note is gone; a note that cannot be taken back
// would have the next start remove it, so that fails the import.
tl::expected<void, AppError> finish(const AppState& state, std::int64_t id) {
    auto tx = db::Transaction::begin(state.app_pool());
    if (!tx) return tl::unexpected(AppError(tx.error()));
    if (auto forgotten = state::unfinished_imports::forget(**tx, id); !forgotten)
        return tl::unexpected(AppError(forgotten.error()));
    if (auto committed = tx->commit(); !committed) return tl::unexpected(AppError(committed.error()));
    return {};
}

// What stays when a removal fails stays noted, for the next start.
void roll_back(const AppState& state, std::int64_t id) {
    (void)state::unfinished_imports::remove_import(state.app_pool(), state.paths(), id);
}

tl::expected<ImportedProfile, AppError> import_steps(const AppState& state, const std::filesystem::path& source,
                                                     const std::optional<std::string>& requested,
                                                     const ImportStepHook& after_step) {
    auto inspected = base::run_blocking_task([&] { return read_manifest(source); });
    if (!inspected) return tl::unexpected(AppError::other("import inspect join: " + inspected.error()));
    auto& manifest = *inspected;
    // Nothing has been created before insert_row, so the returns up to there need no roll-back.
    if (!manifest) return tl::unexpected(manifest.error());
    if (manifest->archive_version != kArchiveVersion) {
        return tl::unexpected(AppError::other("incompatible archive (version " + std::to_string(manifest->archive_version) +
                                              ", expected " + std::to_string(kArchiveVersion) + ")"));
    }
    // A requested name made up of white space counts as none. "  Work " gives "Work", while "   "
    // or no request gives the manifest's profile_name, taken as it stands.
    const std::string_view trimmed = requested ? trim_white_space(*requested) : std::string_view{};
    const std::string name = trimmed.empty() ? manifest->profile_name : std::string(trimmed);
    auto created = insert_row(state, name);
    if (!created) return created;
    if (after_step) after_step(ImportStep::Registered);
    auto body = import_into_profile(state, source, created->id, after_step);
    // finish runs after a successful body, and its own failure lands in the same branch below,
    // because a profile whose note remains still counts as unfinished.
    if (body) body = finish(state, created->id);
    if (!body) {
        // The removal's own result is dropped, so the caller sees the error that stopped the
        // import.
        roll_back(state, created->id);
        return tl::unexpected(body.error());
    }
    if (after_step) after_step(ImportStep::Finished);
    return created;
}

}  // namespace

tl::expected<ImportedProfile, AppError> import_profile(const AppState& state, const std::filesystem::path& source,
                                                       const std::optional<std::string>& name,
                                                       const ImportStepHook& after_step) {
    auto imported = import_steps(state, source, name, after_step);
    // Failures of all the steps are logged here, once, which is why the steps return their errors
    // without logging them.
    if (!imported) log::warn(kImportLogTarget, "profile import failed", {{"error", imported.error().debug()}});
    return imported;
}

}  // namespace larkspin::profiles::archive
