/*
 * Reads and writes the podcast tables and podcast settings of a profile database. Small templates
 * bind and run the statements, pass database failures on as errors, and show a missing row as none
 * or as a change count of 0. A refresh writes the channel first, then its episodes under the
 * channel's id, then trims old ones; the functions that take a connection instead of a pool let a
 * caller do this in one transaction. Rows with deleted_at set stay as markers, so a later refresh
 * does not revive them. Cached chapters and transcripts hold only while the source columns they
 * came from are unchanged.
 */
#include "app/podcast/store.hpp"

#include <charconv>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "app/preferences/setting_read.hpp"
#include "core/base/clock.hpp"
#include "core/base/decimal.hpp"
#include "core/db/row.hpp"
#include "core/db/single_value.hpp"
#include "core/podcast/feed/feed_keys.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::podcast::store {

namespace {

// Taken from the setting itself, so record_check_time writes the very row that since_last_check
// reads.
constexpr std::string_view kLastCheckKey = preferences::setting::podcasts_last_check_at.key;

// The feed and site addresses leave only as flags, and artwork_path is a NULL column that keeps
// the name present in the row. Both counts skip episodes marked deleted. Whoever appends a
// condition or an order has to use the alias c.
constexpr std::string_view kChannelSelect =
    "SELECT c.id, c.title, c.description, c.author, c.language, c.site_url IS NOT NULL AS has_site_url,"
    " c.artwork_hash, NULL AS artwork_path, c.feed_url IS NOT NULL AS has_feed_address,"
    " (SELECT COUNT(*) FROM podcast_episode e WHERE e.channel_id = c.id AND e.deleted_at IS NULL) AS episode_count,"
    " (SELECT COUNT(*) FROM podcast_episode e WHERE e.channel_id = c.id AND e.deleted_at IS NULL"
    " AND e.played_at IS NULL) AS unplayed_count,"
    " c.last_refreshed_at, c.last_error, c.playback_speed, c.created_at FROM podcast_channel c";

// Has no condition of its own: each query built on it must add the deleted_at test. The chapter
// and transcript flags are also true when only a cache is left, so a feed that names no source can
// still show them.
constexpr std::string_view kEpisodeSelect =
    "SELECT id, channel_id, title, description, published_at, duration_ms, season, episode_number, enclosure_type,"
    " enclosure_length, enclosure_url IS NOT NULL AS has_enclosure, position_ms, played_at, last_opened_at,"
    " download_file IS NOT NULL AS downloaded, download_size,"
    " (chapters_url IS NOT NULL OR inline_chapters IS NOT NULL OR chapters_cache IS NOT NULL) AS has_chapters,"
    " (transcripts IS NOT NULL OR transcript_cache IS NOT NULL) AS has_transcript FROM podcast_episode";

// In SQLite a comparison yields 0 or 1, so "published_at IS NULL" puts undated episodes last:
// dates 200, 100 and NULL come out in that order. The id settles equal dates, which keeps pages
// stable. kTrim spells out the same order and has to change with this one.
constexpr std::string_view kNewestFirst = " ORDER BY published_at IS NULL, published_at DESC, id DESC";

constexpr std::string_view kRefreshSelect =
    "SELECT id, feed_url, etag, last_modified, image_url, artwork_hash FROM podcast_channel";

// Which cached chapters and transcripts a refresh may keep: those computed from
// the same source columns as the new row holds.
constexpr std::string_view kChaptersSourceSame =
    "chapters_url IS excluded.chapters_url AND inline_chapters IS excluded.inline_chapters"
    " AND enclosure_url IS excluded.enclosure_url AND enclosure_type IS excluded.enclosure_type";
// IS counts two NULLs as equal. With "=" a column that is NULL on both sides would make the
// condition NULL, and the cache would be lost at each refresh.
constexpr std::string_view kTranscriptSourceSame = "transcripts IS excluded.transcripts";

// A CASE without ELSE gives NULL, so the column is kept when the condition holds and emptied
// otherwise. For "transcript_kind" the result reads "transcript_kind = CASE WHEN transcripts IS
// excluded.transcripts THEN transcript_kind END". Both arguments become SQL text unescaped, so
// pass only constants.
std::string cached_if(std::string_view column, std::string_view condition) {
    return std::string(column) + " = CASE WHEN " + std::string(condition) + " THEN " + std::string(column) + " END";
}

// On a known (channel_id, item_key) only the feed's own columns change: position, played time,
// download and first_seen_at keep their values. The closing WHERE turns the update into nothing
// for a row marked deleted. The sixteen placeholders are bound by position in upsert_episodes, so
// a new column has to be added in both places.
std::string episode_upsert_sql() {
    return "INSERT INTO podcast_episode (channel_id, item_key, enclosure_url, enclosure_type, enclosure_length, title,"
           " description, published_at, duration_ms, season, episode_number, chapters_url, inline_chapters,"
           " transcripts, first_seen_at, updated_at)"
           " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
           " ON CONFLICT (channel_id, item_key) DO UPDATE SET"
           " enclosure_url = excluded.enclosure_url, enclosure_type = excluded.enclosure_type,"
           " enclosure_length = excluded.enclosure_length, title = excluded.title,"
           " description = excluded.description, published_at = excluded.published_at,"
           " duration_ms = excluded.duration_ms, season = excluded.season,"
           " episode_number = excluded.episode_number, updated_at = excluded.updated_at, " +
           cached_if("chapters_cache", kChaptersSourceSame) + ", " +
           cached_if("chapters_checked_at", kChaptersSourceSame) + ", " +
           cached_if("transcript_cache", kTranscriptSourceSame) + ", " +
           cached_if("transcript_kind", kTranscriptSourceSame) + ", " +
           cached_if("transcript_checked_at", kTranscriptSourceSame) +
           // Every right-hand side sees the row as it was, so the conditions compare old with new.
           ", chapters_url = excluded.chapters_url, inline_chapters = excluded.inline_chapters,"
           " transcripts = excluded.transcripts WHERE podcast_episode.deleted_at IS NULL";
}

// SQLite takes OFFSET only after a LIMIT, and -1 means no limit, so the inner query names all
// episodes past the newest ?2. Rows marked deleted take up places there too. The outer conditions
// then spare what the user has touched: with ?2 = 3 and five episodes, the fourth and fifth are
// candidates, but a fourth with position_ms 5000 stays. A channel can therefore hold more rows
// than the limit.
constexpr std::string_view kTrim =
    "DELETE FROM podcast_episode WHERE id IN (SELECT id FROM podcast_episode WHERE channel_id = ?1"
    " ORDER BY published_at IS NULL, published_at DESC, id DESC LIMIT -1 OFFSET ?2)"
    " AND position_ms = 0 AND played_at IS NULL AND download_file IS NULL AND deleted_at IS NULL";

// The rows are read out completely inside the callback, so no statement outlives its hold on the
// connection.
template <class Row, class... Values>
Result<std::vector<Row>> rows_of(db::Pool& pool, std::string_view sql, const Values&... values) {
    return pool.with_connection([&](db::SqliteConnection& conn) -> Result<std::vector<Row>> {
        auto stmt = conn.bound(sql, values...);
        if (!stmt) return tl::unexpected(stmt.error());
        return db::read_rows<Row>(**stmt);
    });
}

// Loads the whole result before taking its first row, so use it with conditions that match at most
// one row, such as an id.
template <class Row, class... Values>
Result<std::optional<Row>> row_of(db::Pool& pool, std::string_view sql, const Values&... values) {
    auto rows = rows_of<Row>(pool, sql, values...);
    if (!rows) return tl::unexpected(rows.error());
    if (rows->empty()) return std::optional<Row>{};
    return std::optional<Row>(std::move(rows->front()));
}

// Runs one write and answers the rows it changed.
template <class... Values>
Result<std::int64_t> changed(db::SqliteConnection& conn, std::string_view sql, const Values&... values) {
    auto done = conn.execute(sql, values...);
    if (!done) return tl::unexpected(done.error());
    return conn.changes();
}

template <class... Values>
Result<std::int64_t> changed(db::Pool& pool, std::string_view sql, const Values&... values) {
    // The write and the question for its count share one connection, because SQLite keeps the
    // count of changed rows per connection.
    return pool.with_connection([&](db::SqliteConnection& conn) { return changed(conn, sql, values...); });
}

// Success means that the statement ran; an UPDATE that matched no row succeeds as well. Where that
// difference matters, use changed or a RETURNING clause with single.
template <class... Values>
Result<void> run(db::Pool& pool, std::string_view sql, const Values&... values) {
    return pool.with_connection([&](db::SqliteConnection& conn) { return conn.execute(sql, values...); });
}

// The first column of the only row, or none when there is no row.
template <class T, class... Values>
Result<std::optional<T>> single(db::SqliteConnection& conn, std::string_view sql, const Values&... values) {
    auto stmt = conn.bound(sql, values...);
    if (!stmt) return tl::unexpected(stmt.error());
    // One step is enough for writes too: SQLite makes all changes of a RETURNING statement before
    // it hands out the first row.
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row) return std::optional<T>{};
    auto& s = **stmt;
    // A NULL is an error here, not none, since none already means "no row". Queries passed to this
    // function have to avoid NULL themselves, by COALESCE or an IS NOT NULL test.
    if (s.column_is_null(0)) return tl::unexpected(DatabaseError{"unexpected null", 0, DatabaseError::Kind::Decode});
    return std::optional<T>(static_cast<T>(s.column_int64(0)));
}

