#pragma once
// The names each choice of a description is stored under, in declaration order.
#include <array>
#include <string_view>

namespace larkspin::smart_playlists::names {

inline constexpr std::array<std::string_view, 7> kKinds = {"daily_mix",  "on_repeat",     "genre_mix", "decade_mix",
                                                            "artist_mix", "release_radar", "custom"};

inline constexpr std::array<std::string_view, 4> kNodeTypes = {"all", "any", "not", "leaf"};

inline constexpr std::array<std::string_view, 25> kPredicates = {
    "title_contains",  "artist_contains",  "album_contains",      "genre_is",          "year_min",
    "year_max",        "bpm_min",          "bpm_max",             "duration_min_ms",   "duration_max_ms",
    "format",          "hi_res",           "fake_lossless",       "liked",             "rating_min",
    "play_count_min",  "play_count_max",   "played_in_last_days", "added_in_last_days", "sample_rate_min",
    "bit_depth_min",   "disc_number_is",   "path_contains",       "tag_present",       "tag_contains"};

inline constexpr std::array<std::string_view, 7> kSorts = {"added_desc", "added_asc",  "year_desc", "year_asc",
                                                           "title_asc",  "artist_asc", "random"};

// The members' own names, as the reader's errors spell them ("struct variant
// RuleNode::All with 1 element").
inline constexpr std::array<std::string_view, 7> kKindVariants = {"DailyMix",  "OnRepeat",     "GenreMix", "DecadeMix",
                                                                   "ArtistMix", "ReleaseRadar", "Custom"};

inline constexpr std::array<std::string_view, 4> kNodeVariants = {"All", "Any", "Not", "Leaf"};

inline constexpr std::array<std::string_view, 25> kPredicateVariants = {
    "TitleContains", "ArtistContains", "AlbumContains",    "GenreIs",         "YearMin",
    "YearMax",       "BpmMin",         "BpmMax",           "DurationMinMs",   "DurationMaxMs",
    "Format",        "HiRes",          "FakeLossless",     "Liked",           "RatingMin",
    "PlayCountMin",  "PlayCountMax",   "PlayedInLastDays", "AddedInLastDays", "SampleRateMin",
    "BitDepthMin",   "DiscNumberIs",   "PathContains",     "TagPresent",      "TagContains"};

}  // namespace larkspin::smart_playlists::names
