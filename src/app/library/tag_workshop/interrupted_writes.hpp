#pragma once
// Settling what an interrupted apply left Pending in the journal. A process
// killed between journalling a file and confirming its write leaves the row
// Pending, which the undo refuses; the tag writer replaces a file whole, so the
// file itself is either as the batch planned it or as it was. Each Pending file
// is judged by the values it holds against its journalled fields: wholly new
// is confirmed Written with its content hash (and its library row follows it,
// as after a normal apply), wholly old is Failed, so the undo restores the one
// and leaves the other alone. Anything else (the file gone, unreadable, or
// changed by someone else since) stays Pending. Nothing in the program runs it:
// a row an apply left Pending stays Pending, and a later undo refuses that file
// as "interrupted".
#include <cstdint>

#include "app/library/tag_workshop/journal.hpp"
#include "core/tagio/tag_value.hpp"

namespace larkspin {
class AppState;
}
namespace larkspin::framework {
struct AppHandle;
}

namespace larkspin::tag_workshop {

// How a Pending file's values stand against its journalled fields.
enum class InterruptedFile {
    WhollyNew,  // every journalled field holds its new value
    WhollyOld,  // every journalled field holds its old value
    Neither,    // some other mix: nothing can be said of the write
};

// `values` as read_file_values gives them (absent fields read as ""); both sides
// compared in their normalised form. A file without journalled fields is
// Neither. Pure.
InterruptedFile judge_interrupted_file(const journal::JournalFile& file, const tagio::FieldMap& values);

struct InterruptedSettle {
    std::uint32_t written = 0;  // confirmed: the file holds the new values
    std::uint32_t failed = 0;   // the write never reached the file
    std::uint32_t left = 0;     // left Pending: the file could not be judged
    bool skipped = false;       // an apply or undo was running: nothing looked at
};

// Settles every Pending file of the profile's journal, logging each, then
// settles each batch touched as its apply or undo would have (a batch with
// nothing left Written or Pending is removed, or stamped undone when some of
// its files were undone). Holds the workshop's writing flag while it runs and
// skips everything when another writer holds it (the next opening tries
// again). The profile must be active; otherwise nothing happens. `app` may be
// null: then no event is sent and no smart playlist refreshed. Blocking.
InterruptedSettle settle_interrupted_writes(const AppState& state, std::int64_t profile_id,
                                            const framework::AppHandle* app);

}  // namespace larkspin::tag_workshop
