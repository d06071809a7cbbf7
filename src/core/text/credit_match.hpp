#pragma once
// Artist-credit matching: the names a credit such as "A feat. B" stands for, the
// candidates that share an artist with it, and the candidate closest in
// duration. Pure functions, any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::matching {

// The comparison form of the whole credit and of every piece it falls into when
// cut (after lower-casing) at ";", ", ", " & ", " feat. ", " feat ", " ft. ",
// " featuring ", " x ", " / " and " with "; sorted by bytes, no empty text, no
// repeat.
std::vector<std::string> artist_variants(std::string_view credit);

// One track offered for an entry.
struct CreditCandidate {
    std::int64_t track_id = 0;
    std::int64_t duration_ms = 0;           // 0 or less: unknown
    std::vector<std::string> artist_forms;  // its artist names, in comparison form
};

// Walks `indices` (positions in `table`) and yields, in order, those whose
// candidate shares an artist with the entry: one of its artist forms equals a
// variant or is a credit extension of one. Holds references to its arguments.
class CandidatesSharingArtist {
public:
    CandidatesSharingArtist(std::span<const std::size_t> indices, const std::vector<std::string>& variants,
                            std::span<const CreditCandidate> table)
        : indices_(indices), variants_(variants), table_(table) {}

    // The next qualifying index, or none once the indices are used up.
    std::optional<std::size_t> next();

private:
    std::span<const std::size_t> indices_;
    std::size_t at_ = 0;
    const std::vector<std::string>& variants_;
    std::span<const CreditCandidate> table_;
};

// The walk over `indices` that yields the candidates sharing an artist with the
// entry whose credit variants are `variants`; it holds references to all three.
inline CandidatesSharingArtist candidates_sharing_artist(std::span<const std::size_t> indices,
                                                         const std::vector<std::string>& variants,
                                                         std::span<const CreditCandidate> table) {
    return CandidatesSharingArtist(indices, variants, table);
}

// Whether `candidate` shares an artist with the entry whose credit variants are
// `variants`.
bool shares_artist(const CreditCandidate& candidate, const std::vector<std::string>& variants);

struct DurationPick {
    std::int64_t distance = 0;  // |candidate - entry| in ms; 0 when either is unknown
    std::int64_t track_id = 0;
    std::size_t index = 0;
};

// `best` replaced by each candidate of `indices` whose (distance, track id) is
// strictly smaller; on a full tie the earlier stays. None only when `best` is
// none and `indices` is empty.
std::optional<DurationPick> closest_by_duration(std::span<const std::size_t> indices, std::optional<DurationPick> best,
                                                std::span<const CreditCandidate> table,
                                                std::optional<std::int64_t> entry_duration_ms);

// The distance closest_by_duration ranks by.
std::int64_t duration_distance(std::int64_t candidate_ms, std::optional<std::int64_t> entry_ms) noexcept;

}  // namespace larkspin::matching