template <class T, class... Values>
Result<std::optional<T>> single(db::Pool& pool, std::string_view sql, const Values&... values) {
    return pool.with_connection([&](db::SqliteConnection& conn) { return single<T>(conn, sql, values...); });
}

// The named text column of the only row: none without a row, an inner none for
// NULL. Read by column name: a value of another type fails the read instead of
// being opened or deleted under its bytes.
template <class... Values>
Result<std::optional<std::optional<std::string>>> named_text(db::Pool& pool, std::string_view sql,
                                                             std::string_view column, const Values&... values) {
    return pool.with_connection(
        [&](db::SqliteConnection& conn) -> Result<std::optional<std::optional<std::string>>> {
            auto stmt = conn.bound(sql, values...);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return std::optional<std::optional<std::string>>{};
            auto text = db::column<std::optional<std::string>>(**stmt, column);
            if (!text) return tl::unexpected(text.error());
            return std::optional<std::optional<std::string>>(std::move(*text));
        });
}

Result<std::optional<std::string>> setting(db::Pool& pool, const preferences::Setting& row) {
    return preferences::stored_text(pool, row);
}

template <class List>
std::optional<std::string> json_list(const List& list) {
    // An empty list is stored as NULL, not as an empty JSON array; otherwise the IS NOT NULL tests
    // in kEpisodeSelect would report chapters or transcripts for an episode without any.
    if (list.empty()) return std::nullopt;
    return wire::to_json(list);
}

}  // namespace

