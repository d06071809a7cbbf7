/*
 * Converts a file's journalled fields into the edit that puts the old values back. The entries
 * pass through values_from_journal, which yields one optional value per field and an optional
 * album-artist list; the fields become a TrackEdit, and the list is then set on it. Nothing here
 * touches a file or the database.
 */
#include "app/library/tag_workshop/restore_edit.hpp"

#include <cstdint>
#include <vector>

#include "app/library/services/tag_undo/undo_journal.hpp"

namespace larkspin::tag_workshop {

namespace {

std::vector<library::tag_workshop::UndoJournalEntry> restore_entries(const journal::JournalFile& file) {
    std::vector<library::tag_workshop::UndoJournalEntry> entries;
    entries.reserve(file.fields.size());
    for (const auto& field : file.fields)
        entries.push_back({static_cast<std::uint8_t>(field.field), field.old, field.old_values});
    return entries;
}

// Reads only `fields`; a caller that needs the album-artist list takes it from `values` itself, as
// edit_from_journal does.
tagio::FieldMap restore_old_values(const library::tag_workshop::JournalValues& values) {
    tagio::FieldMap out;
    for (const auto& [field, value] : values.fields) out[static_cast<tagio::TagField>(field)] = value.value_or("");
    return out;
}

}  // namespace

tagio::FieldMap journalled_old_values(const journal::JournalFile& file) {
    return restore_old_values(library::tag_workshop::values_from_journal(restore_entries(file)));
}

library::edit::TrackEdit edit_from_fields(const std::map<std::uint8_t, std::optional<std::string>>& fields) {
    return library::edit::TrackEdit::from_field_map(restore_old_values({fields, std::nullopt}));
}

library::edit::TrackEdit edit_from_journal(const std::vector<library::tag_workshop::UndoJournalEntry>& entries) {
    const auto values = library::tag_workshop::values_from_journal(entries);
    auto edit = edit_from_fields(values.fields);
    // Set after the edit is built, since edit_from_fields passes no list on.
    if (values.album_artists) edit.album_artist_values = *values.album_artists;
    return edit;
}

library::edit::TrackEdit build_restore_edit(const journal::JournalFile& file) {
    return edit_from_journal(restore_entries(file));
}

}  // namespace larkspin::tag_workshop
