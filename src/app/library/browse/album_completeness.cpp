/*
 * Judges an album's numbering from the numbers its tracks carry. `album_completeness` reads the
 * available tracks into slots; `compute_completeness` groups them by disc, gathers album-wide
 * figures, then walks the discs in ascending order to find gaps. The figures must be complete
 * before the walk, since whether a disc's total counts depends on the whole album. Missing discs
 * are looked for only when at least one disc could be judged.
 */
#include "app/library/browse/album_completeness.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/db/pool.hpp"
#include "core/db/row.hpp"

namespace larkspin::library::inventory {

namespace {

// Also bounds the work: the loops over expected tracks and discs never run past this number,
// whatever a tag claims.
constexpr std::int64_t kCompletenessMaxNumber = 9999;
constexpr std::string_view kCompletenessColumns = "album_id, disc_number, track_number, track_total, disc_total, id";

// The ordered set counts copies of one track number once and keeps the smallest and greatest at
// its ends.
struct CompletenessDisc {
    std::set<std::int64_t> numbers;
    std::optional<std::int64_t> track_total;
    bool unnumbered = false;
    // Once two rows of the disc name different totals, the disc has none for good.
    bool totals_disagree = false;
};

std::optional<std::int64_t> completeness_valid(const std::optional<std::int64_t>& n) {
    if (n && *n >= 1 && *n <= kCompletenessMaxNumber) return n;
    return std::nullopt;
}

void add_completeness_row(CompletenessDisc& disc, const CompletenessSlot& row) {
    // One absent or out-of-range track number is enough to keep the whole disc from being judged.
    if (const auto track = completeness_valid(row.track_number)) disc.numbers.insert(*track);
    else disc.unnumbered = true;
    if (const auto total = completeness_valid(row.track_total)) {
        if (disc.track_total && *disc.track_total != *total) {
            disc.track_total.reset();
            disc.totals_disagree = true;
        } else if (!disc.totals_disagree) {
            disc.track_total = total;
        }
    }
}

}  // namespace

DiscLayout compute_completeness(const std::vector<CompletenessSlot>& rows) {
    std::map<std::int64_t, CompletenessDisc> discs;
    std::optional<std::int64_t> album_disc_total;
    for (const auto& row : rows) {
        add_completeness_row(discs[completeness_valid(row.disc_number).value_or(1)], row);
        if (const auto total = completeness_valid(row.disc_total))
            album_disc_total = std::max(album_disc_total.value_or(0), *total);
    }

    const auto disc_count = static_cast<std::int64_t>(discs.size());
    std::int64_t album_greatest = 0;
    std::int64_t numbered_count = 0;
    for (const auto& [number, disc] : discs) {
        if (!disc.numbers.empty()) album_greatest = std::max(album_greatest, *disc.numbers.rbegin());
        numbered_count += static_cast<std::int64_t>(disc.numbers.size());
    }

    DiscLayout out;
    bool judged = false;
    // The previous disc walked that had numbers: its number and greatest number.
    std::optional<std::pair<std::int64_t, std::int64_t>> previous;
    for (const auto& [number, disc] : discs) {
        if (disc.numbers.empty()) {
            previous.reset();
            continue;
        }
        const std::int64_t smallest = *disc.numbers.begin();
        const std::int64_t greatest = *disc.numbers.rbegin();
        // Disc 1 is expected to start at 1, a later disc at its own smallest number unless the
        // disc right before it has numbers. With disc 1 ending at 10, a disc 2 holding 12 and 13
        // starts at 11, so 11 is missing; one holding 2 to 5 starts at 1, so 1 is missing.
        std::int64_t first = number < 2 ? 1 : smallest;
        // Numbering that runs on across discs: disc 2 may start where disc 1 ended.
        if (previous && previous->first == number - 1) first = previous->second < smallest ? previous->second + 1 : 1;
        // Recorded before the checks below, so a disc that is not judged can still anchor the next
        // one.
        previous = {number, greatest};
        if (disc.unnumbered || disc.numbers.size() < 2) continue;

        std::int64_t last = greatest;
        // Say disc 1 holds 1 to 10 and disc 2 holds 1 to 12. A total of 12 on disc 1 makes 11 and
        // 12 missing; a total of 22 is the count of both discs and is ignored, as is a total below
        // the disc's greatest number.
        if (disc.track_total && *disc.track_total >= greatest) {
            const std::int64_t total = *disc.track_total;
            // A total equal to the count of all numbered tracks reads as the whole
            // album's total and says nothing about one disc of several.
            if (disc_count < 2 || total == greatest || (total <= album_greatest && total != numbered_count))
                last = total;
        }
        std::vector<std::int64_t> missing;
        std::int64_t present = 0;
        for (std::int64_t n = first; n <= last; ++n) {
            if (disc.numbers.contains(n)) ++present;
            else missing.push_back(n);
        }
        // Too sparse to judge: more gaps than numbers.
        if (static_cast<std::int64_t>(missing.size()) > static_cast<std::int64_t>(disc.numbers.size())) continue;
        // Set for a complete disc too, as that is evidence enough to look for missing discs.
        judged = true;
        if (missing.empty()) continue;
        // Must be read before `missing` is moved. On a single disc, 1, 2, 4, 5 lack only 3, which
        // lies inside; a total of 6 makes 6 missing too, and that is an end.
        const bool at_the_ends = missing.front() == first || missing.back() == last;
        out.discs.push_back(DiscTracks{number, std::move(missing), at_the_ends});
    }

    if (judged && !discs.empty()) {
        // Keys of `discs` lie in 1 to 9999, so `top - disc_count` is exactly the number of missing
        // discs. Discs 1, 2 and 4 give 4 - 3 = 1, and disc 3 is reported.
        std::int64_t top = discs.rbegin()->first;
        if (album_disc_total && *album_disc_total > top) top = *album_disc_total;
        // Report missing discs only when fewer are missing than present.
        if (top - disc_count <= disc_count) {
            for (std::int64_t n = 1; n <= top; ++n)
                if (!discs.contains(n)) out.missing_discs.push_back(n);
        }
    }
    return out;
}

bool DiscLayout::misses_tracks() const {
    return !missing_discs.empty() ||
           std::any_of(discs.begin(), discs.end(), [](const DiscTracks& gap) { return gap.at_the_ends; });
}

tl::expected<CompletenessSlot, DatabaseError> completeness_slot_from_row(const db::SqliteStatement& row) {
    CompletenessSlot out;
    for (auto [name, field] : {std::pair{"disc_number", &CompletenessSlot::disc_number},
                               std::pair{"track_number", &CompletenessSlot::track_number},
                               std::pair{"track_total", &CompletenessSlot::track_total},
                               std::pair{"disc_total", &CompletenessSlot::disc_total}}) {
        auto value = db::column<std::optional<std::int64_t>>(row, name);
        if (!value) return tl::unexpected(value.error());
        out.*field = *value;
    }
    return out;
}

tl::expected<DiscLayout, AppError> album_completeness(db::Pool& pool, std::int64_t album_id) {
    const std::string sql =
        fmt::format("SELECT {} FROM track WHERE album_id = ? AND is_available = 1", kCompletenessColumns);
    auto rows = pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::vector<CompletenessSlot>, DatabaseError> {
            auto stmt = conn.bound(sql, album_id);
            if (!stmt) return tl::unexpected(stmt.error());
            std::vector<CompletenessSlot> out;
            for (;;) {
                auto more = (*stmt)->step();
                if (!more) return tl::unexpected(more.error());
                if (!*more) return out;
                auto row = completeness_slot_from_row(**stmt);
                if (!row) return tl::unexpected(row.error());
                out.push_back(*row);
            }
        });
    if (!rows) return tl::unexpected(AppError(std::move(rows.error())));
    // An album without available tracks gives an empty layout, not an error.
    return compute_completeness(*rows);
}

}  // namespace larkspin::library::inventory
