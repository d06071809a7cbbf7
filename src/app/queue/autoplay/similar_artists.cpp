#include "app/queue/autoplay/similar_artists.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "core/canonical/names.hpp"
#include "core/db/placeholders.hpp"
#include "core/db/single_value.hpp"
#include "core/wire/json_reader.hpp"

namespace larkspin::autoplay {
namespace {

constexpr std::string_view kSimilarArtistName = "SELECT name FROM artist WHERE id = ?";
constexpr std::string_view kSimilarCachedList = "SELECT payload FROM app.lastfm_similar WHERE name_canonical = ?";
constexpr std::string_view kSimilarByCanonical = "SELECT id, canonical_name FROM artist WHERE canonical_name IN (";

tl::expected<std::optional<std::string>, DatabaseError> similar_seed_name(db::Pool& pool,
                                                                         std::int64_t artist_id) {
    return pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<std::optional<std::string>, DatabaseError> {
            auto stmt = conn.bound(kSimilarArtistName, artist_id);
            if (!stmt) return tl::unexpected(stmt.error());
            auto row = (*stmt)->step();
            if (!row) return tl::unexpected(row.error());
            if (!*row) return std::optional<std::string>{};
            return (*stmt)->column_text(0);
        });
}

// Reads one object of the list, keeping its "name" when that is a string.
bool read_similar_entry(wire::JsonReader& reader, std::vector<std::string>& names) {
    if (reader.peek() != '{') return reader.skip_value();
    if (!reader.enter()) return false;
    bool first = true;
    for (;;) {
        bool has = false;
        std::string_view key;
        std::string scratch;
        if (!reader.next_member(first, has, key, scratch)) return false;
        if (!has) return true;
        if (key == "name" && reader.peek() == '"') {
            std::string name;
            if (!reader.read_string(name)) return false;
            names.push_back(std::move(name));
        } else if (!reader.skip_value()) {
            return false;
        }
    }
}

// Library artists by canonical name, (id, canonical name) in id order.
using NamedArtists = std::vector<std::pair<std::int64_t, std::string>>;

tl::expected<NamedArtists, DatabaseError> similar_artists_named(
    db::Pool& pool, const std::vector<std::string>& keys) {
    std::string sql(kSimilarByCanonical);
    sql += db::question_marks(keys.size());
    sql += ") ORDER BY id";
    return pool.with_connection(
        [&](db::SqliteConnection& conn) -> tl::expected<NamedArtists, DatabaseError> {
            auto stmt = conn.prepare(sql);
            if (!stmt) return tl::unexpected(stmt.error());
            for (std::size_t i = 0; i < keys.size(); ++i) {
                if (auto bound = stmt->bind(static_cast<int>(i + 1), keys[i]); !bound)
                    return tl::unexpected(bound.error());
            }
            NamedArtists found;
            for (;;) {
                auto row = stmt->step();
                if (!row) return tl::unexpected(row.error());
                if (!*row) return found;
                found.emplace_back(stmt->column_int64(0), stmt->column_text(1).value_or(""));
            }
        });
}

// The "name" of each object of a cached list (a JSON array of objects), in order;
// none when the text is not such an array.
std::optional<std::vector<std::string>> similar_names(std::string_view payload) {
    wire::JsonReader reader(payload);
    if (reader.peek() != '[' || !reader.enter()) return std::nullopt;
    std::vector<std::string> names;
    bool first = true;
    for (;;) {
        bool has = false;
        if (!reader.next_element(first, has)) return std::nullopt;
        if (!has) break;
        if (!read_similar_entry(reader, names)) return std::nullopt;
    }
    if (!reader.finish()) return std::nullopt;
    return names;
}

}  // namespace

tl::expected<std::vector<std::int64_t>, DatabaseError> similar_artist_ids(db::Pool& pool, std::int64_t artist_id) {
    auto name = similar_seed_name(pool, artist_id);
    if (!name) return tl::unexpected(name.error());
    if (!*name) return std::vector<std::int64_t>{};
    const std::string own_key = canonical::canonicalize(**name);
    if (own_key.empty()) return std::vector<std::int64_t>{};

    auto payload = db::optional_text(pool, kSimilarCachedList, own_key);
    if (!payload) return tl::unexpected(payload.error());
    if (!*payload) return std::vector<std::int64_t>{};
    const auto names = similar_names(**payload);
    if (!names) return std::vector<std::int64_t>{};

    std::vector<std::string> keys;
    for (const auto& n : *names) {
        std::string key = canonical::canonicalize(n);
        if (!key.empty() && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
    }
    if (keys.empty()) return std::vector<std::int64_t>{};

    auto found = similar_artists_named(pool, keys);
    if (!found) return tl::unexpected(found.error());
    std::vector<std::int64_t> ids;
    for (const auto& key : keys) {
        for (const auto& [id, canonical_name] : *found) {
            if (canonical_name != key || id == artist_id) continue;
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
        }
    }
    return ids;
}

}  // namespace larkspin::autoplay
