/*
 * Keeps the queue's cursor, modes and resume point as text in profile_setting, and loads entries
 * from queue_item joined to the library tables. A cursor read here is clamped against the row
 * count before it is used as a position, so one left over from a longer queue still lands inside.
 * Stepping runs from the cursor through target_after to resolve_playable, which passes over
 * unreachable entries and returns the place found; storing that place takes a separate
 * set_current_index call. Functions that take a connection can join a caller's transaction, as the
 * two writes of save_resume_point do.
 */
#include "app/queue/store.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "app/preferences/setting_read.hpp"
#include "app/preferences/setting_statement.hpp"
#include "core/base/clock.hpp"
#include "core/db/row.hpp"
#include "core/db/single_value.hpp"
#include "core/db/transaction.hpp"
#include "core/wire/describe.hpp"
#include "app/netlib/blocked_tracks.hpp"

namespace larkspin::queue {
namespace {

// Changes an existing row only. A key without a row matches nothing, which SQLite does not report
// as an error, and no row is created.
constexpr std::string_view kWriteIntSetting =
    "UPDATE profile_setting\n            SET value = ?, updated_at = ?\n          WHERE key = ?";
// The mode writes; "{key}" is the row's key, written in.
constexpr std::string_view kSaveModeRow =
    "UPDATE profile_setting\n            SET value = ?, updated_at = ?\n          WHERE key = '{key}'";
// Creates the row when it is missing. On a conflict value_type is not in the SET list, so an
// existing row keeps its type.
constexpr std::string_view kSaveShuffleGrouping =
    "INSERT INTO profile_setting (key, value, value_type, updated_at)\n"
    "             VALUES ('{key}', ?, 'string', ?)\n"
    "             ON CONFLICT(key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at";
constexpr std::string_view kSaveAlbumOrdered =
    "INSERT INTO profile_setting (key, value, value_type, updated_at)\n"
    "              VALUES ('{key}', ?, 'bool', ?)\n"
    "         ON CONFLICT(key) DO UPDATE SET value = excluded.value,\n"
    "                                        updated_at = excluded.updated_at";
// The key is a parameter here, so one statement serves every string setting.
constexpr std::string_view kWriteStringSetting =
    "INSERT INTO profile_setting (key, value, value_type, updated_at)\n"
    "         VALUES (?, ?, 'string', ?)\n"
    "         ON CONFLICT(key) DO UPDATE\n"
    "            SET value = excluded.value, updated_at = excluded.updated_at";
constexpr std::string_view kCountItems = "SELECT COUNT(*) FROM queue_item";

// The statements of the queue's own settings, each with its row's key written
// in, built once.
struct ModeStatements {
    // Takes the value and then the time as its two parameters, as do the three statements after
    // it.
    std::string save_repeat;
    std::string save_shuffle;
    std::string save_grouping;
    std::string save_album_ordered;
    // The status answer's settings and queue length in one statement: one read
    // transaction instead of four. Its columns are those of QueueSummaryRow.
    std::string summary;
};

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// C++ makes this first initialization happen once even when threads race to it.
const ModeStatements& mode_statements() {
    using namespace preferences;
    // The initializers are matched to the fields by position. All of them are strings, so swapping
    // two would still compile and would write to the wrong setting.
    static const ModeStatements statements{
        with_key_written_in(kSaveModeRow, setting::repeat_mode),
        with_key_written_in(kSaveModeRow, setting::shuffle),
        with_key_written_in(kSaveShuffleGrouping, setting::shuffle_grouping),
        with_key_written_in(kSaveAlbumOrdered, setting::queue_album_ordered),
        "SELECT " + value_column_written_in(setting::repeat_mode) + " AS repeat_mode, " +
            value_column_written_in(setting::shuffle) + " AS shuffle, " +
            value_column_written_in(setting::shuffle_grouping) + " AS shuffle_grouping," +
            " (SELECT COUNT(*) FROM queue_item) AS queue_length"};
    return statements;
}

// The columns of a QueueTrack, named after its fields, and the joins they read
// through (after "JOIN track t" or "FROM track t"): album `al`, the shown artwork `aw`.
constexpr std::string_view kQueueTrackColumns =
    "SELECT t.id, t.file_path, t.duration_ms, t.title, t.primary_artist AS artist_id,\n"
    "       (SELECT GROUP_CONCAT(name, ', ') FROM (\n"
    "            SELECT ar2.name AS name FROM track_artist ta2\n"
    "              JOIN artist ar2 ON ar2.id = ta2.artist_id\n"
    "             WHERE ta2.track_id = t.id ORDER BY ta2.position)) AS artist_name,\n"
    "       (SELECT GROUP_CONCAT(id, ',') FROM (\n"
    "            SELECT ta2.artist_id AS id FROM track_artist ta2\n"
    "             WHERE ta2.track_id = t.id ORDER BY ta2.position)) AS artist_ids,\n"
    "       al.title AS album_title, t.album_id, aw.hash AS artwork_hash, aw.format AS artwork_format,\n"
    "       t.bitrate, t.sample_rate, t.channels, t.bit_depth, t.codec, t.file_size\n";
// A left join, so a track without an album still gives a row, with the album title null.
constexpr std::string_view kAlbumJoin = "  LEFT JOIN album al ON al.id = t.album_id\n";
// Only the queue's own queries join the primary artist; the look-up by id does not.
constexpr std::string_view kArtistJoin = "  LEFT JOIN artist ar ON ar.id = t.primary_artist\n";
// The album's artwork wins and the track's own is the fallback: album null and track 9 shows
// artwork 9.
constexpr std::string_view kArtworkJoin = "  LEFT JOIN artwork aw ON aw.id = COALESCE(al.artwork_id, t.artwork_id)\n";
// An inner join: an entry whose track row is missing gives no row here, although count_items still
// counts it.
constexpr std::string_view kFromQueue = "  FROM queue_item q\n  JOIN track t ON t.id = q.track_id\n";

// A QueueTrack query: the columns, `from` (which names `t`), the album join, the
// artist join when `with_artist`, the artwork join, then `rest`.
std::string queue_track_query(std::string_view from, bool with_artist, std::string_view rest) {
    std::string sql;
    // The artist join is counted even when it is left out, so the reserved size is an upper bound.
    sql.reserve(kQueueTrackColumns.size() + from.size() + kAlbumJoin.size() + kArtistJoin.size() +
                kArtworkJoin.size() + rest.size());
    // The album join has to come before the artwork join, whose condition reads `al`.
    sql.append(kQueueTrackColumns).append(from).append(kAlbumJoin);
    if (with_artist) sql.append(kArtistJoin);
    sql.append(kArtworkJoin).append(rest);
    return sql;
}

// The entry at a queue position.
const std::string& track_at_position_sql() {
    // There is no is_available condition here, so an entry is returned even when its track is
    // marked unavailable.
    static const std::string sql = queue_track_query(kFromQueue, true, " WHERE q.position = ?\n LIMIT 1");
    return sql;
}

// Every entry in queue order.
const std::string& all_entries_sql() {
    static const std::string sql = queue_track_query(kFromQueue, true, " ORDER BY q.position");
    return sql;
}

// An available library track, without the queue table.
const std::string& track_by_id_sql() {
    static const std::string sql =
        queue_track_query("  FROM track t\n", false, " WHERE t.id = ? AND t.is_available = 1");
    return sql;
}

// Needs count to be at least 1, since std::clamp is undefined when the upper bound is below the
// lower. With 5 entries, 9 becomes 4 and -3 becomes 0.
std::int64_t clamp_index(std::int64_t cursor, std::int64_t count) { return std::clamp<std::int64_t>(cursor, 0, count - 1); }

// The position after `cur` under the repeat mode; none past the end with repeat off.
std::optional<std::int64_t> target_after(std::int64_t cur, std::int64_t count, RepeatMode repeat,
                                         StepDirection direction) {
    // Callers pass a `cur` already clamped into 0 to count-1 and a count of at least 1; a zero
    // count would divide by zero in the wrap below.
    const bool forward = direction == StepDirection::Next;
    switch (repeat) {
        case RepeatMode::One:
            // Both directions stay on the entry, which resolve_playable recognizes as having
            // nowhere further to go.
            return cur;
        case RepeatMode::All:
            // Wraps at both ends: with 5 entries, Next from 4 gives 0 and the step back from 0
            // gives 4.
            if (forward) return (cur + 1) % count;
            return cur == 0 ? count - 1 : cur - 1;
        case RepeatMode::Off:
            // The two ends differ. Next from the last entry gives none, while stepping back from
            // the first stays at 0.
            if (forward) return cur + 1 >= count ? std::nullopt : std::optional<std::int64_t>(cur + 1);
            return cur == 0 ? 0 : cur - 1;
    }
    return std::nullopt;
}

}  // namespace

// There are three outcomes to tell apart: an error when the read failed, an empty optional when
// stored_text found no text, and the text itself.
tl::expected<std::optional<std::string>, AppError> read_setting(db::Pool& pool, std::string_view key) {
    auto v = preferences::stored_text(pool, preferences::SettingScope::Profile, key);
    if (!v) return tl::unexpected(AppError(v.error()));
    return *v;
}

// Accepts an optional sign followed by decimal digits and nothing else: "+12" gives 12, while "-",
// " 12" and "1.5" give none. Out-of-range numbers also give none rather than being clamped.
std::optional<std::int64_t> parse_int_setting(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    std::string_view s = *text;
    bool negative = false;
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        // The sign is taken off first because from_chars does not accept one for an unsigned type.
        s.remove_prefix(1);
    }
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Parse the magnitude as unsigned so that the most negative value still fits.
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    // Only digits are left by now, so what fails here is a number too large for 64 bits, such as
    // 18446744073709551616.
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative) {
        if (magnitude > kMax) return std::nullopt;
        return static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > kMax + 1) return std::nullopt;
    // The magnitude 9223372036854775808 is valid only with a minus sign. It is answered separately
    // because a signed 64-bit value cannot hold it before negation.
    if (magnitude == kMax + 1) return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(magnitude);
}

