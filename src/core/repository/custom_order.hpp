#pragma once
// The order in which a custom smart playlist takes its candidates: the preferred
// entries first (those the pool still holds, in preferred order), then the rest
// of the pool in pool order, never an id twice and never more than the limit.
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

namespace larkspin::custom {

// `Entry` is anything with an integer `id`. Preferred ids outside the pool never
// appear. Never fails.
template <class Entry>
std::vector<std::int64_t> preferred_then_rest(std::span<const Entry> preferred, std::span<const std::int64_t> pool,
                                              std::size_t limit) {
    const std::unordered_set<std::int64_t> in_pool(pool.begin(), pool.end());
    std::unordered_set<std::int64_t> seen;
    std::vector<std::int64_t> out;
    for (const auto& entry : preferred) {
        if (out.size() >= limit) return out;
        const std::int64_t id = entry.id;
        if (in_pool.contains(id) && seen.insert(id).second) out.push_back(id);
    }
    for (const std::int64_t id : pool) {
        if (out.size() >= limit) break;
        if (seen.insert(id).second) out.push_back(id);
    }
    return out;
}

}  // namespace larkspin::custom
