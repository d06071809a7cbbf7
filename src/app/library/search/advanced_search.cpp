/*
 * Translates search filters into SQL condition lines and a parallel list of values, then wraps
 * them in a complete statement. Each filter adds its placeholders and its values in the same step,
 * since binding relies on both being in the same order. The query text decides between the
 * full-text index and LIKE groups, and that choice also sets the FROM clause and the sort order of
 * the final statement.
 */
#include "app/library/search/advanced_search.hpp"

#include <string>
#include <string_view>

#include "app/library/search/search_text.hpp"
#include "core/repository/like_pattern.hpp"
#include "core/repository/track_dto.hpp"

namespace larkspin::library::track_search {

namespace {

// browse_order_window.cpp sorts by these same keys before its tie order, so the two have to change
// together.
constexpr std::string_view kAdvancedBrowseOrder =
    "ORDER BY ar.canonical_name COLLATE NAME,\n"
    "         al.canonical_title COLLATE NAME,\n"
    "         t.disc_number,\n"
    "         t.track_number,\n"
    "         t.title COLLATE FOLD";

class AdvancedSearchBuilder {
public:
    void set_full_text(bool on) { out_.full_text = on; }
    bool full_text() const { return out_.full_text; }
    void line(std::string_view text) {
        out_.lines += text;
        out_.lines += '\n';
    }
    // For lines with exactly one `?`; more or fewer would shift every later value.
    template <class V>
    void bound_line(std::string_view text, V value) {
        line(text);
        out_.values.emplace_back(std::move(value));
    }
    void value(SearchValue v) { out_.values.push_back(std::move(v)); }
    AdvancedSearchConditions take() && { return std::move(out_); }

private:
    AdvancedSearchConditions out_;
};

}  // namespace

AdvancedSearchConditions advanced_search_conditions(const SearchFilters& filters) {
    const auto terms = filters.query ? split_terms(*filters.query) : std::nullopt;
    AdvancedSearchBuilder b;
    // One short term sends the whole query to LIKE. Without usable terms neither branch below runs
    // and the text filters nothing.
    b.set_full_text(terms && !terms->has_short_term);

    if (b.full_text()) {
        b.bound_line("  AND track_fts MATCH ?", fts_match_expression(terms->terms));
    } else if (terms) {
        for (const auto& pattern : like_patterns(terms->terms)) {
            b.line(std::string("  AND ") + std::string(kTrackTermLikeGroup));
            // The pattern is repeated once for each placeholder in the LIKE group, so the constant
            // has to equal their number.
            for (int i = 0; i < kTrackTermLikeValues; ++i) b.value(pattern);
        }
    }
    if (filters.genre_ids && !filters.genre_ids->empty()) {
        std::string marks;
        for (std::size_t i = 0; i < filters.genre_ids->size(); ++i) marks += i == 0 ? "?" : ",?";
        // Three ids give "?,?,?". EXISTS keeps a track with several of the chosen genres to one
        // row.
        b.line("  AND EXISTS (SELECT 1 FROM track_genre tg WHERE tg.track_id = t.id AND tg.genre_id IN (" + marks +
               "))");
        for (const auto id : *filters.genre_ids) b.value(id);
    }
    // The track's own year wins over the album's. With neither, the comparison is NULL and the
    // track drops out.
    if (filters.year_min) b.bound_line("  AND COALESCE(t.year, al.year) >= ?", *filters.year_min);
    if (filters.year_max) b.bound_line("  AND COALESCE(t.year, al.year) <= ?", *filters.year_max);
    // Both bounds sit in one EXISTS, so the same analysis row has to meet them; an unanalysed
    // track fails either.
    if (filters.bpm_min || filters.bpm_max) {
        b.line("  AND EXISTS (SELECT 1 FROM track_analysis ta WHERE ta.track_id = t.id");
        if (filters.bpm_min) b.bound_line("           AND ta.bpm >= ?", *filters.bpm_min);
        if (filters.bpm_max) b.bound_line("           AND ta.bpm <= ?", *filters.bpm_max);
        b.line("       )");
    }
    if (filters.duration_min_ms) b.bound_line("  AND t.duration_ms >= ?", *filters.duration_min_ms);
    if (filters.duration_max_ms) b.bound_line("  AND t.duration_ms <= ?", *filters.duration_max_ms);
    if (filters.formats && !filters.formats->empty()) {
        auto clause = codec_clause(*filters.formats);
        b.line("  AND " + clause.sql);
        for (auto& v : clause.values) b.value(std::move(v));
    }
    if (filters.min_sample_rate) b.bound_line("  AND t.sample_rate >= ?", *filters.min_sample_rate);
    if (filters.min_bit_depth) b.bound_line("  AND t.bit_depth >= ?", *filters.min_bit_depth);
    if (filters.hi_res_only.value_or(false)) b.line("  AND t.sample_rate >= 48000 AND t.bit_depth >= 24");
    if (filters.liked_only.value_or(false))
        b.line("  AND EXISTS (SELECT 1 FROM liked_track lt WHERE lt.track_id = t.id)");
    return std::move(b).take();
}

AdvancedSearchStatement advanced_search_statement(const SearchFilters& filters) {
    return advanced_search_statement(advanced_search_conditions(filters));
}

AdvancedSearchStatement advanced_search_statement(AdvancedSearchConditions conditions) {
    AdvancedSearchStatement out;
    const auto line = [&](std::string_view text) {
        out.sql += text;
        out.sql += '\n';
    };
    line(track_sql::kProjection);
    line(conditions.full_text ? "FROM track_fts fts JOIN track t ON t.id = fts.rowid" : "FROM track t");
    line(track_sql::kJoinsAfterTrack);
    line("WHERE t.is_available = 1");
    // The lines carry their own breaks. The fixed text around them must hold no placeholder, as
    // only the conditions' values are handed on.
    out.sql += conditions.lines;
    line(conditions.full_text ? std::string_view("ORDER BY rank") : kAdvancedBrowseOrder);
    // A constant, written into the text rather than bound.
    line("LIMIT " + std::to_string(kAdvancedSearchLimit));
    out.values = std::move(conditions.values);
    return out;
}

}  // namespace larkspin::library::track_search
