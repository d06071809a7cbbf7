#pragma once
// What a smart playlist is, as stored in playlist.smart_rules: either the key of a
// generated mix (which generator owns the row, with which slot or id) or a custom
// rule tree with an optional sort order and size limit.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace larkspin::smart_playlists {

// One leaf test. The order is the stored form's and is relied on by callers that
// number the predicates.
enum class PredicateKind : std::uint8_t {
    TitleContains,
    ArtistContains,
    AlbumContains,
    GenreIs,
    YearMin,
    YearMax,
    BpmMin,
    BpmMax,
    DurationMinMs,
    DurationMaxMs,
    Format,
    HiRes,
    FakeLossless,
    Liked,
    RatingMin,
    PlayCountMin,
    PlayCountMax,
    PlayedInLastDays,
    AddedInLastDays,
    SampleRateMin,
    BitDepthMin,
    DiscNumberIs,
    PathContains,
    TagPresent,
    TagContains,
};

// Which value member a predicate carries.
enum class PredicateValue : std::uint8_t { None, Text, Integer, Real, Key, KeyAndText };

PredicateValue value_of(PredicateKind kind) noexcept;

// Only the members `value_of(kind)` names are meaningful; the others stay at their
// defaults so that equal predicates compare equal.
struct Predicate {
    PredicateKind kind = PredicateKind::Liked;
    std::string text;       // Text, and the value of KeyAndText
    std::string key;        // Key, KeyAndText
    std::int64_t integer = 0;
    double real = 0.0;

    bool operator==(const Predicate&) const = default;
};

enum class NodeType : std::uint8_t { All, Any, Not, Leaf };

// A node owns its children, so copying a tree copies it whole.
struct RuleNode {
    NodeType type = NodeType::All;
    std::vector<RuleNode> children;  // All/Any: the group in order; Not: exactly one
    Predicate predicate;             // Leaf only

    static RuleNode all(std::vector<RuleNode> children = {});
    static RuleNode any(std::vector<RuleNode> children = {});
    static RuleNode negate(RuleNode child);
    static RuleNode leaf(Predicate predicate);

    // True when what the tree selects changes with the current time alone.
    bool depends_on_time() const;

    bool operator==(const RuleNode&) const = default;
};

enum class CustomSort : std::uint8_t { AddedDesc, AddedAsc, YearDesc, YearAsc, TitleAsc, ArtistAsc, Random };

inline constexpr std::int64_t kMaxCustomLimit = 5000;

struct RawCustomRules;

struct CustomRules {
    RuleNode tree;
    std::optional<CustomSort> sort;
    std::optional<std::int64_t> limit;

    // 1..5000: an absent limit keeps 5000, anything below 2 keeps one track.
    std::int64_t effective_limit() const noexcept;
    std::int64_t kept_count(std::int64_t matching) const noexcept;

    // The read form's tree when it has one, else the tree its flat keys describe;
    // sort and limit as given.
    static CustomRules from_raw(RawCustomRules raw);

    bool operator==(const CustomRules&) const = default;
};

// The flat form older builds wrote; still read, never written.
struct RawCustomRules {
    std::optional<RuleNode> tree;
    std::optional<CustomSort> sort;
    std::optional<std::int64_t> limit;
    std::optional<std::string> title_contains;
    std::optional<std::string> artist_contains;
    std::optional<std::string> album_contains;
    std::optional<std::vector<std::int64_t>> genre_ids;
    std::optional<std::int64_t> year_min;
    std::optional<std::int64_t> year_max;
    std::optional<double> bpm_min;
    std::optional<double> bpm_max;
    std::optional<std::int64_t> duration_min_ms;
    std::optional<std::int64_t> duration_max_ms;
    std::optional<std::vector<std::string>> formats;
    std::optional<bool> hi_res_only;
    std::optional<bool> liked_only;
    std::optional<std::int64_t> rating_min;

    // The all-group the flat keys describe (an empty group matches every track).
    RuleNode legacy_tree() const;
};

struct DailyMix {
    std::uint8_t slot = 0;
    bool album_mode = false;
    bool operator==(const DailyMix&) const = default;
};
struct OnRepeat {
    bool operator==(const OnRepeat&) const = default;
};
struct GenreMix {
    std::int64_t genre_id = 0;
    bool operator==(const GenreMix&) const = default;
};
struct DecadeMix {
    std::int64_t decade = 0;
    bool operator==(const DecadeMix&) const = default;
};
struct ArtistMix {
    std::int64_t artist_id = 0;
    bool operator==(const ArtistMix&) const = default;
};
struct ReleaseRadar {
    bool operator==(const ReleaseRadar&) const = default;
};
struct Custom {
    CustomRules rules;
    bool operator==(const Custom&) const = default;
};

using SmartPlaylistRules = std::variant<DailyMix, OnRepeat, GenreMix, DecadeMix, ArtistMix, ReleaseRadar, Custom>;

}  // namespace larkspin::smart_playlists
