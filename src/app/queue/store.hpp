#pragma once
// The queue store: the "queue_item" rows of the active profile's database and the
// cursor and choices kept beside them in "profile_setting". No state in memory;
// every call is a blocking database access on the pool the caller passes (the
// active profile's). Callers that read the cursor and then move it hold the
// engine's action lock around both.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/preferences/setting_table.hpp"
#include "app/queue/queue_track.hpp"
#include "core/db/pool.hpp"

namespace larkspin::queue {

inline constexpr std::string_view kCurrentIndexKey = preferences::setting::queue_current_index.key;
inline constexpr std::string_view kRepeatModeKey = preferences::setting::repeat_mode.key;
// The stored order from before shuffle was turned on; every queue edit drops it.
inline constexpr std::string_view kPreshuffleKey = preferences::setting::queue_preshuffle.key;
inline constexpr std::string_view kShuffleKey = preferences::setting::shuffle.key;
inline constexpr std::string_view kShuffleGroupingKey = preferences::setting::shuffle_grouping.key;
inline constexpr std::string_view kAlbumOrderedKey = preferences::setting::queue_album_ordered.key;
inline constexpr std::string_view kLastTrackIdKey = preferences::setting::last_track_id.key;
inline constexpr std::string_view kLastPositionKey = preferences::setting::last_position_ms.key;


// Where playback picks up again: a library track and a start position.
struct ResumePoint {
    QueueTrack track;
    std::uint64_t position_ms = 0;

    bool operator==(const ResumePoint&) const = default;
};

// The value of `key`, none when the row is missing.
tl::expected<std::optional<std::string>, AppError> read_setting(db::Pool& pool, std::string_view key);
// read_setting parsed as a signed decimal; unparsable text gives none.
tl::expected<std::optional<std::int64_t>, AppError> read_int_setting(db::Pool& pool, std::string_view key);
// An optional single sign, then ASCII digits only; anything else or an overflow gives none.
std::optional<std::int64_t> parse_int_setting(const std::optional<std::string>& text);
// One UPDATE of an existing row; a missing row changes nothing.
tl::expected<void, AppError> write_int_setting(db::SqliteConnection& conn, std::string_view key, std::int64_t value);

// An upsert: a missing row is created with value type 'string'.
tl::expected<void, AppError> write_string_setting(db::SqliteConnection& conn, std::string_view key,
                                                  std::string_view text);

tl::expected<std::int64_t, AppError> count_items(db::Pool& pool);
// The cursor clamped into the queue; never fails (a failed read counts as 0).
std::int64_t current_index(db::Pool& pool);
tl::expected<void, AppError> set_current_index(db::Pool& pool, std::int64_t position);

// The entry at `position`, whether or not its track is available now.
tl::expected<std::optional<QueueTrack>, AppError> track_at_position(db::Pool& pool, std::int64_t position);
// Every entry in queue order; entries whose track row is gone are left out.
tl::expected<std::vector<QueueTrack>, AppError> all_entries(db::Pool& pool);
// The entry at the clamped cursor; none for an empty queue or an unset cursor.
tl::expected<std::optional<QueueTrack>, AppError> current_track(db::Pool& pool);
// The entry at `position` clamped into the queue, with the clamped position; none
// for an empty queue.
tl::expected<std::optional<IndexedTrack>, AppError> entry_at_clamped(db::Pool& pool, std::int64_t position);
// The library track `track_id` in the entry's form; none when it is missing or not
// available now.
tl::expected<std::optional<QueueTrack>, AppError> available_track_by_id(db::Pool& pool, std::int64_t track_id);

// The entry that follows the current one in `direction` under `repeat`, skipping
// entries that cannot be read now; does not move the cursor.
tl::expected<std::optional<IndexedTrack>, AppError> step_index(db::Pool& pool, StepDirection direction,
                                                               RepeatMode repeat);
// step_index forward.
tl::expected<std::optional<IndexedTrack>, AppError> next_index(db::Pool& pool, RepeatMode repeat);
// From `start`, the first readable entry, examining at most max(count, 1) entries.
tl::expected<std::optional<IndexedTrack>, AppError> resolve_playable(db::Pool& pool, std::int64_t start,
                                                                     std::int64_t count, RepeatMode repeat,
                                                                     StepDirection direction);

// "all" is All, "one" is One; anything else, a missing row or a failure is Off.
RepeatMode load_repeat_mode(db::Pool& pool);
// Updates the seeded row; a missing row writes nothing.
tl::expected<void, AppError> save_repeat_mode(db::Pool& pool, RepeatMode mode);

// Albums only for the exact text "albums"; Tracks otherwise, also on a failure.
ShuffleMode load_shuffle_grouping(db::Pool& pool);
// Off unless "player.shuffle" is exactly "true"; then the stored grouping.
ShuffleMode load_shuffle(db::Pool& pool);
// The repeat and shuffle modes and the number of entries, as load_repeat_mode,
// load_shuffle and count_items (0 on a failure) give them, read together.
struct QueueSummary {
    RepeatMode repeat = RepeatMode::Off;
    ShuffleMode shuffle = ShuffleMode::Off;
    std::int64_t length = 0;
};
QueueSummary load_queue_summary(db::Pool& pool);
// The same in one statement, without the separate loaders' fallback: none when
// that statement fails.
std::optional<QueueSummary> read_queue_summary(db::Pool& pool);
// Stores the grouping first (Tracks or Albums), then the on/off flag, as two
// separate writes; turning shuffle off keeps the grouping.
tl::expected<void, AppError> save_shuffle_mode(db::Pool& pool, ShuffleMode mode);
// Upserts "queue.album_ordered" on the caller's connection or transaction.
tl::expected<void, AppError> save_album_ordered(db::SqliteConnection& conn, std::int64_t now_ms, bool ordered);

// Fewer than this many milliseconds before the end, a resume starts the track over.
inline constexpr std::uint64_t kResumeEndMarginMs = 2000;
// True when a resume at `position_ms` would start within the margin of the end;
// never for an unknown (zero) duration.
bool within_resume_end_margin(std::uint64_t position_ms, std::uint64_t duration_ms);

// The remembered track at the remembered position (from the start when fewer than
// two seconds would remain), else the current entry from the start; none when
// neither exists.
tl::expected<std::optional<ResumePoint>, AppError> load_resume_point(db::Pool& pool);
// The same with the remembered track found by `track_by_id` (none: the track is
// gone) instead of the library look-up.
using TrackLookup = std::function<tl::expected<std::optional<QueueTrack>, AppError>(std::int64_t)>;
tl::expected<std::optional<ResumePoint>, AppError> load_resume_point(db::Pool& pool, const TrackLookup& track_by_id);
// What a resume of the library plays: the engine's last library track from its
// start when it played to its end (`last_loaded` above 0 and `played_to_end`)
// and `track_by_id` still finds it, else load_resume_point with that look-up.
tl::expected<std::optional<ResumePoint>, AppError> resume_target(db::Pool& pool, std::int64_t last_loaded,
                                                                 bool played_to_end, const TrackLookup& track_by_id);
// Both values in one transaction.
tl::expected<void, AppError> save_resume_point(db::Pool& pool, std::int64_t track_id, std::int64_t position_ms);

}  // namespace larkspin::queue

namespace larkspin::queue {

// What a step forward from the clamped cursor would reach under `repeat`, passing
// over entries that cannot be read now, as step_index does; none for an empty
// queue or past the end with repeat off. Does not move the cursor.
tl::expected<std::optional<IndexedTrack>, AppError> peek_next(db::Pool& pool, RepeatMode repeat);

}  // namespace larkspin::queue