// Reads whole GiB and answers bytes: "5" and "+5" both give 5 << 30 = 5368709120. Missing text,
// "", "0", "-1" and "2.5" all give the default, so a damaged setting never results in a quota of
// zero.
std::uint64_t quota_from_text(const std::optional<std::string>& text) {
    if (!text) return kDefaultDownloadQuota;
    std::string_view digits = *text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return kDefaultDownloadQuota;
    for (const char c : digits)
        if (c < '0' || c > '9') return kDefaultDownloadQuota;
    std::uint64_t gib = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), gib);
    if (ec != std::errc{} || end != digits.data() + digits.size() || gib == 0) return kDefaultDownloadQuota;
    // The shift multiplies by 2^30, so the largest count that fits is 17179869183. One more is
    // answered as the 64-bit maximum instead of wrapping to 0. Digits too long for 64 bits have
    // already failed in from_chars and given the default.
    if (gib > (std::numeric_limits<std::uint64_t>::max() >> 30)) return std::numeric_limits<std::uint64_t>::max();
    return gib << 30;
}

// A failed read is passed on as an error and is never taken for "on" or "off".
Result<bool> podcasts_enabled(db::Pool& pool) {
    auto value = setting(pool, preferences::setting::podcasts_enabled);
    if (!value) return tl::unexpected(value.error());
    return preferences::switch_of(preferences::setting::podcasts_enabled, *value);
}

// Only a failed database read is an error; a missing or unreadable value becomes the default in
// quota_from_text.
Result<std::uint64_t> download_quota_bytes(db::Pool& pool) {
    auto value = setting(pool, preferences::setting::podcasts_download_quota_gb);
    if (!value) return tl::unexpected(value.error());
    return quota_from_text(*value);
}

// Milliseconds since the recorded check, or none when there is no usable time: nothing stored,
// text that is not a number, or a time in the future. With 5000 stored and the clock at 8000 the
// answer is 3000.
Result<std::optional<std::int64_t>> since_last_check(db::Pool& pool) {
    auto value = setting(pool, preferences::setting::podcasts_last_check_at);
    if (!value) return tl::unexpected(value.error());
    if (!*value) return std::optional<std::int64_t>{};
    // A signed decimal: an optional "+" or "-", then digits only.
    const auto stored = base::parse_signed_decimal<std::int64_t>(**value);
    if (!stored) return std::optional<std::int64_t>{};
    const std::int64_t at = *stored;
    const std::int64_t now = clock::now_ms();
    // A stored time ahead of the clock, as after the clock was set back, would give a negative
    // age. None keeps callers from waiting until the clock catches up.
    if (at > now) return std::optional<std::int64_t>{};
    // A time so far back that the difference passes 64 bits is simply long ago.
    std::int64_t elapsed = 0;
    if (__builtin_sub_overflow(now, at, &elapsed)) elapsed = std::numeric_limits<std::int64_t>::max();
    return std::optional<std::int64_t>(elapsed);
}

