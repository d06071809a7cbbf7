#pragma once
// The filters of the advanced track search, as the interface sends them. Every
// key is optional (absent or null adds no condition); unknown keys are ignored;
// a key given twice is refused by the reader.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/wire/describe.hpp"

namespace larkspin::library {

struct SearchFilters {
    std::optional<std::string> query;
    std::optional<std::vector<std::int64_t>> genre_ids;
    std::optional<std::int64_t> year_min;  // the track's year, else its album's
    std::optional<std::int64_t> year_max;
    std::optional<double> bpm_min;  // needs an analysis row
    std::optional<double> bpm_max;
    std::optional<std::int64_t> duration_min_ms;
    std::optional<std::int64_t> duration_max_ms;
    std::optional<std::vector<std::string>> formats;
    std::optional<std::int64_t> min_sample_rate;
    std::optional<std::int64_t> min_bit_depth;
    std::optional<bool> hi_res_only;
    std::optional<bool> liked_only;

    bool operator==(const SearchFilters&) const = default;
};

constexpr auto describe(wire::Tag<SearchFilters>) {
    using T = SearchFilters;
    // Every filter defaults to none, so the array form may stop after any element.
    return wire::record<T>(
        "SearchFilters", wire::field("query", &T::query).default_init(),
        wire::field("genre_ids", &T::genre_ids).default_init(), wire::field("year_min", &T::year_min).default_init(),
        wire::field("year_max", &T::year_max).default_init(), wire::field("bpm_min", &T::bpm_min).default_init(),
        wire::field("bpm_max", &T::bpm_max).default_init(),
        wire::field("duration_min_ms", &T::duration_min_ms).default_init(),
        wire::field("duration_max_ms", &T::duration_max_ms).default_init(),
        wire::field("formats", &T::formats).default_init(),
        wire::field("min_sample_rate", &T::min_sample_rate).default_init(),
        wire::field("min_bit_depth", &T::min_bit_depth).default_init(),
        wire::field("hi_res_only", &T::hi_res_only).default_init(),
        wire::field("liked_only", &T::liked_only).default_init());
}

}  // namespace larkspin::library
