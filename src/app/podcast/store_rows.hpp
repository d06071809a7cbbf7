/*
 * Plain records and the column lists that go with them. Each struct is paired with a describe
 * overload that ties a name to a member pointer, and argument-dependent lookup finds that overload
 * through the record's wire::Tag, so the two must stay in one namespace. A member left out of
 * describe is unknown to a reader that goes by the description and keeps its initial value. A new
 * column therefore means changing the query, the struct and describe together.
 */
#pragma once
// The rows the podcast store reads, one record per query shape. Each field is
// read by its column name, so every query names its columns (or aliases) so. A
// NULL where a record wants a value reads as 0, false or the empty text, as in
// the other profile rows; the queries select none.
#include <cstdint>
#include <optional>
#include <string>

#include "core/wire/describe.hpp"

namespace larkspin::podcast::store {

// The channel as list_channels and channel_summary return it. It says whether the site and feed
// addresses exist without giving them; the site address itself comes from channel_site_url.
struct PodcastChannelDto {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::string> description;
    std::optional<std::string> author;
    std::optional<std::string> language;
    bool has_site_url = false;
    std::optional<std::string> artwork_hash;
    std::optional<std::string> artwork_path;  // the cached picture file; filled by the caller, never by SQL
    // False for a stored channel without a feed address. The subscribe code does not count such a
    // channel as followed and goes on to fetch the feed.
    bool has_feed_address = false;
    std::int64_t episode_count = 0;
    std::int64_t unplayed_count = 0;
    // Milliseconds. A new subscription passes one clock reading for this and for created_at, so
    // both start out equal.
    std::optional<std::int64_t> last_refreshed_at;
    std::optional<std::string> last_error;
    // None means the channel has no speed of its own; set_playback_speed accepts none as well, so
    // a speed can be taken away again.
    std::optional<double> playback_speed;
    std::int64_t created_at = 0;
};

// Lists artwork_path too, although SQL never fills it, so this is not simply the column list of
// the channel queries.
constexpr auto describe(wire::Tag<PodcastChannelDto>) {
    using T = PodcastChannelDto;
    return wire::record<T>(
        "PodcastChannelDto", wire::field("id", &T::id), wire::field("title", &T::title),
        wire::field("description", &T::description), wire::field("author", &T::author),
        wire::field("language", &T::language), wire::field("has_site_url", &T::has_site_url),
        wire::field("artwork_hash", &T::artwork_hash), wire::field("artwork_path", &T::artwork_path),
        wire::field("has_feed_address", &T::has_feed_address), wire::field("episode_count", &T::episode_count),
        wire::field("unplayed_count", &T::unplayed_count),
        wire::field("last_refreshed_at", &T::last_refreshed_at), wire::field("last_error", &T::last_error),
        wire::field("playback_speed", &T::playback_speed), wire::field("created_at", &T::created_at));
}
// Found by the same lookup as describe. It matters for the members that are not optional, such as
// episode_count, where a NULL has no other way to be shown; an optional member can hold none.
constexpr bool null_reads_zero(wire::Tag<PodcastChannelDto>) { return true; }

// One shape shared by list_episodes, episode_summary and to_listen, so a column added here has to
// be supplied by all three.
struct PodcastEpisodeDto {
    std::int64_t id = 0;
    std::int64_t channel_id = 0;
    std::string title;
    std::optional<std::string> description;
    std::optional<std::int64_t> published_at;
    std::optional<std::int64_t> duration_ms;
    std::optional<std::int64_t> season;
    std::optional<std::int64_t> episode_number;
    std::optional<std::string> enclosure_type;
    std::optional<std::int64_t> enclosure_length;
    // Only tells that there is something to stream. The address is left out here and is read
    // through PodcastEpisodeRow or EpisodeDownloadRow.
    bool has_enclosure = false;
    // Not optional, so an episode that was never started and one stopped at its very beginning
    // both read 0.
    std::int64_t position_ms = 0;
    std::optional<std::int64_t> played_at;
    std::optional<std::int64_t> last_opened_at;
    bool downloaded = false;
    std::optional<std::int64_t> download_size;
    // This flag and the next stand in for the content, which chapters_source and transcript_source
    // read for one episode at a time.
    bool has_chapters = false;
    bool has_transcript = false;
};

// The names are text and are not checked against the members by the compiler: a misspelt one still
// builds and shows up only when a row is read.
constexpr auto describe(wire::Tag<PodcastEpisodeDto>) {
    using T = PodcastEpisodeDto;
    return wire::record<T>(
        "PodcastEpisodeDto", wire::field("id", &T::id), wire::field("channel_id", &T::channel_id),
        wire::field("title", &T::title), wire::field("description", &T::description),
        wire::field("published_at", &T::published_at), wire::field("duration_ms", &T::duration_ms),
        wire::field("season", &T::season), wire::field("episode_number", &T::episode_number),
        wire::field("enclosure_type", &T::enclosure_type), wire::field("enclosure_length", &T::enclosure_length),
        wire::field("has_enclosure", &T::has_enclosure), wire::field("position_ms", &T::position_ms),
        wire::field("played_at", &T::played_at), wire::field("last_opened_at", &T::last_opened_at),
        wire::field("downloaded", &T::downloaded), wire::field("download_size", &T::download_size),
        wire::field("has_chapters", &T::has_chapters), wire::field("has_transcript", &T::has_transcript));
}
constexpr bool null_reads_zero(wire::Tag<PodcastEpisodeDto>) { return true; }

// What episode_for_playback reads: the episode together with the values of its channel that
// playback needs, so that one query is enough to start it.
struct PodcastEpisodeRow {
    std::int64_t id = 0;
    std::int64_t channel_id = 0;
    std::string title;
    std::optional<std::int64_t> duration_ms;
    std::int64_t position_ms = 0;
    std::optional<std::int64_t> played_at;
    std::optional<std::string> enclosure_url;
    std::optional<std::string> enclosure_type;
    std::optional<std::string> download_file;
    // Named apart from title because the joined row carries both the episode's title and the
    // channel's, and fields are found by name.
    std::string channel_title;
    // Optional, since a channel can be stored without a feed address.
    std::optional<std::string> feed_url;
    std::optional<std::string> artwork_hash;
    std::optional<double> playback_speed;
};

constexpr auto describe(wire::Tag<PodcastEpisodeRow>) {
    using T = PodcastEpisodeRow;
    return wire::record<T>(
        "PodcastEpisodeRow", wire::field("id", &T::id), wire::field("channel_id", &T::channel_id),
        wire::field("title", &T::title), wire::field("duration_ms", &T::duration_ms),
        wire::field("position_ms", &T::position_ms), wire::field("played_at", &T::played_at),
        wire::field("enclosure_url", &T::enclosure_url), wire::field("enclosure_type", &T::enclosure_type),
        wire::field("download_file", &T::download_file), wire::field("channel_title", &T::channel_title),
        wire::field("feed_url", &T::feed_url), wire::field("artwork_hash", &T::artwork_hash),
        wire::field("playback_speed", &T::playback_speed));
}
constexpr bool null_reads_zero(wire::Tag<PodcastEpisodeRow>) { return true; }

// A slim episode for building a queue: two flags instead of the address and the file name, and no
// description, as a whole channel is read at once.
struct EpisodeQueueRow {
    std::int64_t id = 0;
    std::int64_t channel_id = 0;
    std::string title;
    std::optional<std::int64_t> duration_ms;
    bool has_enclosure = false;
    bool downloaded = false;
};

constexpr auto describe(wire::Tag<EpisodeQueueRow>) {
    using T = EpisodeQueueRow;
    return wire::record<T>("EpisodeQueueRow", wire::field("id", &T::id), wire::field("channel_id", &T::channel_id),
                           wire::field("title", &T::title), wire::field("duration_ms", &T::duration_ms),
                           wire::field("has_enclosure", &T::has_enclosure), wire::field("downloaded", &T::downloaded));
}
constexpr bool null_reads_zero(wire::Tag<EpisodeQueueRow>) { return true; }

// What a refresh needs to know before it fetches: where the feed is, and what the last fetch left
// behind.
struct PodcastChannelRow {
    std::int64_t id = 0;
    // Not optional, unlike in the playback row: a channel without an address cannot be refreshed,
    // and a NULL here would read as an empty address.
    std::string feed_url;
    // With last_modified, the HTTP validators of the last stored answer. Sent back to the server,
    // they let it reply that nothing changed instead of sending the feed again.
    std::optional<std::string> etag;
    std::optional<std::string> last_modified;
    std::optional<std::string> image_url;
    std::optional<std::string> artwork_hash;
};

constexpr auto describe(wire::Tag<PodcastChannelRow>) {
    using T = PodcastChannelRow;
    return wire::record<T>("PodcastChannelRow", wire::field("id", &T::id), wire::field("feed_url", &T::feed_url),
                           wire::field("etag", &T::etag), wire::field("last_modified", &T::last_modified),
                           wire::field("image_url", &T::image_url), wire::field("artwork_hash", &T::artwork_hash));
}
constexpr bool null_reads_zero(wire::Tag<PodcastChannelRow>) { return true; }

// Carries no episode id, because download_source is asked by id and its caller already has it.
struct EpisodeDownloadRow {
    std::int64_t channel_id = 0;
    std::string title;
    std::optional<std::string> enclosure_url;
    std::optional<std::string> feed_url;
    // None while no download is recorded. Only the name is kept in the row, so the caller has to
    // know the folder.
    std::optional<std::string> download_file;
};

constexpr auto describe(wire::Tag<EpisodeDownloadRow>) {
    using T = EpisodeDownloadRow;
    return wire::record<T>("EpisodeDownloadRow", wire::field("channel_id", &T::channel_id),
                           wire::field("title", &T::title), wire::field("enclosure_url", &T::enclosure_url),
                           wire::field("feed_url", &T::feed_url), wire::field("download_file", &T::download_file));
}
constexpr bool null_reads_zero(wire::Tag<EpisodeDownloadRow>) { return true; }

// Pairs an episode with its file for all_downloads and channel_downloads. The name is not
// optional, so these queries must leave out episodes without a download.
struct DownloadFileRow {
    std::int64_t id = 0;
    std::string download_file;
};

constexpr auto describe(wire::Tag<DownloadFileRow>) {
    using T = DownloadFileRow;
    return wire::record<T>("DownloadFileRow", wire::field("id", &T::id),
                           wire::field("download_file", &T::download_file));
}

// Read by chapters_source and handed back to save_chapters_cache, which compares it with the
// stored columns. Keep it unchanged between the two calls, or the save finds a difference and
// writes nothing.
struct EpisodeChaptersRow {
    std::optional<std::string> chapters_url;
    std::optional<std::string> inline_chapters;
    std::optional<std::string> enclosure_url;
    std::optional<std::string> enclosure_type;
    std::optional<std::string> download_file;
    std::optional<std::string> feed_url;
    // Read together with chapters_cache: a time with no cache means a look that found nothing,
    // while no time means that no look was recorded.
    std::optional<std::int64_t> chapters_checked_at;
    std::optional<std::string> chapters_cache;
};

constexpr auto describe(wire::Tag<EpisodeChaptersRow>) {
    using T = EpisodeChaptersRow;
    return wire::record<T>(
        "EpisodeChaptersRow", wire::field("chapters_url", &T::chapters_url),
        wire::field("inline_chapters", &T::inline_chapters), wire::field("enclosure_url", &T::enclosure_url),
        wire::field("enclosure_type", &T::enclosure_type), wire::field("download_file", &T::download_file),
        wire::field("feed_url", &T::feed_url), wire::field("chapters_checked_at", &T::chapters_checked_at),
        wire::field("chapters_cache", &T::chapters_cache));
}

// Here only transcripts goes back to save_transcript_cache as the value to compare, so a changed
// feed_url does not by itself stop the save.
struct EpisodeTranscriptRow {
    std::optional<std::string> transcripts;
    std::optional<std::string> feed_url;
    // Saved in the same write as transcript_cache and describes it; the two belong together.
    std::optional<std::string> transcript_kind;
    std::optional<std::string> transcript_cache;
};

constexpr auto describe(wire::Tag<EpisodeTranscriptRow>) {
    using T = EpisodeTranscriptRow;
    return wire::record<T>("EpisodeTranscriptRow", wire::field("transcripts", &T::transcripts),
                           wire::field("feed_url", &T::feed_url), wire::field("transcript_kind", &T::transcript_kind),
                           wire::field("transcript_cache", &T::transcript_cache));
}

// Both members are required, so a channel without a feed address has no place here;
// count_channels_without_address counts those.
struct ChannelExportRow {
    std::string title;
    std::string feed_url;
};

constexpr auto describe(wire::Tag<ChannelExportRow>) {
    using T = ChannelExportRow;
    return wire::record<T>("ChannelExportRow", wire::field("title", &T::title), wire::field("feed_url", &T::feed_url));
}

// The outcome of an export, not a row of a table. The second count lets the user be told about
// channels that had no address to write.
struct OpmlExportResult {
    std::uint32_t written = 0;
    std::uint32_t without_address = 0;
};

constexpr auto describe(wire::Tag<OpmlExportResult>) {
    using T = OpmlExportResult;
    return wire::record<T>("OpmlExportResult", wire::field("written", &T::written),
                           wire::field("without_address", &T::without_address));
}

}  // namespace larkspin::podcast::store