// Text that is not an integer reads as none, just like a missing setting; only a failed read is an
// error. Callers choose their own default.
tl::expected<std::optional<std::int64_t>, AppError> read_int_setting(db::Pool& pool, std::string_view key) {
    auto text = read_setting(pool, key);
    if (!text) return tl::unexpected(text.error());
    return parse_int_setting(*text);
}

// The number is stored as decimal text, which parse_int_setting reads back over the whole signed
// 64-bit range.
tl::expected<void, AppError> write_int_setting(db::SqliteConnection& conn, std::string_view key, std::int64_t value) {
    auto done = conn.execute(kWriteIntSetting, std::to_string(value), clock::now_ms(), key);
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

tl::expected<std::int64_t, AppError> count_items(db::Pool& pool) {
    auto n = pool.with_connection([](db::SqliteConnection& conn) -> tl::expected<std::int64_t, DatabaseError> {
        auto stmt = conn.cached(kCountItems);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        // COUNT(*) without grouping gives one row even for an empty table, so the 0 is only a
        // fallback.
        return *row ? (*stmt)->column_int64(0) : 0;
    });
    if (!n) return tl::unexpected(AppError(n.error()));
    return *n;
}

// Has no way to report failure: a failed count, a failed cursor read and an empty queue all answer
// 0. Callers that must tell these apart use current_track or entry_at_clamped.
std::int64_t current_index(db::Pool& pool) {
    const std::int64_t count = count_items(pool).value_or(0);
    // Must come before clamp_index, which needs at least one entry.
    if (count <= 0) return 0;
    const auto cursor = read_int_setting(pool, kCurrentIndexKey);
    const std::int64_t value = cursor && *cursor ? **cursor : 0;
    return clamp_index(value, count);
}

// The position is stored as given, without a check against the queue length; the readers clamp it.
tl::expected<void, AppError> set_current_index(db::Pool& pool, std::int64_t position) {
    auto done = pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        return conn.execute(kWriteIntSetting, std::to_string(position), clock::now_ms(), kCurrentIndexKey);
    });
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

