/*
 * Finds which candidate tracks belong to an entry and picks the one nearest in length.
 * artist_variants turns the entry's credit into a sorted list of names, the walker uses that list
 * to filter indices into a candidate table, and closest_by_duration ranks indices of the same
 * table. Table positions are not bounds-checked, so every index passed in must be valid for the
 * table beside it.
 */
#include "core/text/credit_match.hpp"

#include <algorithm>
#include <array>
#include <tuple>

#include "core/text/name_match.hpp"
#include "core/unicode/case_map.hpp"

namespace larkspin::matching {
namespace {

// The spaces belong to the separators: "a/b" stays whole while "a / b" is cut.
constexpr std::array<std::string_view, 10> kCreditSeparators = {
    ";", ", ", " & ", " feat. ", " feat ", " ft. ", " featuring ", " x ", " / ", " with ",
};

// Pieces are neither trimmed nor dropped when empty: the comparison form does both.
std::vector<std::string> split_each(const std::vector<std::string>& pieces, std::string_view separator) {
    std::vector<std::string> out;
    for (const auto& piece : pieces) {
        std::size_t start = 0;
        for (;;) {
            const auto cut = piece.find(separator, start);
            out.push_back(piece.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
            if (cut == std::string::npos) break;
            start = cut + separator.size();
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> artist_variants(std::string_view credit) {
    // The whole credit is kept beside its pieces, so a name that itself contains a separator can
    // still match.
    std::vector<std::string> variants{name_match::normalize_name(credit)};
    std::vector<std::string> pieces{unicode::to_lower(credit)};
    // Each separator cuts the pieces left by the one before: "a feat. b & c" becomes "a feat. b"
    // and "c", then "a", "b" and "c".
    for (const auto separator : kCreditSeparators) pieces = split_each(pieces, separator);
    for (const auto& piece : pieces) variants.push_back(name_match::normalize_name(piece));
    std::erase_if(variants, [](const std::string& variant) { return variant.empty(); });
    // unique drops only neighbouring repeats, so the sort has to come first.
    std::sort(variants.begin(), variants.end());
    variants.erase(std::unique(variants.begin(), variants.end()), variants.end());
    return variants;
}

bool shares_artist(const CreditCandidate& candidate, const std::vector<std::string>& variants) {
    for (const auto& name : candidate.artist_forms)
        for (const auto& variant : variants)
            if (!variant.empty() && (name == variant || name_match::is_credit_extension(variant, name))) return true;
    return false;
}

std::optional<std::size_t> CandidatesSharingArtist::next() {
    while (at_ < indices_.size()) {
        // Advancing before the test lets the next call resume after the index just returned.
        const std::size_t index = indices_[at_++];
        if (shares_artist(table_[index], variants_)) return index;
    }
    return std::nullopt;
}

// An unknown length costs nothing, so such a candidate ties with an exact match and beats one that
// is 1 ms off.
std::int64_t duration_distance(std::int64_t candidate_ms, std::optional<std::int64_t> entry_ms) noexcept {
    if (candidate_ms <= 0 || !entry_ms) return 0;
    return candidate_ms > *entry_ms ? candidate_ms - *entry_ms : *entry_ms - candidate_ms;
}

std::optional<DurationPick> closest_by_duration(std::span<const std::size_t> indices, std::optional<DurationPick> best,
                                                std::span<const CreditCandidate> table,
                                                std::optional<std::int64_t> entry_duration_ms) {
    for (const std::size_t index : indices) {
        const CreditCandidate& candidate = table[index];
        const DurationPick pick{duration_distance(candidate.duration_ms, entry_duration_ms), candidate.track_id, index};
        // Pairs compare by distance first, then track id: (0, 7) beats (1000, 3), and (0, 3) beats
        // (0, 7).
        if (!best || std::tie(pick.distance, pick.track_id) < std::tie(best->distance, best->track_id)) best = pick;
    }
    return best;
}

}  // namespace larkspin::matching