// The time is stored as decimal text, the form since_last_check parses. One clock reading serves
// both value and updated_at, so the two agree.
Result<void> record_check_time(db::Pool& pool) {
    const std::int64_t now = clock::now_ms();
    return run(pool,
               "INSERT INTO profile_setting (key, value, value_type, updated_at) VALUES (?, ?, 'int', ?)"
               " ON CONFLICT (key) DO UPDATE SET value = excluded.value, value_type = excluded.value_type,"
               " updated_at = excluded.updated_at",
               kLastCheckKey, std::to_string(now), now);
}

// NOCASE folds only ASCII letters, so "abc" and "ABC" sort together but accented capitals do not.
// The id gives equal titles a fixed order.
Result<std::vector<PodcastChannelDto>> list_channels(db::Pool& pool) {
    return rows_of<PodcastChannelDto>(pool, std::string(kChannelSelect) + " ORDER BY c.title COLLATE NOCASE, c.id");
}

Result<std::optional<PodcastChannelDto>> channel_summary(db::Pool& pool, std::int64_t channel_id) {
    return row_of<PodcastChannelDto>(pool, fmt::format("{} WHERE c.id = ?", kChannelSelect), channel_id);
}

// The statement leaves the address test unnamed: the column is called by its expression.
constexpr auto describe(wire::Tag<ChannelByKey>) {
    return wire::record<ChannelByKey>("ChannelByKey", wire::field("id", &ChannelByKey::id),
                                      wire::field("feed_url IS NOT NULL", &ChannelByKey::has_feed_address));
}

Result<std::optional<ChannelByKey>> channel_by_key(db::SqliteConnection& conn, std::string_view feed_key) {
    // The second column has no alias, so its text here must match the field name in describe above
    // to the letter, or the row can no longer be read. Run on the caller's connection, the query
    // also sees that connection's uncommitted writes.
    auto stmt = conn.bound("SELECT id, feed_url IS NOT NULL FROM podcast_channel WHERE feed_key = ?", feed_key);
    if (!stmt) return tl::unexpected(stmt.error());
    auto row = (*stmt)->step();
    if (!row) return tl::unexpected(row.error());
    if (!*row) return std::optional<ChannelByKey>{};
    auto found = db::read_row<ChannelByKey>(**stmt);
    if (!found) return tl::unexpected(std::move(found.error()));
    return std::optional<ChannelByKey>(std::move(*found));
}

Result<std::optional<ChannelByKey>> channel_by_key(db::Pool& pool, std::string_view feed_key) {
    return pool.with_connection([&](db::SqliteConnection& conn) { return channel_by_key(conn, feed_key); });
}

// RETURNING gives the id whether the row was inserted or updated, which upsert_episodes needs
// next. On a known feed_key, created_at is ignored, and artwork_hash and playback_speed stay. The
// three times are neighbours of the same type, so a swapped pair compiles without complaint.
Result<std::int64_t> upsert_channel(db::SqliteConnection& conn, std::string_view feed_key, std::string_view feed_url,
                                    const ChannelFields& f, std::int64_t last_refreshed_at, std::int64_t created_at,
                                    std::int64_t updated_at) {
    auto id = single<std::int64_t>(
        conn,
        "INSERT INTO podcast_channel (feed_key, feed_url, title, description, author, language, site_url,"
        " image_url, etag, last_modified, last_refreshed_at, last_error, created_at, updated_at)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, ?, ?)"
        " ON CONFLICT (feed_key) DO UPDATE SET feed_url = excluded.feed_url, title = excluded.title,"
        " description = excluded.description, author = excluded.author, language = excluded.language,"
        " site_url = excluded.site_url, image_url = excluded.image_url, etag = excluded.etag,"
        " last_modified = excluded.last_modified, last_refreshed_at = excluded.last_refreshed_at,"
        " last_error = NULL, updated_at = excluded.updated_at RETURNING id",
        feed_key, feed_url, f.title, f.description, f.author, f.language, f.site_url, f.image_url, f.etag,
        f.last_modified, last_refreshed_at, created_at, updated_at);
    if (!id) return tl::unexpected(id.error());
    // The conflict branch has no condition, so a row is expected each time; this turns its absence
    // into an error instead of reading an empty optional.
    if (!*id) return tl::unexpected(DatabaseError{"upsert returned no id", 0, DatabaseError::Kind::Decode});
    return **id;
}

