/*
 * Builds the shared tail of the candidate WHERE clause as text with placeholders. The caller's SQL
 * must name the track table t and bind its values in the order the placeholders appear.
 */
#include "app/queue/autoplay/candidate_filter.hpp"

#include <string_view>

#include "core/db/placeholders.hpp"

namespace larkspin::autoplay {
namespace {

constexpr std::string_view kCandidateAvailableNotQueued =
    " AND t.is_available = 1\n          AND t.id NOT IN (SELECT track_id FROM queue_item)";
constexpr std::string_view kCandidateNotPlayedSince =
    " AND NOT EXISTS (SELECT 1 FROM play_event pe\n                               WHERE pe.track_id = t.id AND "
    "pe.played_at >= ?)";

}  // namespace

std::string candidate_filter(std::size_t excluded_count, bool exclude_recent) {
    std::string sql(kCandidateAvailableNotQueued);
    if (exclude_recent) sql += kCandidateNotPlayedSince;
    // With no exclusions the clause is left out, so no empty list is written.
    if (excluded_count > 0) {
        sql += " AND t.id NOT IN (";
        sql += db::question_marks(excluded_count);
        sql += ')';
    }
    return sql;
}

}  // namespace larkspin::autoplay
