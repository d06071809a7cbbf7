/*
 * Prepares the two inputs of a name search: typed text becomes a needle, and a requested count
 * becomes a bounded limit.
 */
#include "app/library/browse/name_search.hpp"

#include <algorithm>

#include "core/canonical/names.hpp"

namespace larkspin::library::browse {

namespace {
constexpr std::int64_t kNameSearchDefaultLimit = 8;
constexpr std::int64_t kNameSearchMaxLimit = 50;
}  // namespace

std::string search_needle(std::string_view query) { return canonical::canonicalize(canonical::trim(query)); }

std::int64_t search_limit(std::optional<std::int64_t> limit) {
    // Asking for 0 gives 1, asking for 200 gives 50.
    return std::clamp<std::int64_t>(limit.value_or(kNameSearchDefaultLimit), 1, kNameSearchMaxLimit);
}

}  // namespace larkspin::library::browse