// Finds the channel by id and leaves feed_key and feed_url alone, which upsert_channel would not.
// An answer of 0 means that the channel no longer exists, for example because it was removed while
// its feed was being fetched.
Result<std::int64_t> update_channel_metadata(db::SqliteConnection& conn, std::int64_t id, const ChannelFields& f,
                                             std::int64_t last_refreshed_at, std::int64_t updated_at) {
    return changed(conn,
                   "UPDATE podcast_channel SET title = ?, description = ?, author = ?, language = ?, site_url = ?,"
                   " image_url = ?, etag = ?, last_modified = ?, last_refreshed_at = ?, updated_at = ?,"
                   " last_error = NULL WHERE id = ?",
                   f.title, f.description, f.author, f.language, f.site_url, f.image_url, f.etag, f.last_modified,
                   last_refreshed_at, updated_at, id);
}

// Test and write are one statement, so no other writer can take the key in between. If channel 7
// holds the new key, moving channel 4 changes 0 rows; if channel 4 holds it itself, "id <> ?4"
// lets the new address through and the answer is 1. An unknown id gives 0 too.
Result<std::int64_t> move_feed(db::Pool& pool, std::int64_t id, std::string_view new_feed_key,
                               std::string_view new_feed_url, std::int64_t now) {
    return changed(pool,
                   "UPDATE podcast_channel SET feed_key = ?1, feed_url = ?2, updated_at = ?3 WHERE id = ?4"
                   " AND NOT EXISTS (SELECT 1 FROM podcast_channel WHERE feed_key = ?1 AND id <> ?4)",
                   new_feed_key, new_feed_url, now, id);
}

// Leaves updated_at, etag and last_modified as they are: only the time of the check moves and the
// old error goes.
Result<void> mark_refreshed(db::Pool& pool, std::int64_t id, std::int64_t now) {
    return run(pool, "UPDATE podcast_channel SET last_refreshed_at = ?, last_error = NULL WHERE id = ?", now, id);
}

// last_refreshed_at does not move, so a failing channel keeps its early place in
// channels_to_refresh. The code stays until a successful refresh clears it.
Result<void> set_last_error(db::Pool& pool, std::int64_t id, std::string_view code) {
    return run(pool, "UPDATE podcast_channel SET last_error = ? WHERE id = ?", code, id);
}

Result<void> set_artwork_hash(db::Pool& pool, std::int64_t id, std::string_view hash) {
    return run(pool, "UPDATE podcast_channel SET artwork_hash = ? WHERE id = ?", hash, id);
}

// None stores NULL and so removes the channel's own speed. The number is written as given, so its
// range is the caller's to check; 0 rows means that there is no such channel.
Result<std::int64_t> set_playback_speed(db::Pool& pool, std::int64_t id, std::optional<double> speed) {
    return changed(pool, "UPDATE podcast_channel SET playback_speed = ? WHERE id = ?", speed, id);
}

Result<std::optional<std::optional<std::string>>> channel_site_url(db::Pool& pool, std::int64_t id) {
    return named_text(pool, "SELECT site_url FROM podcast_channel WHERE id = ?", "site_url", id);
}

// "IS NOT NULL" is 0 for a channel never refreshed, so those come first and the longest-waiting
// follow: NULL, 100, 300. Cut short, a run has then served the channels most in need.
Result<std::vector<PodcastChannelRow>> channels_to_refresh(db::Pool& pool) {
    return rows_of<PodcastChannelRow>(pool, std::string(kRefreshSelect) +
                                                " WHERE feed_url IS NOT NULL"
                                                " ORDER BY last_refreshed_at IS NOT NULL, last_refreshed_at, id");
}

// None covers two cases alike: no such channel, and a channel without a feed address, which cannot
// be fetched.
Result<std::optional<PodcastChannelRow>> channel_for_refresh(db::Pool& pool, std::int64_t id) {
    return row_of<PodcastChannelRow>(pool, fmt::format("{} WHERE id = ? AND feed_url IS NOT NULL", kRefreshSelect),
                                     id);
}

Result<std::vector<ChannelExportRow>> channels_for_export(db::Pool& pool) {
    return rows_of<ChannelExportRow>(pool,
                                     "SELECT title, feed_url FROM podcast_channel WHERE feed_url IS NOT NULL"
                                     " ORDER BY title COLLATE NOCASE, id");
}

// Counts exactly the channels that channels_for_export leaves out, so the two together account for
// all of them.
Result<std::int64_t> count_channels_without_address(db::Pool& pool) {
    auto n = single<std::int64_t>(pool, "SELECT COUNT(*) FROM podcast_channel WHERE feed_url IS NULL");
    if (!n) return tl::unexpected(n.error());
    return n->value_or(0);
}

// Only the database changes here; no file is removed. Names needed for deleting downloads have to
// be read with channel_downloads beforehand.
Result<std::int64_t> delete_channel(db::Pool& pool, std::int64_t id) {
    return changed(pool, "DELETE FROM podcast_channel WHERE id = ?", id);
}

