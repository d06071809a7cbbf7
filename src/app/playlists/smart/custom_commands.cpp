/*
 * Creates, edits, refills, counts and reads back rule-based playlists in the active profile's
 * database. Create and update store the rules as text and end, as regenerate does, in
 * fill_and_announce, which writes the tracks, renews the cover and sends the event. The playlist
 * row is written first because the fill needs its id. Update and regenerate go through smart_row
 * beforehand, so a missing or plain playlist is refused before anything changes. Count and
 * read-back touch no cover and so need only the profile's pool, not its id. Database errors become
 * AppError on the way out.
 */
#include "app/playlists/smart/custom_commands.hpp"

#include <string_view>
#include <utility>

#include "app/library/services/smart_rules/custom_update.hpp"
#include "app/playlists/playlist_cover.hpp"
#include "app/playlists/smart/materialise.hpp"
#include "app/state/app_state.hpp"
#include "core/base/clock.hpp"
#include "core/db/pool.hpp"
#include "core/repository/placeholders.hpp"
#include "core/smart_playlists/custom/evaluate.hpp"
#include "core/smart_playlists/rules_json.hpp"
#include "core/smart_playlists/rules_json_label.hpp"
#include "core/text/unicode_space.hpp"
#include "core/wire/json_reader.hpp"
#include "core/wire/json_writer.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::playlists::smart {

namespace {

namespace rules_text = larkspin::smart_playlists;
using larkspin::smart_playlists::CustomRules;

constexpr std::string_view kInsertCustom =
    "INSERT INTO playlist (name, description, color_id, icon_id, is_smart, smart_rules, position, created_at,"
    " updated_at) VALUES (?, ?, ?, ?, 1, ?, 0, ?, ?)";
// Replaces all the editable columns at once, so a field left out of the input does not keep its
// stored value. created_at and position stay as they are.
constexpr std::string_view kUpdateCustom =
    "UPDATE playlist SET name = ?, description = ?, color_id = ?, icon_id = ?, smart_rules = ?, updated_at = ?"
    " WHERE id = ?";
constexpr std::string_view kSmartRow = "SELECT is_smart, smart_rules FROM playlist WHERE id = ?";
// Filters on is_smart in the query, so a plain playlist and a missing one both give no row.
// kSmartRow reads the flag instead, which lets smart_row tell the two apart.
constexpr std::string_view kSmartRulesOnly = "SELECT smart_rules FROM playlist WHERE id = ? AND is_smart = 1";

constexpr std::string_view kGeneratedForUpdate =
    "playlist is a generated smart playlist (Daily Mix, On Repeat, Release Radar, a genre or decade mix), not a "
    "custom one";

AppError empty_name() { return AppError::other("playlist name cannot be empty"); }
AppError not_found(std::int64_t id) { return AppError::other("playlist " + std::to_string(id) + " not found"); }
AppError not_smart() { return AppError::other("playlist is not a smart playlist"); }

struct SmartRow {
    std::int64_t is_smart = 0;
    std::optional<std::string> smart_rules;
};

// Three outcomes: an error when the database fails, an empty optional when no playlist has the id,
// and otherwise the row, whose smart_rules may still be empty for a NULL column.
tl::expected<std::optional<SmartRow>, AppError> read_smart_row(db::Pool& pool, std::int64_t playlist_id) {
    auto row = pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<SmartRow>, DatabaseError> {
            auto stmt = conn.bound(kSmartRow, playlist_id);
            if (!stmt) return tl::unexpected(stmt.error());
            auto found = (*stmt)->step();
            if (!found) return tl::unexpected(found.error());
            if (!*found) return std::optional<SmartRow>{};
            return SmartRow{(*stmt)->column_int64(0), (*stmt)->column_text(1)};
        });
    if (!row) return tl::unexpected(AppError(std::move(row.error())));
    return std::move(*row);
}

// The row of an existing smart playlist, or the refusal for a missing or plain one.
tl::expected<SmartRow, AppError> smart_row(db::Pool& pool, std::int64_t playlist_id) {
    auto row = read_smart_row(pool, playlist_id);
    if (!row) return tl::unexpected(std::move(row.error()));
    if (!*row) return tl::unexpected(not_found(playlist_id));
    // Any flag other than 1 counts as plain, the same test as the is_smart = 1 of kSmartRulesOnly.
    if ((*row)->is_smart != 1) return tl::unexpected(not_smart());
    return std::move(**row);
}

