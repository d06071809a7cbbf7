#pragma once
// Keeping a profile's channels in step with their feeds: conditional fetches,
// moved feeds followed, the channel and its episodes rewritten in one
// transaction, a failed fetch kept as the channel's failure code, the channel
// picture kept by content hash. Blocking: a worker thread of the runtime.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include <tl/expected.hpp>

#include "app/podcast/refresh_context.hpp"
#include "app/podcast/refresh_records.hpp"
#include "app/podcast/store_rows.hpp"
#include "core/podcast/feed/parsed_feed.hpp"

namespace larkspin::podcast::refresh {

// A feed found unchanged (the server answered 304) or fetched and parsed. The
// address is where the feed now lives: the end of a permanent redirect chain or
// the announced new address, else the address asked for.
struct FeedUpdate {
    struct NotModified {
        std::string address;
    };
    struct Modified {
        std::string address;
        feed::ParsedFeed feed;
        // The validators of the answer whose body was parsed.
        std::optional<std::string> etag;
        std::optional<std::string> last_modified;
    };
    std::variant<NotModified, Modified> value;

    const std::string& address() const {
        return std::visit([](const auto& update) -> const std::string& { return update.address; }, value);
    }
    // None when the feed was not modified.
    const Modified* modified() const { return std::get_if<Modified>(&value); }
};

enum class ChannelOutcome : std::uint8_t { Refreshed, Unchanged, Gone };

// The feed read from `body`, its relative links against `address`, on a blocking
// worker: no feed is the fetch failure "invalid_feed"; a worker that does not
// complete, "feed parse join: …".
tl::expected<feed::ParsedFeed, PodcastError> parse_off_thread(const std::string& body, const std::string& address);

tl::expected<FeedUpdate, PodcastError> fetch_and_parse(const RefreshContext& context, const std::string& address,
                                                       const FeedValidators& validators);

tl::expected<ChannelOutcome, PodcastError> refresh_channel(const RefreshContext& context,
                                                           const store::PodcastChannelRow& row);

// Every channel with a feed address (or only `channel_id`), counted.
tl::expected<PodcastRefreshResult, PodcastError> refresh_channels(const RefreshContext& context,
                                                            std::optional<std::int64_t> channel_id);

// Fetches and records the channel picture unless the known hash is cached;
// never fails the caller.
void fetch_artwork(const RefreshContext& context, std::int64_t channel_id, const std::optional<std::string>& image_url,
                   const std::optional<std::string>& known_hash, const std::string& feed_address);

// The picture stored as "<hash>.jpg" in `artwork_dir` when it is a PNG, JPEG,
// GIF or WebP of at most 8192 pixels each way, and its hash; none when refused
// (DEBUG "podcast artwork refused: not a usable image") or not written. Blocking.
std::optional<std::string> store_artwork(std::span<const std::uint8_t> image, const std::filesystem::path& artwork_dir,
                                         std::int64_t channel_id);

// The stored hash while the picture's address is unchanged.
std::optional<std::string> keep_artwork_hash(const std::optional<std::string>& stored_hash,
                                             const std::optional<std::string>& new_image,
                                             const std::optional<std::string>& stored_image);

// Waits while a library folder scan runs, or until the task is cancelled.
void wait_for_library_scans(const RefreshContext& context);

}  // namespace larkspin::podcast::refresh
