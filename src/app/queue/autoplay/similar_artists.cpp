#include "app/queue/autoplay/similar_artists.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/canonical/names.hpp"
#include "core/db/placeholders.hpp"
#include "core/db/row.hpp"
#include "core/db/single_value.hpp"
#include "core/wire/codec.hpp"
#include "core/wire/describe.hpp"

namespace larkspin::similar {
namespace {

constexpr std::string_view kSimilarArtistName = "SELECT name FROM artist WHERE id = ?";
constexpr std::string_view kSimilarCachedList = "SELECT payload FROM app.lastfm_similar WHERE name_canonical = ?";
constexpr std::string_view kSimilarByCanonical = "SELECT id, canonical_name FROM artist WHERE canonical_name IN (";

// One entry of a cached list as this lookup reads it: only the name. The other
// members of the full entry are skipped in the object form; the array form holds
// the name alone, so a four-element entry is refused.
struct RawSimilar {
    std::string name;

    static tl::expected<std::vector<RawSimilar>, std::string> list_from_json(std::string_view payload);
};
constexpr auto describe(wire::Tag<RawSimilar>) {
    return wire::record<RawSimilar>("RawSimilar", wire::field("name", &RawSimilar::name));
}

tl::expected<std::vector<RawSimilar>, std::string> RawSimilar::list_from_json(std::string_view payload) {
    return wire::from_json<std::vector<RawSimilar>>(payload);
}

// The names of a cached list, in order; none when the text is not an array of
// entries that each carry a name (one bad entry spoils the whole list).
std::optional<std::vector<std::string>> similar_names(std::string_view payload) {
    auto entries = RawSimilar::list_from_json(payload);
    if (!entries) return std::nullopt;
    std::vector<std::string> names;
    names.reserve(entries->size());
    for (auto& entry : *entries) names.push_back(std::move(entry.name));
    return names;
}

// A library artist matched by its canonical name, read by column name.
struct NamedArtistRow {
    std::int64_t id = 0;
    std::string canonical_name;
};
constexpr auto describe(wire::Tag<NamedArtistRow>) {
    return wire::record<NamedArtistRow>("NamedArtistRow", wire::field("id", &NamedArtistRow::id),
                                        wire::field("canonical_name", &NamedArtistRow::canonical_name));
}
constexpr bool null_reads_zero(wire::Tag<NamedArtistRow>) { return true; }

// Library artists by canonical name; one placeholder per key, bound in list order.
tl::expected<std::unordered_map<std::string, std::int64_t>, DatabaseError> similar_artists_named(
    db::Pool& pool, const std::vector<std::string>& keys) {
    std::string sql(kSimilarByCanonical);
    sql += db::question_marks(keys.size());
    sql += ")";
    using Found = std::unordered_map<std::string, std::int64_t>;
    return pool.with_connection([&](db::SqliteConnection& conn) -> tl::expected<Found, DatabaseError> {
        auto stmt = conn.prepare(sql);
        if (!stmt) return tl::unexpected(stmt.error());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (auto bound = stmt->bind(static_cast<int>(i + 1), keys[i]); !bound) return tl::unexpected(bound.error());
        }
        Found found;
        auto read = db::each_row<NamedArtistRow>(
            *stmt, [&](NamedArtistRow&& row) { found[std::move(row.canonical_name)] = row.id; });
        if (!read) return tl::unexpected(std::move(read.error()));
        return found;
    });
}

}  // namespace

tl::expected<std::vector<std::int64_t>, DatabaseError> similar_artist_ids(db::Pool& pool, std::int64_t artist_id) {
    auto name = pool.with_connection(
        [&](db::SqliteConnection& conn) { return db::optional_text(conn, kSimilarArtistName, artist_id); });
    if (!name) return tl::unexpected(name.error());
    if (!*name) return std::vector<std::int64_t>{};
    const std::string own_key = canonical::canonicalize(**name);
    if (own_key.empty()) return std::vector<std::int64_t>{};

    auto payload = db::optional_text(pool, kSimilarCachedList, own_key);
    if (!payload) return tl::unexpected(payload.error());
    if (!*payload) return std::vector<std::int64_t>{};
    const auto names = similar_names(**payload);
    if (!names || names->empty()) return std::vector<std::int64_t>{};

    // Every entry keeps its key, an empty one too: the list's order is the order
    // of the answer.
    std::vector<std::string> keys;
    keys.reserve(names->size());
    for (const auto& n : *names) keys.push_back(canonical::canonicalize(n));

    auto found = similar_artists_named(pool, keys);
    if (!found) return tl::unexpected(found.error());
    std::vector<std::int64_t> ids;
    for (const auto& key : keys) {
        const auto hit = found->find(key);
        if (hit == found->end() || hit->second == artist_id) continue;
        if (std::find(ids.begin(), ids.end(), hit->second) == ids.end()) ids.push_back(hit->second);
    }
    return ids;
}

}  // namespace larkspin::similar