// Wraps the rules in the Custom alternative before writing them, because the column is shared with
// generated playlists and the kind has to be readable from the text: update checks it with
// is_custom_rules.
std::string stored_text(const CustomRules& rules) {
    return rules_text::to_json(rules_text::SmartPlaylistRules{rules_text::Custom{rules}});
}

// For one statement that needs no transaction around it. The values bind to the question marks of
// the SQL in the order given, so they must follow its column order.
tl::expected<void, AppError> run_alone(db::Pool& pool, std::string_view sql, const auto&... values) {
    auto done = pool.with_connection([&](db::SqliteConnection& conn) { return conn.execute(sql, values...); });
    if (!done) return tl::unexpected(AppError(std::move(done.error())));
    return {};
}

// Fills the playlist, then the cover and the event, which never fail the command.
tl::expected<CustomSmartPlaylistResult, AppError> fill_and_announce(const AppState& state, const framework::AppHandle* app,
                                                              db::Pool& pool, std::int64_t profile_id,
                                                              std::int64_t playlist_id, const CustomRules& rules) {
    // Returns on failure before the cover and the event, so listeners are not told of a change
    // that was not written.
    auto written = smart_playlists::custom::materialise(pool, playlist_id, rules);
    if (!written) return tl::unexpected(AppError(std::move(written.error())));
    regenerate_auto_cover(pool, cover_folders(state, profile_id), playlist_id);
    // Sent last, so a listener that reads the playlist again on the event finds the new rows
    // committed. The payload is the id as decimal text, "42" for playlist 42.
    if (app != nullptr) app->emit(playlist_import::kPlaylistChangedEvent, std::to_string(playlist_id));
    return CustomSmartPlaylistResult{playlist_id, *written};
}

}  // namespace

bool RulesArgument::read_json(wire::JsonReader& r, RulesArgument& out) {
    return rules_text::read_custom_rules_at(r, out.rules);
}

// Writes the bare rules, without the Custom wrapper that stored_text adds for the database.
void RulesArgument::write_json(wire::JsonWriter& w) const { w.raw(rules_text::to_json(rules)); }

std::string RulesArgument::json_label(wire::TypeNotes* notes) { return smart_playlists::custom_rules_label(notes); }

tl::expected<CustomSmartPlaylistResult, AppError> create_custom_smart_playlist(const AppState& state,
                                                                         const framework::AppHandle* app,
                                                                         const CustomSmartPlaylistInput& input) {
    const CustomRules& rules = input.rules.rules;
    // The trimmed name is both checked and stored: "  Road trip " is saved as "Road trip", and a
    // name of spaces alone is refused before the database is opened.
    const std::string name(text::trim_white_space(input.name));
    if (name.empty()) return tl::unexpected(empty_name());
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    // Binds by reference into `active`, which holds the pool lease and must therefore live until
    // the function returns.
    auto& [leased, profile_id] = *active;
    const std::int64_t now = clock::now_ms();
    const std::string colour = library::smart_playlists::colour_or_default(input.color_id);
    const std::string icon = library::smart_playlists::icon_or_default(input.icon_id);
    // The text is written from the parsed rules, not copied from the call, so the database holds
    // the form that to_json produces.
    const std::string text = stored_text(rules);

    auto id = leased->with_connection([&](db::SqliteConnection& conn) -> tl::expected<std::int64_t, DatabaseError> {
        // `now` is bound twice, making created_at and updated_at equal on a new playlist.
        if (auto done = conn.execute(kInsertCustom, name, input.description, colour, icon, text, now, now); !done)
            return tl::unexpected(done.error());
        // SQLite keeps the last rowid per connection, so it has to be read inside the same
        // callback as the insert. On another connection of the pool it would belong to some other
        // insert.
        return conn.last_insert_rowid();
    });
    if (!id) return tl::unexpected(AppError(std::move(id.error())));
    return fill_and_announce(state, app, *leased, profile_id, *id, rules);
}