// The one row of an entry query bound to `key`, or none.
tl::expected<std::optional<QueueTrack>, AppError> load_one_track(db::Pool& pool, std::string_view sql,
                                                                 std::int64_t key) {
    auto t = pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<QueueTrack>, DatabaseError> {
            auto stmt = conn.bound(sql, key);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return std::optional<QueueTrack>{};
            // The row is copied into a QueueTrack while the connection is still held, because the
            // statement belongs to that connection.
            auto track = db::read_row<QueueTrack>(**stmt);
            if (!track) return tl::unexpected(track.error());
            return std::optional<QueueTrack>(std::move(*track));
        });
    if (!t) return tl::unexpected(AppError(t.error()));
    return std::move(*t);
}

// Loads the whole queue at once. An index in the result equals the queue position only while
// positions run from 0 without gaps and every entry's track exists.
tl::expected<std::vector<QueueTrack>, AppError> all_entries(db::Pool& pool) {
    auto rows = pool.with_connection(
        [](db::SqliteConnection& conn) -> tl::expected<std::vector<QueueTrack>, DatabaseError> {
            auto stmt = conn.bound(all_entries_sql());
            if (!stmt) return tl::unexpected(stmt.error());
            return db::read_rows<QueueTrack>(**stmt);
        });
    if (!rows) return tl::unexpected(AppError(rows.error()));
    return std::move(*rows);
}

