#pragma once
// Every statement the podcast features run on podcast_channel, podcast_episode
// and the three podcast rows of profile_setting. One statement per operation
// (two for upsert_episodes); database errors are returned unchanged, nothing is
// retried or logged here. Blocking: the caller's thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "app/db/busy_retry.hpp"
#include "app/podcast/store_rows.hpp"
#include "core/base/error.hpp"
#include "core/db/pool.hpp"
#include "core/podcast/feed/parsed_feed.hpp"

namespace larkspin::podcast::store {

template <class T>
using Result = tl::expected<T, DatabaseError>;

// Runs one database step again while it fails with a busy or locked database:
// at most five attempts, 200 ms times the attempt number between them.
template <class Step>
auto with_busy_retry(Step&& step) {
    return db_busy::retry_busy(std::forward<Step>(step));
}

inline constexpr std::uint64_t kDefaultDownloadQuota = 10ULL << 30;  // 10 GiB
inline constexpr std::int64_t kEpisodeKeepLimit = 2000;

// Settings. A value that does not parse is never an error.
Result<bool> podcasts_enabled(db::Pool& pool);
Result<std::uint64_t> download_quota_bytes(db::Pool& pool);
Result<std::optional<std::int64_t>> since_last_check(db::Pool& pool);
// "podcasts.last_check_at" set to the current time (Unix ms), also as its
// update time. A retried write reads the time again, so the record is the time
// the write landed.
Result<void> record_check_time(db::Pool& pool);
// The quota of a setting text: whole GiB, default on anything unusable.
std::uint64_t quota_from_text(const std::optional<std::string>& text);

// Channels.
Result<std::vector<PodcastChannelDto>> list_channels(db::Pool& pool);
Result<std::optional<PodcastChannelDto>> channel_summary(db::Pool& pool, std::int64_t channel_id);
struct ChannelByKey {
    std::int64_t id = 0;
    bool has_feed_address = false;
};
Result<std::optional<ChannelByKey>> channel_by_key(db::SqliteConnection& conn, std::string_view feed_key);
Result<std::optional<ChannelByKey>> channel_by_key(db::Pool& pool, std::string_view feed_key);

// The feed fields of a channel as one write carries them.
struct ChannelFields {
    std::string title;
    std::optional<std::string> description;
    std::optional<std::string> author;
    std::optional<std::string> language;
    std::optional<std::string> site_url;
    std::optional<std::string> image_url;
    std::optional<std::string> etag;
    std::optional<std::string> last_modified;
};
Result<std::int64_t> upsert_channel(db::SqliteConnection& conn, std::string_view feed_key, std::string_view feed_url,
                                    const ChannelFields& fields, std::int64_t last_refreshed_at,
                                    std::int64_t created_at, std::int64_t updated_at);
Result<std::int64_t> update_channel_metadata(db::SqliteConnection& conn, std::int64_t id, const ChannelFields& fields,
                                             std::int64_t last_refreshed_at, std::int64_t updated_at);
Result<std::int64_t> move_feed(db::Pool& pool, std::int64_t id, std::string_view new_feed_key,
                               std::string_view new_feed_url, std::int64_t now);
Result<void> mark_refreshed(db::Pool& pool, std::int64_t id, std::int64_t now);
Result<void> set_last_error(db::Pool& pool, std::int64_t id, std::string_view code);
Result<void> set_artwork_hash(db::Pool& pool, std::int64_t id, std::string_view hash);
Result<std::int64_t> set_playback_speed(db::Pool& pool, std::int64_t id, std::optional<double> speed);
// Outer none: no such channel; inner none: no site address.
Result<std::optional<std::optional<std::string>>> channel_site_url(db::Pool& pool, std::int64_t id);
Result<std::vector<PodcastChannelRow>> channels_to_refresh(db::Pool& pool);
Result<std::optional<PodcastChannelRow>> channel_for_refresh(db::Pool& pool, std::int64_t id);
Result<std::vector<ChannelExportRow>> channels_for_export(db::Pool& pool);
Result<std::int64_t> count_channels_without_address(db::Pool& pool);
// The number of channel rows deleted (0 or 1).
Result<std::int64_t> delete_channel(db::Pool& pool, std::int64_t id);

// Episodes, lists.
Result<std::vector<PodcastEpisodeDto>> list_episodes(db::Pool& pool, std::int64_t channel_id, std::int64_t limit,
                                                  std::int64_t offset);
Result<std::optional<PodcastEpisodeDto>> episode_summary(db::Pool& pool, std::int64_t episode_id);
Result<std::vector<PodcastEpisodeDto>> to_listen(db::Pool& pool);
Result<std::vector<EpisodeQueueRow>> queue_candidates(db::Pool& pool, std::int64_t channel_id);

// Writes the parsed episodes on the caller's connection or transaction, then
// trims the channel to its newest untouched 2000; returns the rows trimmed.
Result<std::int64_t> upsert_episodes(db::SqliteConnection& conn, std::int64_t channel_id,
                                     const std::vector<feed::FeedItem>& episodes, std::int64_t now);

// Episodes, playback.
Result<std::optional<PodcastEpisodeRow>> episode_for_playback(db::Pool& pool, std::int64_t episode_id);
Result<void> mark_opened(db::Pool& pool, std::int64_t episode_id, std::int64_t now);
// True exactly when this write made the episode played; none: no such episode.
Result<std::optional<bool>> write_position(db::Pool& pool, std::int64_t episode_id, std::int64_t position_ms,
                                           bool played, std::int64_t now);
Result<std::optional<std::int64_t>> mark_played(db::Pool& pool, std::int64_t episode_id, bool played,
                                                std::int64_t now);
Result<std::int64_t> mark_channel_played(db::Pool& pool, std::int64_t channel_id, bool played, std::int64_t now);
Result<std::optional<bool>> episode_finished_or_deleted(db::Pool& pool, std::int64_t episode_id);

// Episodes, downloads.
Result<std::optional<EpisodeDownloadRow>> download_source(db::Pool& pool, std::int64_t episode_id);
Result<std::uint64_t> downloaded_bytes(db::Pool& pool, std::optional<std::int64_t> excluded_episode);
Result<std::int64_t> record_download(db::Pool& pool, std::int64_t episode_id, std::string_view file_name,
                                     std::int64_t size, std::int64_t now);
Result<void> clear_download(db::Pool& pool, std::int64_t episode_id);
Result<std::optional<std::optional<std::string>>> download_file_name(db::Pool& pool, std::int64_t episode_id);
Result<std::vector<DownloadFileRow>> all_downloads(db::Pool& pool);
Result<std::vector<DownloadFileRow>> channel_downloads(db::Pool& pool, std::int64_t channel_id);

// Episodes, chapters and transcripts. The cache writes land only while the
// source columns still hold what was read.
Result<std::optional<EpisodeChaptersRow>> chapters_source(db::Pool& pool, std::int64_t episode_id);
// A cache of none records a look that found nothing.
Result<std::int64_t> save_chapters_cache(db::Pool& pool, std::int64_t episode_id, const std::optional<std::string>& cache,
                                         std::int64_t now, const EpisodeChaptersRow& source);
Result<std::optional<EpisodeTranscriptRow>> transcript_source(db::Pool& pool, std::int64_t episode_id);
Result<std::int64_t> save_transcript_cache(db::Pool& pool, std::int64_t episode_id, std::string_view kind,
                                           std::string_view cache, std::int64_t now,
                                           const std::optional<std::string>& transcripts);

}  // namespace larkspin::podcast::store