// A limit of 50 with offset 100 gives the 101st to 150th newest. The offset counts rows at the
// time of the call, so an episode added between two pages shifts the next page by one. SQLite
// reads a negative limit as no limit.
Result<std::vector<PodcastEpisodeDto>> list_episodes(db::Pool& pool, std::int64_t channel_id, std::int64_t limit,
                                                  std::int64_t offset) {
    return rows_of<PodcastEpisodeDto>(pool,
                                   std::string(kEpisodeSelect) + " WHERE channel_id = ? AND deleted_at IS NULL" +
                                       std::string(kNewestFirst) + " LIMIT ? OFFSET ?",
                                   channel_id, limit, offset);
}

Result<std::optional<PodcastEpisodeDto>> episode_summary(db::Pool& pool, std::int64_t episode_id) {
    return row_of<PodcastEpisodeDto>(pool, fmt::format("{} WHERE id = ? AND deleted_at IS NULL", kEpisodeSelect),
                                  episode_id);
}

// Picks one episode per channel, the first by kOrder among those unplayed, not deleted and with
// something to play, and then sorts the picks by the same order.
Result<std::vector<PodcastEpisodeDto>> to_listen(db::Pool& pool) {
    // Started episodes come first, the last opened leading; the rest go by date. The CASE hides
    // last_opened_at for an episode at position 0, so merely opening one does not lift it.
    // Example: channel A has a started episode opened at 500 and a newer unstarted one, channel B
    // only an unstarted one, channel C a started one opened at 800. A offers its started episode,
    // and the list reads C, A, B.
    constexpr std::string_view kOrder =
        "ORDER BY position_ms > 0 DESC, CASE WHEN position_ms > 0 THEN last_opened_at END DESC,"
        " published_at IS NULL, published_at DESC, id DESC";
    // The window function ranks within each channel, but membership by IN carries no order, so
    // kOrder is needed a second time for the outer rows.
    const std::string ranked = std::string(kEpisodeSelect) +
                               " WHERE id IN (SELECT id FROM (SELECT id, ROW_NUMBER() OVER (PARTITION BY channel_id " +
                               std::string(kOrder) +
                               ") AS place FROM podcast_episode WHERE deleted_at IS NULL AND played_at IS NULL"
                               " AND (enclosure_url IS NOT NULL OR download_file IS NOT NULL)) WHERE place = 1) " +
                               std::string(kOrder);
    return rows_of<PodcastEpisodeDto>(pool, ranked);
}

// Same order as list_episodes, without a limit. Episodes with neither an enclosure nor a download
// are included; the two flags let the caller sort them out.
Result<std::vector<EpisodeQueueRow>> queue_candidates(db::Pool& pool, std::int64_t channel_id) {
    return rows_of<EpisodeQueueRow>(pool,
                                      "SELECT id, channel_id, title, duration_ms,"
                                      " enclosure_url IS NOT NULL AS has_enclosure,"
                                      " download_file IS NOT NULL AS downloaded FROM podcast_episode"
                                      " WHERE channel_id = ? AND deleted_at IS NULL" +
                                          std::string(kNewestFirst),
                                      channel_id);
}

// Opens no transaction: when an episode fails, the earlier ones are already written on this
// connection, and the caller decides whether they stay. An item key that occurs twice in the list
// ends with the values of its later entry.
Result<std::int64_t> upsert_episodes(db::SqliteConnection& conn, std::int64_t channel_id,
                                     const std::vector<feed::FeedItem>& episodes, std::int64_t now) {
    const std::string sql = episode_upsert_sql();
    for (const auto& e : episodes) {
        auto done = conn.execute(sql, channel_id, keys::item_key(e.key), e.enclosure_url, e.enclosure_type,
                                 e.enclosure_length, e.title, e.description, e.published_at, e.duration_ms, e.season,
                                 e.episode_number, e.chapters_url, json_list(e.inline_chapters),
                                 json_list(e.transcripts), now, now);
        if (!done) return tl::unexpected(done.error());
    }
    // Trimming has to follow the inserts, so that new episodes push old ones past the limit. The
    // answer is the number of rows trimmed, not the number written.
    return changed(conn, kTrim, channel_id, kEpisodeKeepLimit);
}

Result<std::optional<PodcastEpisodeRow>> episode_for_playback(db::Pool& pool, std::int64_t episode_id) {
    return row_of<PodcastEpisodeRow>(
        pool,
        "SELECT e.id, e.channel_id, e.title, e.duration_ms, e.position_ms, e.played_at, e.enclosure_url,"
        " e.enclosure_type, e.download_file, c.title AS channel_title, c.feed_url, c.artwork_hash, c.playback_speed"
        " FROM podcast_episode e JOIN podcast_channel c ON c.id = e.channel_id"
        " WHERE e.id = ? AND e.deleted_at IS NULL",
        episode_id);
}

