/*
 * Writes library rows in the active profile's database and reads them back as summaries. Both
 * writers take the same path: check the name, lease the profile's pool, open a write transaction,
 * change the row, hand the change to sync_stub inside that transaction, then commit. An error on
 * the way returns before the commit, so the caller never gets a success for a row that was not
 * stored. Listing opens no write transaction and goes through profile_repository instead.
 */
#include "app/library/libraries/library_edit.hpp"

#include <fmt/format.h>

#include "app/library/libraries/profile_repository.hpp"
#include "app/library/libraries/sync_stub.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "core/text/unicode_space.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::library {

namespace {

constexpr std::string_view kEmptyLibraryName = "library name cannot be empty";
constexpr std::string_view kInsertLibrary =
    "INSERT INTO library (name, description, color_id, icon_id, created_at, updated_at)"
    " VALUES (?, ?, ?, ?, ?, ?)";
// COALESCE keeps the old column when null is bound. An empty string is not null: a description of
// "" replaces the stored text, while an absent one keeps it, so this statement cannot set a
// description back to null.
constexpr std::string_view kUpdateLibrary =
    "UPDATE library SET name = COALESCE(?, name), description = COALESCE(?, description),"
    " color_id = COALESCE(?, color_id), icon_id = COALESCE(?, icon_id), updated_at = ? WHERE id = ?";

// The payload of an inserted library's change record.
struct LibraryInsertPayload {
    std::string name;
    std::optional<std::string> description;
    std::string color_id;
    std::string icon_id;
};

constexpr auto describe(wire::Tag<LibraryInsertPayload>) {
    using P = LibraryInsertPayload;
    return wire::record<P>("LibraryInsertPayload", wire::field("name", &P::name),
                           wire::field("description", &P::description), wire::field("color_id", &P::color_id),
                           wire::field("icon_id", &P::icon_id));
}

// The payload for one changed column. The column's name travels in the change record's field, not
// in here.
struct LibrarySetPayload {
    std::string value;
};

constexpr auto describe(wire::Tag<LibrarySetPayload>) {
    return wire::record<LibrarySetPayload>("LibrarySetPayload", wire::field("value", &LibrarySetPayload::value));
}

AppError library_db_error(DatabaseError error) { return AppError(std::move(error)); }

}  // namespace

std::optional<std::string> library_name(std::string_view name) {
    const auto trimmed = text::trim_white_space(name);
    // A name of only white space ends here, and both writers turn that into the empty-name error;
    // " Jazz " goes on as "Jazz".
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

tl::expected<LibrarySummary, AppError> create_library(const AppState& state, CreateLibraryInput input) {
    auto name = library_name(input.name);
    if (!name) return tl::unexpected(AppError::other(std::string(kEmptyLibraryName)));
    // Filled before the insert and returned after the commit, so the caller sees exactly the
    // values that were bound to the row.
    LibrarySummary made;
    made.name = std::move(*name);
    made.description = std::move(input.description);
    // Only an absent id takes the default; an empty string that was given is stored as it is.
    made.color_id = input.color_id ? std::move(*input.color_id) : std::string(kDefaultColorId);
    made.icon_id = input.icon_id ? std::move(*input.icon_id) : std::string(kDefaultIconId);
    made.created_at = made.updated_at = clock::now_ms();

    // Declared before the transaction and so destroyed after it: the lease covers the
    // transaction's whole life.
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto tx = state::profile_setting_write_lock(**leased);
    if (!tx) return tl::unexpected(std::move(tx.error()));
    if (auto done = (*tx)->execute(kInsertLibrary, made.name, made.description, made.color_id, made.icon_id,
                                   made.created_at, made.updated_at);
        !done)
        return tl::unexpected(library_db_error(std::move(done.error())));
    // SQLite keeps the last row id per connection, so it is read on the transaction's own
    // connection, before any other insert could replace it.
    made.id = (*tx)->last_insert_rowid();
    sync_stub::record_change(
        **tx, {"library", "", "insert", std::nullopt,
               wire::to_json(LibraryInsertPayload{made.name, made.description, made.color_id, made.icon_id})});
    if (auto done = tx->commit(); !done) return tl::unexpected(library_db_error(std::move(done.error())));
    return made;
}

tl::expected<void, AppError> update_library(const AppState& state, std::int64_t library_id, UpdateLibraryInput input) {
    // An absent name skips the check. A given one is replaced by its trimmed form, so the row and
    // the change record below carry the same text.
    if (input.name) {
        auto name = library_name(*input.name);
        if (!name) return tl::unexpected(AppError::other(std::string(kEmptyLibraryName)));
        input.name = std::move(*name);
    }
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto tx = state::profile_setting_write_lock(**leased);
    if (!tx) return tl::unexpected(std::move(tx.error()));
    const std::int64_t now = clock::now_ms();
    if (auto done = (*tx)->execute(kUpdateLibrary, input.name, input.description, input.color_id, input.icon_id, now,
                                   library_id);
        !done)
        return tl::unexpected(library_db_error(std::move(done.error())));
    // SQLite counts matched rows even when the new values equal the old ones, so zero means that
    // the id has no row.
    if ((*tx)->changes() == 0)
        return tl::unexpected(AppError::other(fmt::format("library {} not found in active profile", library_id)));

    const std::pair<std::string_view, const std::optional<std::string>*> fields[] = {
        {"name", &input.name},
        {"description", &input.description},
        {"color_id", &input.color_id},
        {"icon_id", &input.icon_id}};
    for (const auto& [field, value] : fields) {
        // With a name and an icon_id given, two "set" records go out, name first; the absent
        // description and color_id produce none.
        if (!*value) continue;
        sync_stub::record_change(**tx,
                                 {"library", "", "set", std::string(field), wire::to_json(LibrarySetPayload{**value})});
    }
    if (auto done = tx->commit(); !done) return tl::unexpected(library_db_error(std::move(done.error())));
    return {};
}

tl::expected<std::vector<LibrarySummary>, AppError> list_libraries(const AppState& state) {
    // Holds the pool's lease until the function returns, so the pool stays open while the query
    // runs.
    auto repository = profile_repository(state);
    if (!repository) return tl::unexpected(std::move(repository.error()));
    auto libraries = repository->repo().list_libraries();
    if (!libraries) return tl::unexpected(AppError(std::move(libraries.error())));
    return std::move(*libraries);
}

}  // namespace larkspin::library
