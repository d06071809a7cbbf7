/*
 * Finds artist rows whose name is a list of several artists. On one pooled connection it reads the
 * credited artists with a separator in their name, then the user's dismissals, then an index of
 * canonical names, and stops early when there is no candidate. Each candidate that was not
 * dismissed is split into parts, the parts are looked up in the index, and the candidates that
 * qualify are sorted for display.
 */
#include "app/library/inventory/phantom_artists.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "app/preferences/setting_read.hpp"
#include "core/canonical/names.hpp"
#include "core/db/pool.hpp"
#include "core/db/row.hpp"
#include "core/db/single_value.hpp"
#include "core/text/unicode_space.hpp"
#include "core/unicode/case_map.hpp"
#include "core/wire/codec.hpp"

namespace larkspin::library::inventory {

namespace {

// UTF-8 byte strings of different lengths: one byte for the comma, three for each of the others.
// The candidate query repeats the same four in its instr tests, so the two lists must change
// together; a separator added only here would not bring in names that contain no other one.
constexpr std::array<std::string_view, 4> kNameSeparators = {",", "\xEF\xBC\x8C", "\xE3\x80\x81", "\xEF\xBD\xA4"};

// The inner joins leave out artists without an available track. DISTINCT keeps a track credited
// twice to the same artist from counting twice.
constexpr std::string_view kPhantomCandidatesSql =
    "SELECT a.id, a.name, a.canonical_name, COUNT(DISTINCT t.id) AS track_count FROM artist a "
    "JOIN track_artist ta ON ta.artist_id = a.id "
    "JOIN track t ON t.id = ta.track_id AND t.is_available = 1 "
    "WHERE instr(a.name, ',') > 0 OR instr(a.name, '\xEF\xBC\x8C') > 0 OR instr(a.name, '\xE3\x80\x81') > 0 "
    "OR instr(a.name, '\xEF\xBD\xA4') > 0 "
    "GROUP BY a.id";
constexpr std::string_view kArtistIndexSql = "SELECT canonical_name, id FROM artist";

struct PhantomCandidateRow {
    std::int64_t id = 0;
    std::string name;
    std::string canonical_name;
    std::int64_t track_count = 0;
};

constexpr auto describe(wire::Tag<PhantomCandidateRow>) {
    using T = PhantomCandidateRow;
    return wire::record<T>("PhantomCandidateRow", wire::field("id", &T::id), wire::field("name", &T::name),
                           wire::field("canonical_name", &T::canonical_name),
                           wire::field("track_count", &T::track_count));
}

struct ArtistIndexRow {
    std::string canonical_name;
    std::int64_t id = 0;
};

constexpr auto describe(wire::Tag<ArtistIndexRow>) {
    using T = ArtistIndexRow;
    return wire::record<T>("ArtistIndexRow", wire::field("canonical_name", &T::canonical_name),
                           wire::field("id", &T::id));
}

// The parts of a name between separators, trimmed, empty parts dropped.
std::vector<std::string> phantom_name_parts(std::string_view name) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    const auto take = [&](std::size_t end) {
        const std::string_view part = text::trim_white_space(name.substr(start, end - start));
        if (!part.empty()) parts.emplace_back(part);
    };
    // Stepping by bytes is enough, because in UTF-8 one encoded character cannot match in the
    // middle of another. No separator is a prefix of another, so at most one matches and the inner
    // loop needs no break. "A, B,,C" gives A, B and C: the empty part between the two commas is
    // dropped in `take`.
    for (std::size_t at = 0; at < name.size();) {
        std::size_t separator = 0;
        for (const auto sep : kNameSeparators)
            if (name.compare(at, sep.size(), sep) == 0) separator = sep.size();
        if (separator == 0) {
            ++at;
            continue;
        }
        take(at);
        at += separator;
        start = at;
    }
    // The text after the last separator has no separator to end it, so it is taken here; without
    // any separator this is the whole name.
    take(name.size());
    return parts;
}

// Unreadable or missing settings are no dismissals.
std::vector<std::string> dismissed_names(const std::optional<std::string>& value) {
    if (!value) return {};
    auto parsed = wire::from_json<std::vector<std::string>>(*value);
    return parsed ? std::move(*parsed) : std::vector<std::string>{};
}

std::size_t matched_fragments(const PhantomArtist& artist) {
    return static_cast<std::size_t>(std::count_if(artist.fragments.begin(), artist.fragments.end(),
                                                  [](const PhantomFragment& f) { return f.artist_id.has_value(); }));
}

// Takes the row by value and moves its strings into `out`, so the steps below read the name and
// canonical name from there and not from the emptied row.
std::optional<PhantomArtist> judge_candidate(PhantomCandidateRow row,
                                             const std::unordered_map<std::string, std::int64_t>& index) {
    PhantomArtist out{row.id, std::move(row.name), std::move(row.canonical_name), row.track_count, {}};
    std::vector<std::string> keys;
    for (auto& part : phantom_name_parts(out.name)) {
        std::string key = canonical::canonicalize(part);
        PhantomFragment fragment{std::move(part), std::nullopt};
        // A part whose key leads back to the candidate itself stays unmatched, since only another
        // artist row counts.
        if (const auto found = index.find(key); found != index.end() && found->second != out.id)
            fragment.artist_id = found->second;
        out.fragments.push_back(std::move(fragment));
        keys.push_back(std::move(key));
    }
    // Only distinct keys decide, while the fragments keep repeats. Parts A, B, A leave two keys
    // and the artist is kept; A, A leaves one and it is dropped. unique removes only neighbours,
    // hence the sort before it.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::erase_if(keys, [&](const std::string& key) { return key.empty() || key == out.canonical_name; });
    if (keys.size() < 2) return std::nullopt;
    return out;
}

}  // namespace