// The time matters to to_listen, which sorts started episodes by it.
Result<void> mark_opened(db::Pool& pool, std::int64_t episode_id, std::int64_t now) {
    return run(pool, "UPDATE podcast_episode SET last_opened_at = ? WHERE id = ?", now, episode_id);
}

// Answers whether this very call made the episode played, or none without a row. COALESCE keeps
// the first time: a played write at 1000 stores 1000 and answers true; another at 2000 leaves
// 1000, which differs from 2000, and answers false. With played false, played_at stays as it is,
// so saving a position never takes the mark away.
Result<std::optional<bool>> write_position(db::Pool& pool, std::int64_t episode_id, std::int64_t position_ms,
                                           bool played, std::int64_t now) {
    // RETURNING sees the new values. Its IS NOT NULL test turns an unplayed episode into 0; the
    // bare comparison would yield NULL, which single reports as an error.
    auto made = single<std::int64_t>(
        pool,
        "UPDATE podcast_episode\n            SET position_ms = ?1,\n"
        "                played_at = CASE WHEN ?2 THEN COALESCE(played_at, ?3) ELSE played_at END\n"
        "          WHERE id = ?4\n          RETURNING played_at IS NOT NULL AND played_at = ?3",
        position_ms, played ? 1 : 0, now, episode_id);
    if (!made) return tl::unexpected(made.error());
    if (!*made) return std::optional<bool>{};
    return std::optional<bool>(**made != 0);
}

// The position goes back to 0 in both directions, and false clears played_at, unlike in
// write_position. The channel id comes back so that the caller knows whose counts changed; none
// means unknown or deleted.
Result<std::optional<std::int64_t>> mark_played(db::Pool& pool, std::int64_t episode_id, bool played,
                                                std::int64_t now) {
    return single<std::int64_t>(pool,
                                "UPDATE podcast_episode SET position_ms = 0,"
                                " played_at = CASE WHEN ?1 THEN COALESCE(played_at, ?2) ELSE NULL END"
                                " WHERE id = ?3 AND deleted_at IS NULL RETURNING channel_id",
                                played ? 1 : 0, now, episode_id);
}

// Counts each episode matched, including those already in the wanted state, so the number is not
// how many switched.
Result<std::int64_t> mark_channel_played(db::Pool& pool, std::int64_t channel_id, bool played, std::int64_t now) {
    return changed(pool,
                   "UPDATE podcast_episode SET position_ms = 0,"
                   " played_at = CASE WHEN ?1 THEN COALESCE(played_at, ?2) ELSE NULL END"
                   " WHERE channel_id = ?3 AND deleted_at IS NULL",
                   played ? 1 : 0, now, channel_id);
}

// None means that the row itself is gone, as after trimming; a row marked deleted answers true.
Result<std::optional<bool>> episode_finished_or_deleted(db::Pool& pool, std::int64_t episode_id) {
    auto v = single<std::int64_t>(pool,
                                  "SELECT played_at IS NOT NULL OR deleted_at IS NOT NULL\n"
                                  "           FROM podcast_episode WHERE id = ?",
                                  episode_id);
    if (!v) return tl::unexpected(v.error());
    if (!*v) return std::optional<bool>{};
    return std::optional<bool>(**v != 0);
}

Result<std::optional<EpisodeDownloadRow>> download_source(db::Pool& pool, std::int64_t episode_id) {
    return row_of<EpisodeDownloadRow>(pool,
                                     "SELECT e.channel_id, e.title, e.enclosure_url, c.feed_url, e.download_file"
                                     " FROM podcast_episode e JOIN podcast_channel c ON c.id = e.channel_id"
                                     " WHERE e.id = ? AND e.deleted_at IS NULL",
                                     episode_id);
}

// IS NOT makes an absent id exclude nothing; with "<>" a NULL would match no row and the sum would
// be 0. Negative sizes count as 0 and SUM skips NULL ones: 100, NULL, -5 and 300 give 400, or 100
// with the last excluded. Rows marked deleted count as long as they name a file.
Result<std::uint64_t> downloaded_bytes(db::Pool& pool, std::optional<std::int64_t> excluded_episode) {
    auto total = single<std::int64_t>(pool,
                                      "SELECT COALESCE(SUM(MAX(download_size, 0)), 0) FROM podcast_episode"
                                      " WHERE download_file IS NOT NULL AND id IS NOT ?",
                                      excluded_episode);
    if (!total) return tl::unexpected(total.error());
    const std::int64_t bytes = total->value_or(0);
    return bytes > 0 ? static_cast<std::uint64_t>(bytes) : 0U;
}

