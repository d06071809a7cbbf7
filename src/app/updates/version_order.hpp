#pragma once
// Comparing release versions (semantic versions, build metadata ignored) and
// keeping the update candidates that offer the newest one.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/updates/update_candidate.hpp"

namespace larkspin::updater {

// True when `candidate` has higher precedence than `reference`. A candidate that
// does not parse is never newer; one that parses is newer than a reference that
// does not. "v1.0.0", " 1.0.0", "1.0" and "01.0.0" do not parse.
bool is_newer_version(std::string_view candidate, std::string_view reference);

// The indices in [first, last), in increasing order, whose version the one at
// `newest` is not newer than: the ties with the newest.
std::vector<std::size_t> newest_indices(std::span<const std::string> versions, std::size_t newest, std::size_t first,
                                        std::size_t last);

// The candidates at `indices`, in that order; each slot is emptied when taken and
// an index whose slot is already empty (or out of range) is skipped.
std::vector<UpdateCandidate> take_candidates(std::vector<std::optional<UpdateCandidate>>& slots,
                                             std::span<const std::size_t> indices);

// The candidates offering the newest version, in their order: the first of equal
// versions counts as the newest, and every tie with it is kept.
std::vector<UpdateCandidate> keep_newest(std::vector<UpdateCandidate> found);

}  // namespace larkspin::updater