tl::expected<CustomSmartPlaylistResult, AppError> update_custom_smart_playlist(const AppState& state,
                                                                         const framework::AppHandle* app,
                                                                         std::int64_t playlist_id,
                                                                         const CustomSmartPlaylistInput& input) {
    const CustomRules& rules = input.rules.rules;
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    // Looked up before the name is checked, so an edit of a missing playlist with an empty name
    // reports the missing playlist.
    auto row = smart_row(*leased, playlist_id);
    if (!row) return tl::unexpected(std::move(row.error()));
    // Must come before the update: past this point the stored rules and the tracks are both
    // replaced, which would turn a generated mix into a custom playlist.
    if (!rules_text::is_custom_rules(row->smart_rules)) return tl::unexpected(AppError::other(std::string(kGeneratedForUpdate)));
    const std::int64_t now = clock::now_ms();
    const std::string text = stored_text(rules);
    const std::string name(text::trim_white_space(input.name));
    if (name.empty()) return tl::unexpected(empty_name());
    const std::string colour = library::smart_playlists::colour_or_default(input.color_id);
    const std::string icon = library::smart_playlists::icon_or_default(input.icon_id);

    if (auto done = run_alone(*leased, kUpdateCustom, name, input.description, colour, icon, text, now, playlist_id);
        !done)
        return tl::unexpected(std::move(done.error()));
    return fill_and_announce(state, app, *leased, profile_id, playlist_id, rules);
}

// Fills from the rules already stored and leaves name, colour, icon and rules alone.
tl::expected<CustomSmartPlaylistResult, AppError> regenerate_custom_smart_playlist(const AppState& state,
                                                                             const framework::AppHandle* app,
                                                                             std::int64_t playlist_id) {
    auto active = state.active_profile();
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& [leased, profile_id] = *active;
    auto row = smart_row(*leased, playlist_id);
    if (!row) return tl::unexpected(std::move(row.error()));
    // Rules that do not read as custom ones end the command here with the parser's own message,
    // before the old tracks are deleted.
    auto rules = rules_text::parse_custom_rules(row->smart_rules);
    if (!rules) return tl::unexpected(AppError::other(std::move(rules.error())));
    return fill_and_announce(state, app, *leased, profile_id, playlist_id, *rules);
}

tl::expected<CustomSmartPlaylistCount, AppError> count_custom_smart_playlist(const AppState& state,
                                                                       const CustomRules& rules) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    // Takes the current time because rules can depend on the clock, so the same rules may count
    // differently later.
    auto total = smart_playlists::custom::count_matches(**leased, rules, clock::now_ms());
    if (!total) return tl::unexpected(AppError::other("custom smart playlist count failed: " + total.error().message));
    // `total` is the count of matching tracks; `kept` is what kept_count makes of it for these
    // rules.
    return CustomSmartPlaylistCount{*total, rules.kept_count(*total)};
}

tl::expected<wire::RawJson, AppError> get_custom_smart_playlist_rules(const AppState& state,
                                                                      std::int64_t playlist_id) {
    auto leased = state.profile_pool();
    if (!leased) return tl::unexpected(std::move(leased.error()));
    auto row = (*leased)->with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<std::optional<std::string>>, DatabaseError> {
            auto stmt = conn.bound(kSmartRulesOnly, playlist_id);
            if (!stmt) return tl::unexpected(stmt.error());
            auto found = (*stmt)->step();
            if (!found) return tl::unexpected(found.error());
            if (!*found) return std::optional<std::optional<std::string>>{};
            return std::optional<std::optional<std::string>>{(*stmt)->column_text(0)};
        });
    if (!row) return tl::unexpected(AppError(std::move(row.error())));
    if (!*row) return tl::unexpected(AppError::other("smart playlist " + std::to_string(playlist_id) + " not found"));
    auto rules = rules_text::parse_custom_rules(**row);
    if (!rules) return tl::unexpected(AppError::other(std::move(rules.error())));
    // Parsed and written out again instead of passing the column through, so the caller gets the
    // bare rules that RulesArgument::write_json also writes.
    return wire::RawJson{rules_text::to_json(*rules)};
}

}  // namespace larkspin::playlists::smart
