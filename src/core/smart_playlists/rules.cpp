/*
 * Turns the two forms in which custom rules arrive, a ready tree or a set of flat keys, into one
 * CustomRules record, and answers a few questions about the result. from_raw is the entry: it
 * takes the tree as it is or has legacy_tree build one from small leaf helpers. The limit is
 * stored unchanged and bounded only when effective_limit or kept_count is asked. value_of ties
 * each predicate kind to the value members that count for it, which the reader and the help text
 * both follow.
 */
#include "core/smart_playlists/rules.hpp"

#include <algorithm>
#include <utility>

#include "core/text/unicode_space.hpp"

namespace larkspin::smart_playlists {

// The default branch covers the thirteen kinds that hold a whole number, from GenreIs to
// DiscNumberIs. A newly added kind also lands there without a compiler warning, so one that
// carries anything else needs its own case here.
PredicateValue value_of(PredicateKind kind) noexcept {
    switch (kind) {
    case PredicateKind::TitleContains:
    case PredicateKind::ArtistContains:
    case PredicateKind::AlbumContains:
    case PredicateKind::Format:
    case PredicateKind::PathContains: return PredicateValue::Text;
    case PredicateKind::BpmMin:
    case PredicateKind::BpmMax: return PredicateValue::Real;
    case PredicateKind::HiRes:
    case PredicateKind::FakeLossless:
    case PredicateKind::Liked: return PredicateValue::None;
    case PredicateKind::TagPresent: return PredicateValue::Key;
    case PredicateKind::TagContains: return PredicateValue::KeyAndText;
    default: return PredicateValue::Integer;
    }
}

RuleNode RuleNode::all(std::vector<RuleNode> children) {
    return RuleNode{NodeType::All, std::move(children), {}};
}

RuleNode RuleNode::any(std::vector<RuleNode> children) {
    return RuleNode{NodeType::Any, std::move(children), {}};
}

// The child goes in through push_back because that moves it; a braced list for the vector would
// copy the whole subtree.
RuleNode RuleNode::negate(RuleNode child) {
    RuleNode node{NodeType::Not, {}, {}};
    node.children.push_back(std::move(child));
    return node;
}

RuleNode RuleNode::leaf(Predicate predicate) {
    return RuleNode{NodeType::Leaf, {}, std::move(predicate)};
}

// Walks the tree until the first leaf that counts back a number of days. Negation does not remove
// the dependency, so Not is handled like the groups, and an empty group gives false.
bool RuleNode::depends_on_time() const {
    switch (type) {
    case NodeType::Leaf:
        return predicate.kind == PredicateKind::PlayedInLastDays || predicate.kind == PredicateKind::AddedInLastDays;
    case NodeType::Not:
    case NodeType::All:
    case NodeType::Any:
        return std::any_of(children.begin(), children.end(), [](const RuleNode& c) { return c.depends_on_time(); });
    }
    return false;
}

std::int64_t CustomRules::effective_limit() const noexcept {
    if (!limit)
        return kMaxCustomLimit;
    // Zero and negative limits become 1 and 9000 becomes 5000. The explicit template argument is
    // needed because the literal 1 is an int and clamp wants one type for all three arguments.
    return std::clamp<std::int64_t>(*limit, 1, kMaxCustomLimit);
}

// With a limit of 50, 12 matches keep 12 and 80 keep 50; with no limit, 8000 matches keep 5000.
std::int64_t CustomRules::kept_count(std::int64_t matching) const noexcept {
    return std::min(matching, effective_limit());
}

namespace {

// This and the two helpers below start from a default Predicate and set just the kind and its own
// value member, which keeps the unused members equal in comparisons.
Predicate text_predicate(PredicateKind kind, std::string text) {
    Predicate p;
    p.kind = kind;
    p.text = std::move(text);
    return p;
}

Predicate integer_predicate(PredicateKind kind, std::int64_t value) {
    Predicate p;
    p.kind = kind;
    p.integer = value;
    return p;
}

Predicate real_predicate(PredicateKind kind, double value) {
    Predicate p;
    p.kind = kind;
    p.real = value;
    return p;
}

// A filter that is absent, empty or only white space adds no leaf, so it does not narrow the
// playlist. "  moon " becomes a leaf for "moon"; the trimmed view points into the optional's
// string, hence the copy.
void add_trimmed_contains(std::vector<RuleNode>& out, PredicateKind kind, const std::optional<std::string>& value) {
    if (!value)
        return;
    const std::string_view trimmed = text::trim_white_space(*value);
    if (!trimmed.empty())
        out.push_back(RuleNode::leaf(text_predicate(kind, std::string(trimmed))));
}

}  // namespace

RuleNode RawCustomRules::legacy_tree() const {
    std::vector<RuleNode> children;
    add_trimmed_contains(children, PredicateKind::TitleContains, title_contains);
    add_trimmed_contains(children, PredicateKind::ArtistContains, artist_contains);
    add_trimmed_contains(children, PredicateKind::AlbumContains, album_contains);
    // Genre ids 3 and 7 become one Any group inside the outer All group, so either genre will do
    // while the other filters still apply. An empty list adds no group, just like an absent one.
    if (genre_ids && !genre_ids->empty()) {
        std::vector<RuleNode> genres;
        for (std::int64_t id : *genre_ids)
            genres.push_back(RuleNode::leaf(integer_predicate(PredicateKind::GenreIs, id)));
        children.push_back(RuleNode::any(std::move(genres)));
    }
    // These tests ask whether the key was present, not whether it is nonzero: a stored 0 still
    // makes a leaf.
    if (year_min)
        children.push_back(RuleNode::leaf(integer_predicate(PredicateKind::YearMin, *year_min)));
    if (year_max)
        children.push_back(RuleNode::leaf(integer_predicate(PredicateKind::YearMax, *year_max)));
    if (bpm_min)
        children.push_back(RuleNode::leaf(real_predicate(PredicateKind::BpmMin, *bpm_min)));
    if (bpm_max)
        children.push_back(RuleNode::leaf(real_predicate(PredicateKind::BpmMax, *bpm_max)));
    if (duration_min_ms)
        children.push_back(RuleNode::leaf(integer_predicate(PredicateKind::DurationMinMs, *duration_min_ms)));
    if (duration_max_ms)
        children.push_back(RuleNode::leaf(integer_predicate(PredicateKind::DurationMaxMs, *duration_max_ms)));
    // Formats are grouped like the genres, but each name is taken as stored, without the trimming
    // the contains filters get.
    if (formats && !formats->empty()) {
        std::vector<RuleNode> any_format;
        for (const std::string& name : *formats)
            any_format.push_back(RuleNode::leaf(text_predicate(PredicateKind::Format, name)));
        children.push_back(RuleNode::any(std::move(any_format)));
    }
    // False means the same as absent here: it adds no leaf instead of asking for the opposite.
    if (hi_res_only.value_or(false))
        children.push_back(RuleNode::leaf(Predicate{PredicateKind::HiRes}));
    if (liked_only.value_or(false))
        children.push_back(RuleNode::leaf(Predicate{PredicateKind::Liked}));
    // A minimum of zero or below adds no leaf, unlike the year, tempo and duration bounds.
    if (rating_min && *rating_min > 0)
        children.push_back(RuleNode::leaf(integer_predicate(PredicateKind::RatingMin, *rating_min)));
    return RuleNode::all(std::move(children));
}

CustomRules CustomRules::from_raw(RawCustomRules raw) {
    CustomRules rules;
    // A present tree wins outright and the flat keys beside it are dropped, not merged. raw is the
    // function's own copy, so the tree can be moved out of it.
    rules.tree = raw.tree ? std::move(*raw.tree) : raw.legacy_tree();
    rules.sort = raw.sort;
    rules.limit = raw.limit;
    return rules;
}

}  // namespace larkspin::smart_playlists
