#pragma once
// The statement of the advanced track search, built clause by clause from the
// filters with every value bound: no filter text reaches the SQL.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "app/library/search/search_filters.hpp"

namespace larkspin::library::track_search {

inline constexpr int kAdvancedSearchLimit = 200;

using SearchValue = std::variant<std::string, std::int64_t, double>;

struct AdvancedSearchStatement {
    std::string sql;
    std::vector<SearchValue> values;  // in placeholder order
};

// What the filters select: whether the text goes through the full-text index,
// and the condition lines that follow "WHERE t.is_available = 1" (each starting
// with "  AND " and ending with a line break) over `t`, `al` (album) and, in
// full-text mode, `track_fts`, with their values in placeholder order.
struct AdvancedSearchConditions {
    bool full_text = false;
    std::string lines;
    std::vector<SearchValue> values;
};

AdvancedSearchConditions advanced_search_conditions(const SearchFilters& filters);

// TrackDto rows of the available tracks that pass every filter: by full-text
// rank when all query terms have three characters or more, else (LIKE groups, or
// no query) by primary artist, album, disc, track and title; at most 200.
AdvancedSearchStatement advanced_search_statement(const SearchFilters& filters);
// The same from the filters' conditions already worked out.
AdvancedSearchStatement advanced_search_statement(AdvancedSearchConditions conditions);

}  // namespace larkspin::library::track_search
