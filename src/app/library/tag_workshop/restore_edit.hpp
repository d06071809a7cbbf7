#pragma once
// What the undo writes back into one journalled file: the value each changed
// field held before the batch, and every album-artist value when the file held
// several. Pure.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/library/edit/track_edit.hpp"
#include "app/library/services/tag_undo/undo_journal.hpp"
#include "app/library/tag_workshop/journal.hpp"
#include "core/tagio/tag_value.hpp"

namespace larkspin::tag_workshop {

// The journalled fields with their old values; "" for a field the file did not
// carry before the batch.
tagio::FieldMap journalled_old_values(const journal::JournalFile& file);

// The edit that writes these values of the workshop's fields (by their number)
// into a file: a field without a value is cleared (""). Its album-artist list is
// left for the caller to set.
library::edit::TrackEdit edit_from_fields(const std::map<std::uint8_t, std::optional<std::string>>& fields);

// The edit that writes journalled values back: each field's value from its last
// entry ("" for none, which clears it), and every album-artist value of the
// first album-artist entry that recorded two or more, in their order.
library::edit::TrackEdit edit_from_journal(const std::vector<library::tag_workshop::UndoJournalEntry>& entries);

// edit_from_journal of the file's journalled fields with their old values.
library::edit::TrackEdit build_restore_edit(const journal::JournalFile& file);

}  // namespace larkspin::tag_workshop