// The position is not clamped, so one outside the queue gives none rather than the nearest entry.
tl::expected<std::optional<QueueTrack>, AppError> track_at_position(db::Pool& pool, std::int64_t position) {
    return load_one_track(pool, track_at_position_sql(), position);
}

// None covers both an unknown id and a track marked unavailable. The track need not be in the
// queue.
tl::expected<std::optional<QueueTrack>, AppError> available_track_by_id(db::Pool& pool, std::int64_t track_id) {
    return load_one_track(pool, track_by_id_sql(), track_id);
}

// The index returned is the clamped one: asking for position 7 in a queue of 3 gives the entry at
// 2 together with index 2.
tl::expected<std::optional<IndexedTrack>, AppError> entry_at_clamped(db::Pool& pool, std::int64_t position) {
    auto count = count_items(pool);
    if (!count) return tl::unexpected(count.error());
    if (*count < 1) return std::optional<IndexedTrack>{};
    const std::int64_t clamped = clamp_index(position, *count);
    auto entry = track_at_position(pool, clamped);
    if (!entry) return tl::unexpected(entry.error());
    // The count and the entry are read in separate calls, so the entry can be missing even though
    // the position was within the count.
    if (!*entry) return std::optional<IndexedTrack>{};
    return std::optional<IndexedTrack>(IndexedTrack{clamped, std::move(**entry)});
}

// Unlike current_index, a missing or non-integer cursor gives no track instead of falling back to
// the first entry, and read failures are returned.
tl::expected<std::optional<QueueTrack>, AppError> current_track(db::Pool& pool) {
    auto cursor = read_int_setting(pool, kCurrentIndexKey);
    if (!cursor) return tl::unexpected(cursor.error());
    if (!*cursor) return std::optional<QueueTrack>{};
    auto count = count_items(pool);
    if (!count) return tl::unexpected(count.error());
    if (*count <= 0) return std::optional<QueueTrack>{};
    return track_at_position(pool, clamp_index(**cursor, *count));
}

// With 5 entries and the cursor on 4, Next gives none with repeat off and begins the search at 0
// with repeat all. The cursor is only read, so the caller decides whether to move it.
tl::expected<std::optional<IndexedTrack>, AppError> step_index(db::Pool& pool, StepDirection direction,
                                                               RepeatMode repeat) {
    auto count = count_items(pool);
    if (!count) return tl::unexpected(count.error());
    if (*count < 1) return std::optional<IndexedTrack>{};
    auto cursor = read_int_setting(pool, kCurrentIndexKey);
    if (!cursor) return tl::unexpected(cursor.error());
    const std::int64_t cur = clamp_index(cursor->value_or(0), *count);
    const auto target = target_after(cur, *count, repeat, direction);
    if (!target) return std::optional<IndexedTrack>{};
    // The target may be unreachable. The count is passed along so that the search wraps at the
    // same length used to find the target.
    return resolve_playable(pool, *target, *count, repeat, direction);
}

