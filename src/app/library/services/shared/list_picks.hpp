#pragma once
// Small counting and clamping routines that several commands share.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace larkspin::library {

namespace queue_edit {

// `value` held inside [0, max]; `max` is never negative.
constexpr std::int64_t clamp_index(std::int64_t value, std::int64_t max) {
    if (value < 0) return 0;
    return value > max ? max : value;
}

}  // namespace queue_edit

namespace reconciliation {

// The number of links (anything with a `status` text) whose status is exactly
// "confirmed"; the comparison is by bytes.
template <class Link>
std::size_t count_confirmed(const std::vector<Link>& links) {
    std::size_t count = 0;
    for (const auto& link : links) {
        if (std::string_view(link.status) == "confirmed") ++count;
    }
    return count;
}

}  // namespace reconciliation

// The references of the candidates from `start` on whose taken flag is false, in
// candidate order: the candidates that no pairing took.
// `taken` runs parallel to `candidates`.
template <class Candidate>
std::vector<const Candidate*> skip_taken(const std::vector<Candidate>& candidates, const std::vector<bool>& taken,
                                         std::size_t start) {
    std::vector<const Candidate*> out;
    for (std::size_t i = start; i < candidates.size(); ++i) {
        if (i < taken.size() && taken[i]) continue;
        out.push_back(&candidates[i]);
    }
    return out;
}

}  // namespace larkspin::library
