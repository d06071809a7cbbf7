#pragma once
// Reading a fetched podcast feed (RSS 2.0 with its iTunes and podcast
// extensions, Atom, RSS 1.0) into its channel fields and episodes. Pure and
// bounded at every step; anything unreadable is no feed rather than an error.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/podcast/feed/parsed_feed.hpp"

namespace larkspin::feed {

inline constexpr std::size_t kMaxFeedNodes = 1'000'000;
inline constexpr std::size_t kItemsKept = 500;

// `feed_address` is the checked link the bytes came from; relative links in
// the feed resolve against it. Safe on any thread.
std::optional<ParsedFeed> parse_feed(std::span<const std::uint8_t> bytes, std::string_view feed_address);

// The small readings of item fields, exposed for their edge cases.
std::optional<std::int64_t> duration_ms(std::string_view text);
std::optional<std::int64_t> small_number(std::string_view text);
std::optional<std::int64_t> published_ms(std::string_view text);
std::optional<TranscriptKind> transcript_kind(std::optional<std::string_view> type, std::string_view address);
bool is_refused_enclosure_type(std::string_view type);

}  // namespace larkspin::feed
