#pragma once
// The names each choice of a description is stored under, in declaration order,
// and the keys of a custom rule tree's records: the tables the reader reads by,
// which the command line's account of the rules is drawn from as well.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/smart_playlists/rules.hpp"
#include "core/wire/describe.hpp"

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

// The keys a node and a predicate are tagged by.
inline constexpr std::string_view kNodeTag = "type";
inline constexpr std::string_view kPredicateTag = "kind";

// The keys of a custom rules record.
inline constexpr std::string_view kTreeKey = "tree";
inline constexpr std::string_view kSortKey = "sort";
inline constexpr std::string_view kLimitKey = "limit";

// What a node holds besides its tag, by node type: its group, its one child or
// its predicate.
enum class NodeMember : std::uint8_t { Children, Child, Predicate };
struct NodeField {
    std::string_view key;
    NodeMember member;
};
inline constexpr std::array<NodeField, 4> kNodeFields = {{{"children", NodeMember::Children},
                                                          {"children", NodeMember::Children},
                                                          {"child", NodeMember::Child},
                                                          {"predicate", NodeMember::Predicate}}};

// The members a predicate carries besides its kind, in the order of the array
// form, and which of Predicate's values each is read into.
enum class ValueMember : std::uint8_t { Text, Key, Integer, Real };
struct ValueField {
    std::string_view key;
    ValueMember member;
};
inline constexpr std::array<ValueField, 1> kTextFields = {{{"value", ValueMember::Text}}};
inline constexpr std::array<ValueField, 1> kIntegerFields = {{{"value", ValueMember::Integer}}};
inline constexpr std::array<ValueField, 1> kRealFields = {{{"value", ValueMember::Real}}};
inline constexpr std::array<ValueField, 1> kKeyFields = {{{"key", ValueMember::Key}}};
inline constexpr std::array<ValueField, 2> kKeyAndTextFields = {{{"key", ValueMember::Key}, {"value", ValueMember::Text}}};

constexpr std::span<const ValueField> value_fields(PredicateValue value) noexcept {
    switch (value) {
    case PredicateValue::None: return {};
    case PredicateValue::Text: return kTextFields;
    case PredicateValue::Integer: return kIntegerFields;
    case PredicateValue::Real: return kRealFields;
    case PredicateValue::Key: return kKeyFields;
    case PredicateValue::KeyAndText: return kKeyAndTextFields;
    }
    return {};
}

// The sort orders as the wire's enumeration reader reads them: a bare name, or an
// object whose only key is the name (the form a generic value tree gives one).
constexpr auto sort_names() {
    wire::EnumDesc<CustomSort, kSorts.size()> d{"CustomSort", {}, true};
    for (std::size_t i = 0; i < kSorts.size(); ++i)
        d.entries[i] = {static_cast<CustomSort>(i), kSorts[i]};
    return d;
}
inline constexpr auto kSortNames = sort_names();

}  // namespace larkspin::smart_playlists::names
