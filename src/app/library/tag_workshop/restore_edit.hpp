#pragma once
// What the undo writes back into one journalled file: the value each changed
// field held before the batch, and every album-artist value when the file held
// several. Pure.
#include "app/library/edit/track_edit.hpp"
#include "app/library/tag_workshop/journal.hpp"
#include "core/tagio/tag_value.hpp"

namespace larkspin::tag_workshop {

// The journalled fields with their old values; "" for a field the file did not
// carry before the batch.
tagio::FieldMap journalled_old_values(const journal::JournalFile& file);

// The edit that sets exactly the journalled fields to their old values
// (TrackEdit::from_field_map of journalled_old_values) and, when the album
// artist held two or more values, carries them all in their journalled order.
library::edit::TrackEdit build_restore_edit(const journal::JournalFile& file);

}  // namespace larkspin::tag_workshop