tl::expected<std::optional<IndexedTrack>, AppError> next_index(db::Pool& pool, RepeatMode repeat) {
    return step_index(pool, StepDirection::Next, repeat);
}

// Tests `start` itself first, then moves on by the same rule as an ordinary step, one entry at a
// time, until it meets one that is_unreachable_track does not reject. The position returned can
// therefore be several places past `start`.
tl::expected<std::optional<IndexedTrack>, AppError> resolve_playable(db::Pool& pool, std::int64_t start,
                                                                     std::int64_t count, RepeatMode repeat,
                                                                     StepDirection direction) {
    // Limits the search to one lookup per entry. With repeat all and 3 unreachable entries, it
    // stops after the third instead of circling forever.
    const std::int64_t budget = std::max<std::int64_t>(count, 1);
    std::int64_t position = start;
    for (std::int64_t examined = 1;; ++examined) {
        auto entry = track_at_position(pool, position);
        if (!entry) return tl::unexpected(entry.error());
        // A position without an entry ends the search; it is not skipped like an unreachable one.
        if (!*entry) return std::optional<IndexedTrack>{};
        if (!netlib::is_unreachable_track((*entry)->file_path))
            return std::optional<IndexedTrack>(IndexedTrack{position, std::move(**entry)});
        // The count test also protects the next line, where clamp_index and the wrap need at least
        // one entry.
        if (count < 1 || examined >= budget) return std::optional<IndexedTrack>{};
        const auto next = target_after(clamp_index(position, count), count, repeat, direction);
        // The position repeats with repeat one, and when stepping back from 0 with repeat off.
        // Looking again would only examine the same entry.
        if (!next || *next == position) return std::optional<IndexedTrack>{};
        position = *next;
    }
}

namespace {

// The words must match those save_repeat_mode writes. The comparison is exact, so a missing value,
// "ALL" or any other text means off.
RepeatMode repeat_mode_from(const std::optional<std::string>& text) {
    if (!text) return RepeatMode::Off;
    if (*text == "all") return RepeatMode::All;
    if (*text == "one") return RepeatMode::One;
    return RepeatMode::Off;
}

// Never gives Off; whether shuffle is on is held in a separate setting. Anything but "albums"
// counts as track by track.
ShuffleMode shuffle_grouping_from(const std::optional<std::string>& text) {
    return text && *text == "albums" ? ShuffleMode::Albums : ShuffleMode::Tracks;
}

// Only the exact text "true" turns shuffle on; "1" and "TRUE" read as off.
bool shuffle_flag_from(const std::optional<std::string>& text) { return text && *text == "true"; }

// The summary statement's row, read by column name: a setting value stored as
// anything but text fails the read, and the separate loaders answer instead. A
// missing setting row reads as none.
struct QueueSummaryRow {
    std::optional<std::string> repeat_mode;
    std::optional<std::string> shuffle;
    std::optional<std::string> shuffle_grouping;
    std::int64_t queue_length = 0;
};

// These names must equal the column aliases in the summary statement, since the row is matched by
// name.
constexpr auto describe(wire::Tag<QueueSummaryRow>) {
    return wire::record<QueueSummaryRow>("QueueSummaryRow", wire::field("repeat_mode", &QueueSummaryRow::repeat_mode),
                                         wire::field("shuffle", &QueueSummaryRow::shuffle),
                                         wire::field("shuffle_grouping", &QueueSummaryRow::shuffle_grouping),
                                         wire::field("queue_length", &QueueSummaryRow::queue_length));
}

}  // namespace

// A failed read and a missing setting both come back as Off, so the caller cannot tell them apart.
RepeatMode load_repeat_mode(db::Pool& pool) {
    const auto text = read_setting(pool, kRepeatModeKey);
    return text ? repeat_mode_from(*text) : RepeatMode::Off;
}