// An answer of 0 means that the episode was deleted or removed during the download, so the file
// belongs to no row and is left to the caller.
Result<std::int64_t> record_download(db::Pool& pool, std::int64_t episode_id, std::string_view file_name,
                                     std::int64_t size, std::int64_t now) {
    return changed(pool,
                   "UPDATE podcast_episode SET download_file = ?, download_size = ?, downloaded_at = ?"
                   " WHERE id = ? AND deleted_at IS NULL",
                   file_name, size, now, episode_id);
}

// Clears the three columns together and leaves the file alone. It works on rows marked deleted as
// well; an untouched old episode becomes open to trimming again.
Result<void> clear_download(db::Pool& pool, std::int64_t episode_id) {
    return run(pool,
               "UPDATE podcast_episode SET download_file = NULL, download_size = NULL, downloaded_at = NULL"
               " WHERE id = ?",
               episode_id);
}

Result<std::optional<std::optional<std::string>>> download_file_name(db::Pool& pool, std::int64_t episode_id) {
    return named_text(pool, "SELECT download_file FROM podcast_episode WHERE id = ?", "download_file", episode_id);
}

// Has no deleted_at test, so files of episodes marked deleted are listed too and can still be
// found; channel_downloads does the same.
Result<std::vector<DownloadFileRow>> all_downloads(db::Pool& pool) {
    return rows_of<DownloadFileRow>(pool,
                                    "SELECT id, download_file FROM podcast_episode WHERE download_file IS NOT NULL");
}

Result<std::vector<DownloadFileRow>> channel_downloads(db::Pool& pool, std::int64_t channel_id) {
    return rows_of<DownloadFileRow>(
        pool, "SELECT id, download_file FROM podcast_episode WHERE channel_id = ? AND download_file IS NOT NULL",
        channel_id);
}

// Carries the source columns along with the cache, because save_chapters_cache compares them: hand
// back the row read here, unchanged.
Result<std::optional<EpisodeChaptersRow>> chapters_source(db::Pool& pool, std::int64_t episode_id) {
    return row_of<EpisodeChaptersRow>(
        pool,
        "SELECT e.chapters_url, e.inline_chapters, e.enclosure_url, e.enclosure_type, e.download_file, c.feed_url,"
        " e.chapters_checked_at, e.chapters_cache FROM podcast_episode e"
        " JOIN podcast_channel c ON c.id = e.channel_id WHERE e.id = ? AND e.deleted_at IS NULL",
        episode_id);
}

// Finding chapters can take a while, and a refresh may replace the sources meanwhile. The result
// is stored only if all four columns still equal those in s; otherwise 0 rows change and the newer
// state wins. The comparison uses IS since any of them may be NULL. A cache of none still sets the
// check time, which records that nothing was found.
Result<std::int64_t> save_chapters_cache(db::Pool& pool, std::int64_t episode_id, const std::optional<std::string>& cache,
                                         std::int64_t now, const EpisodeChaptersRow& s) {
    return changed(pool,
                   "UPDATE podcast_episode SET chapters_cache = ?, chapters_checked_at = ? WHERE id = ?"
                   " AND chapters_url IS ? AND inline_chapters IS ? AND enclosure_url IS ? AND enclosure_type IS ?",
                   cache, now, episode_id, s.chapters_url, s.inline_chapters, s.enclosure_url, s.enclosure_type);
}

Result<std::optional<EpisodeTranscriptRow>> transcript_source(db::Pool& pool, std::int64_t episode_id) {
    return row_of<EpisodeTranscriptRow>(pool,
                                       "SELECT e.transcripts, c.feed_url, e.transcript_kind, e.transcript_cache"
                                       " FROM podcast_episode e JOIN podcast_channel c ON c.id = e.channel_id"
                                       " WHERE e.id = ? AND e.deleted_at IS NULL",
                                       episode_id);
}

// Guarded like the chapters, with the transcripts text from transcript_source as the only source
// column. Kind and cache are written together, so the text is never paired with the kind of an
// earlier one.
Result<std::int64_t> save_transcript_cache(db::Pool& pool, std::int64_t episode_id, std::string_view kind,
                                           std::string_view cache, std::int64_t now,
                                           const std::optional<std::string>& transcripts) {
    return changed(pool,
                   "UPDATE podcast_episode SET transcript_kind = ?, transcript_cache = ?, transcript_checked_at = ?"
                   " WHERE id = ? AND transcripts IS ?",
                   kind, cache, now, episode_id, transcripts);
}

}  // namespace larkspin::podcast::store