tl::expected<std::vector<PhantomArtist>, DatabaseError> find_phantom_artists(db::Pool& pool) {
    return pool.with_connection(
        [](db::SqliteConnection& conn) -> tl::expected<std::vector<PhantomArtist>, DatabaseError> {
            std::vector<PhantomCandidateRow> candidates;
            {
                auto stmt = conn.bound(kPhantomCandidatesSql);
                if (!stmt) return tl::unexpected(stmt.error());
                auto rows = db::read_rows<PhantomCandidateRow>(**stmt);
                if (!rows) return tl::unexpected(rows.error());
                candidates = std::move(*rows);
            }
            if (candidates.empty()) return std::vector<PhantomArtist>{};
            std::vector<std::string> dismissed;
            {
                auto value = preferences::stored_text(conn, preferences::setting::dismissed_phantoms);
                if (!value) return tl::unexpected(value.error());
                dismissed = dismissed_names(*value);
            }
            std::unordered_map<std::string, std::int64_t> index;
            {
                auto stmt = conn.bound(kArtistIndexSql);
                if (!stmt) return tl::unexpected(stmt.error());
                auto rows = db::read_rows<ArtistIndexRow>(**stmt);
                if (!rows) return tl::unexpected(rows.error());
                // When two rows share a canonical name, the one read later replaces the earlier.
                for (auto& row : *rows) index[std::move(row.canonical_name)] = row.id;
            }
            std::vector<PhantomArtist> out;
            for (auto& candidate : candidates) {
                // Dismissals are compared exactly with the canonical name, not with the name as
                // displayed.
                if (std::find(dismissed.begin(), dismissed.end(), candidate.canonical_name) != dismissed.end())
                    continue;
                if (auto phantom = judge_candidate(std::move(candidate), index)) out.push_back(std::move(*phantom));
            }
            std::vector<std::pair<std::string, PhantomArtist>> keyed;
            // The pair is built only after both arguments are evaluated, so p.name is still intact
            // when it is lowered. Lowering once per entry also spares the comparator from
            // repeating it.
            for (auto& p : out) keyed.emplace_back(unicode::to_lower(p.name), std::move(p));
            // An entry with two matched fragments and 1 track comes before one with a single match
            // and 50 tracks. Entries equal in all three respects keep the order the query gave
            // them.
            std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
                const auto ma = matched_fragments(a.second), mb = matched_fragments(b.second);
                if (ma != mb) return ma > mb;
                if (a.second.track_count != b.second.track_count) return a.second.track_count > b.second.track_count;
                return a.first < b.first;
            });
            out.clear();
            for (auto& [lower, p] : keyed) out.push_back(std::move(p));
            return out;
        });
}

}  // namespace larkspin::library::inventory