tl::expected<void, AppError> save_repeat_mode(db::Pool& pool, RepeatMode mode) {
    const std::string_view text = mode == RepeatMode::All ? "all" : mode == RepeatMode::One ? "one" : "off";
    auto done = pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        return conn.execute(mode_statements().save_repeat, text, clock::now_ms());
    });
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

// Answers even while shuffle is off, because save_shuffle_mode leaves the grouping alone when it
// stores Off.
ShuffleMode load_shuffle_grouping(db::Pool& pool) {
    const auto text = read_setting(pool, kShuffleGroupingKey);
    return text ? shuffle_grouping_from(*text) : ShuffleMode::Tracks;
}

// The mode is spread over two settings: the flag decides on or off, and the grouping is read only
// when the flag is on.
ShuffleMode load_shuffle(db::Pool& pool) {
    const auto text = read_setting(pool, kShuffleKey);
    if (!text || !shuffle_flag_from(*text)) return ShuffleMode::Off;
    return load_shuffle_grouping(pool);
}

// One statement sees one state of the database, so the modes and the length belong together. Any
// failure becomes none, and the error itself is dropped.
std::optional<QueueSummary> read_queue_summary(db::Pool& pool) {
    auto read =
        pool.with_connection([](db::SqliteConnection& conn) -> tl::expected<std::optional<QueueSummary>, DatabaseError> {
        auto stmt = conn.bound(mode_statements().summary);
        if (!stmt) return tl::unexpected(stmt.error());
        auto row = (*stmt)->step();
        if (!row) return tl::unexpected(row.error());
        if (!*row) return std::nullopt;
        auto read = db::read_row<QueueSummaryRow>(**stmt);
        if (!read) return tl::unexpected(read.error());
        QueueSummary summary;
        summary.repeat = repeat_mode_from(read->repeat_mode);
        // The same rule as load_shuffle, applied to columns already read; the two must agree
        // because load_queue_summary may answer through either.
        summary.shuffle =
            shuffle_flag_from(read->shuffle) ? shuffle_grouping_from(read->shuffle_grouping) : ShuffleMode::Off;
        summary.length = read->queue_length;
        return summary;
    });
    if (read && *read) return **read;
    return std::nullopt;
}

QueueSummary load_queue_summary(db::Pool& pool) {
    if (auto summary = read_queue_summary(pool)) return *summary;
    // A failed read answers as the separate loaders do on their own failures.
    return QueueSummary{load_repeat_mode(pool), load_shuffle(pool), count_items(pool).value_or(0)};
}

tl::expected<void, AppError> save_shuffle_mode(db::Pool& pool, ShuffleMode mode) {
    // One change, one time: both rows say when the mode was set.
    const std::int64_t now = clock::now_ms();
    auto done = pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<void, DatabaseError> {
        // Turning shuffle off keeps the last grouping: Albums followed by Off leaves "albums"
        // stored beside a "false" flag.
        if (mode != ShuffleMode::Off) {
            auto grouping = conn.execute(mode_statements().save_grouping, mode == ShuffleMode::Albums ? "albums" : "tracks", now);
            // The grouping is written before the flag, so a failure here returns before shuffle is
            // marked as on with an older grouping.
            if (!grouping) return grouping;
        }
        return conn.execute(mode_statements().save_shuffle, mode == ShuffleMode::Off ? "false" : "true", now);
    });
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

