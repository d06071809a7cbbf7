/*
 * Folds journal entries into one set of values: the last entry for a field wins, while
 * album_artists keeps the first album-artist entry with two or more values.
 */
#include "app/library/services/tag_undo/undo_journal.hpp"

namespace larkspin::library::tag_workshop {

JournalValues values_from_journal(const std::vector<UndoJournalEntry>& entries) {
    JournalValues out;
    for (const auto& entry : entries) {
        out.fields[entry.field] = entry.value;
        if (!out.album_artists && entry.field == static_cast<std::uint8_t>(tagio::TagField::AlbumArtist) &&
            entry.values.size() > 1) {
            out.album_artists = entry.values;
        }
    }
    return out;
}

}  // namespace larkspin::library::tag_workshop
