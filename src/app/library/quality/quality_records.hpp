/*
 * Holds the plain records of the quality report and their wire descriptions. QualitySummary
 * carries the counts per verdict, while QualityTrackPage carries the tracks themselves. Each
 * describe function lists its struct's fields by key name and member pointer, and is found through
 * the wire::Tag argument. A field added to a struct but not to its describe function is missing
 * from the description, and reordering the entries there reorders the JSON keys.
 */
#pragma once
// The answers of the quality report. Field order is the JSON key order.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/wire/describe.hpp"

namespace larkspin::library::quality {

// Every verdict in rank order: the most suspicious first. The summary lists them
// in this order and the track list sorts by it.
inline constexpr std::array<std::string_view, 7> kVerdicts = {
    "lossy_source", "upsampled", "silent", "pending", "consistent", "lossy", "not_measured"};

struct QualityVerdictCount {
    // Plain text, so the compiler does not check it against kVerdicts; a misspelt verdict would go
    // unnoticed.
    std::string verdict;
    std::int64_t count = 0;
    bool operator==(const QualityVerdictCount&) const = default;
};

constexpr auto describe(wire::Tag<QualityVerdictCount>) {
    using T = QualityVerdictCount;
    return wire::record<T>("QualityVerdictCount", wire::field("verdict", &T::verdict),
                           wire::field("count", &T::count));
}

struct QualitySummary {
    // A list and not a map, so the rank order of kVerdicts can be kept in the answer.
    std::vector<QualityVerdictCount> verdicts;
    std::int64_t lossless = 0;
    std::int64_t measured = 0;
    // Empty is distinct from 0, which would be a real moment in 1970.
    std::optional<std::int64_t> last_analyzed_at;  // Unix milliseconds
    bool operator==(const QualitySummary&) const = default;
};

constexpr auto describe(wire::Tag<QualitySummary>) {
    using T = QualitySummary;
    return wire::record<T>("QualitySummary", wire::field("verdicts", &T::verdicts),
                           wire::field("lossless", &T::lossless), wire::field("measured", &T::measured),
                           wire::field("last_analyzed_at", &T::last_analyzed_at));
}

// Id, title and verdict always hold a value; the optional fields keep unknown apart from zero or
// empty text.
struct QualityTrack {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::string> artist_name;
    std::optional<std::string> album_title;
    std::optional<std::string> codec;
    std::optional<std::int64_t> bit_depth;
    std::optional<std::int64_t> sample_rate;
    std::optional<std::int64_t> bitrate;
    std::optional<std::string> artwork_path;  // folder/<hash>.<format> when both are known
    std::optional<std::string> artwork_path_1x;
    std::optional<std::string> artwork_path_2x;
    // The defaulted comparison compares this exactly, so two tracks that differ by a rounding
    // error are unequal, and a NaN does not equal itself.
    std::optional<double> cutoff_hz;
    std::string verdict;
    bool operator==(const QualityTrack&) const = default;
};

constexpr auto describe(wire::Tag<QualityTrack>) {
    using T = QualityTrack;
    // The key strings are separate from the member names, so renaming a member leaves the JSON
    // unchanged as long as its string stays.
    return wire::record<T>(
        "QualityTrack", wire::field("id", &T::id), wire::field("title", &T::title),
        wire::field("artist_name", &T::artist_name), wire::field("album_title", &T::album_title),
        wire::field("codec", &T::codec), wire::field("bit_depth", &T::bit_depth),
        wire::field("sample_rate", &T::sample_rate), wire::field("bitrate", &T::bitrate),
        wire::field("artwork_path", &T::artwork_path), wire::field("artwork_path_1x", &T::artwork_path_1x),
        wire::field("artwork_path_2x", &T::artwork_path_2x), wire::field("cutoff_hz", &T::cutoff_hz),
        wire::field("verdict", &T::verdict));
}

// Unlike the other records here it has no operator==, so pages have to be compared field by field.
struct QualityTrackPage {
    // Kept apart from the list; nothing here ties it to items.size().
    std::int64_t total = 0;
    std::vector<QualityTrack> items;
};

constexpr auto describe(wire::Tag<QualityTrackPage>) {
    using T = QualityTrackPage;
    return wire::record<T>("QualityTrackPage", wire::field("total", &T::total), wire::field("items", &T::items));
}

}  // namespace larkspin::library::quality