// Connection and time both come from the caller, so this write can share a transaction and a
// timestamp with the caller's others.
tl::expected<void, AppError> save_album_ordered(db::SqliteConnection& conn, std::int64_t now_ms, bool ordered) {
    auto done = conn.execute(mode_statements().save_album_ordered, ordered ? "true" : "false", now_ms);
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

// A new row gets the type 'string'; an existing row keeps its type and changes only in value and
// time.
tl::expected<void, AppError> write_string_setting(db::SqliteConnection& conn, std::string_view key,
                                                  std::string_view text) {
    auto done = conn.execute(kWriteStringSetting, key, text, clock::now_ms());
    if (!done) return tl::unexpected(AppError(done.error()));
    return {};
}

bool within_resume_end_margin(std::uint64_t position_ms, std::uint64_t duration_ms) {
    // std::min keeps the unsigned subtraction from wrapping. If the margin were 5000 and the track
    // 3000 long, the limit would be 3000 - 3000 = 0 and every position would count as the end. A
    // duration of 0 never does.
    return duration_ms > 0 && position_ms >= duration_ms - std::min(kResumeEndMarginMs, duration_ms);
}

tl::expected<std::optional<ResumePoint>, AppError> load_resume_point(db::Pool& pool) {
    // The lambda holds the pool by reference, which is enough because the lookup is used only
    // during this call.
    return load_resume_point(pool, [&pool](std::int64_t id) { return available_track_by_id(pool, id); });
}

// Tries the last played track first and falls back to the queue's current entry when no id is
// stored, the id is below 1, or the lookup finds no track. An error at any step is returned and
// does not trigger the fallback.
tl::expected<std::optional<ResumePoint>, AppError> load_resume_point(db::Pool& pool, const TrackLookup& track_by_id) {
    auto last = read_int_setting(pool, kLastTrackIdKey);
    if (!last) return tl::unexpected(last.error());
    if (*last && **last >= 1) {
        auto track = track_by_id(**last);
        if (!track) return tl::unexpected(track.error());
        if (*track) {
            auto stored = read_int_setting(pool, kLastPositionKey);
            if (!stored) return tl::unexpected(stored.error());
            // Missing, non-integer and negative positions all start at 0. The sign is tested
            // before the cast, which would turn -1 into a huge position.
            std::uint64_t position = *stored && **stored > 0 ? static_cast<std::uint64_t>(**stored) : 0;
            // A negative duration becomes 0, which the margin test treats as having no end to be
            // near.
            const auto duration = static_cast<std::uint64_t>(std::max<std::int64_t>((*track)->duration_ms, 0));
            // A position close to the end would play only the last moments, so the track starts
            // over.
            if (within_resume_end_margin(position, duration)) position = 0;
            return std::optional<ResumePoint>(ResumePoint{std::move(**track), position});
        }
    }
    auto current = current_track(pool);
    if (!current) return tl::unexpected(current.error());
    if (!*current) return std::optional<ResumePoint>{};
    // The stored position belongs to the last played track, so it is not applied to this one.
    return std::optional<ResumePoint>(ResumePoint{std::move(**current), 0});
}

tl::expected<std::optional<ResumePoint>, AppError> resume_target(db::Pool& pool, std::int64_t last_loaded,
                                                                 bool played_to_end, const TrackLookup& track_by_id) {
    // A track that played to its end starts again from 0 whatever position is stored. If the
    // lookup no longer finds it, the stored resume point decides.
    if (last_loaded > 0 && played_to_end) {
        auto track = track_by_id(last_loaded);
        if (!track) return tl::unexpected(track.error());
        if (*track) return std::optional<ResumePoint>(ResumePoint{std::move(**track), 0});
    }
    return load_resume_point(pool, track_by_id);
}

// Both values go into one transaction, because a new track id beside the previous track's position
// would resume at the wrong place. A failed write returns before commit().
tl::expected<void, AppError> save_resume_point(db::Pool& pool, std::int64_t track_id, std::int64_t position_ms) {
    auto tx = db::Transaction::begin(pool);
    if (!tx) return tl::unexpected(AppError(tx.error()));
    if (auto id = write_int_setting(**tx, kLastTrackIdKey, track_id); !id) return id;
    if (auto at = write_int_setting(**tx, kLastPositionKey, position_ms); !at) return at;
    auto committed = tx->commit();
    if (!committed) return tl::unexpected(AppError(committed.error()));
    return {};
}

}  // namespace larkspin::queue

namespace larkspin::queue {

// Gives the entry a Next step would reach, unreachable ones skipped, without moving the cursor.
// With repeat one that is the current entry itself.
tl::expected<std::optional<IndexedTrack>, AppError> peek_next(db::Pool& pool, RepeatMode repeat) {
    return next_index(pool, repeat);
}

}  // namespace larkspin::queue
