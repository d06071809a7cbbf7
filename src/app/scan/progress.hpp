#pragma once
// Bookkeeping of the one-off backfill passes of a library folder. Columns and
// links that came after a folder's first scans can only be filled from the files
// themselves, so the folder scan re-reads what each pass needs until a scan has
// done the pass completely; then it writes a done marker and later scans skip it.
// A pass that a scan had to hold back (some file could not be read) is tried on
// later scans, but on three held-back scans at most.
//
// Markers and counters are rows of the profile's "profile_setting" table, read
// and written by single statements on the profile pool, outside the scan's write
// transactions. Blocking; call from the scan task or a blocking worker. No
// function here stops a scan: failures are logged (or, for write_counter,
// returned to the caller, who decides what they mean).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "core/base/error.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::scan::progress {

enum class BackfillKind : std::uint8_t {
    Rg,          // files whose four ReplayGain columns are all NULL
    Tag,         // every listed file: track tags
    Genre,       // every listed file: genre links
    Totals,      // every listed file: track and disc totals
    Artist,      // every listed file: artist credits
    Cover,       // every listed file: per-track covers
    LegacyText,  // files whose stored texts look misdecoded
};

// Every kind, in the order in which the scan reads the markers.
inline constexpr std::array<BackfillKind, 7> kBackfillKinds = {
    BackfillKind::Rg,     BackfillKind::Tag,   BackfillKind::Genre,     BackfillKind::Totals,
    BackfillKind::Artist, BackfillKind::Cover, BackfillKind::LegacyText,
};

// "rg_backfill", "tag_backfill", ... as the settings keys spell the kind.
std::string_view kind_text(BackfillKind kind) noexcept;

// "scan.<kind>_done.<folder id>": present when the pass is complete.
std::string done_key(BackfillKind kind, std::int64_t folder_id);
// "scan.<kind>_attempts.<folder id>": the number of scans that held the pass back.
std::string attempts_key(BackfillKind kind, std::int64_t folder_id);

// The state of one kind for one scan.
struct BackfillMarker {
    std::string done_key;
    std::string attempts_key;
    std::int64_t attempts = 0;  // the stored counter when needed, else 0
    bool needed = false;        // this scan performs the pass

    bool operator==(const BackfillMarker&) const = default;
};

// The marker of `kind` for the folder. With `skip` (a network folder, or nothing
// for the pass to do) the pass is not needed and nothing is read. A done row,
// whatever its value, means not needed. A failed read is logged and the pass
// taken as needed: running it again costs time but loses nothing.
BackfillMarker read_marker(db::Pool& pool, BackfillKind kind, std::int64_t folder_id, bool skip);

// Called at the end of a scan for each kind. Does nothing for a cancelled scan or
// a pass that was not needed. A held-back pass counts one more attempt and stays
// needed unless this was its third held-back scan (or later); otherwise the done
// marker is written. Failures are logged.
void record_marker(db::Pool& pool, std::int64_t folder_id, const BackfillMarker& marker, bool cancelled,
                   bool held_back);

// The integer setting under `key`: 0 when absent, not a plain signed 64-bit
// decimal, or unreadable (logged; `folder_id` only names the folder in the log).
std::int64_t read_counter(db::Pool& pool, std::string_view key, std::int64_t folder_id);

// Writes `value` under `key` as an integer setting (an upsert).
tl::expected<void, DatabaseError> write_counter(db::Pool& pool, std::string_view key, std::int64_t value);

}  // namespace larkspin::scan::progress
