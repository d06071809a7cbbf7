/*
 * Sorts the pairs and walks them once, growing one chain of ids and storing it at each gap wider
 * than the tolerance.
 */
#include "app/library/inventory/duration_clusters.hpp"

#include <algorithm>

namespace larkspin::library::inventory {

std::vector<std::vector<std::int64_t>> duration_clusters(std::vector<std::pair<std::int64_t, std::int64_t>> pairs,
                                                         std::int64_t tolerance) {
    std::vector<std::vector<std::int64_t>> out;
    if (pairs.size() < 2) return out;
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    std::vector<std::int64_t> chain{pairs.front().first};
    const auto close_chain = [&] {
        if (chain.size() >= 2) out.push_back(std::move(chain));
        // A moved-from vector has no guaranteed contents, so it is emptied before reuse.
        chain.clear();
    };
    for (std::size_t i = 1; i < pairs.size(); ++i) {
        // With tolerance 2000, durations 1000, 2900 and 4800 form one chain, and 7000 starts the
        // next.
        if (pairs[i].second - pairs[i - 1].second > tolerance) close_chain();
        chain.push_back(pairs[i].first);
    }
    close_chain();
    return out;
}

}  // namespace larkspin::library::inventory
