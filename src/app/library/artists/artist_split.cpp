#include "app/library/artists/artist_split.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <type_traits>
#include <utility>

#include "app/library/library_change.hpp"
#include "app/state/app_state.hpp"
#include "app/watcher/rescanned_event.hpp"
#include "core/canonical/names.hpp"
#include "core/db/pool.hpp"
#include "core/db/transaction.hpp"
#include "core/scanner/upserts/artists.hpp"
#include "platform/framework/app_handle.hpp"

namespace larkspin::library::artist_split {

namespace {

// ",", the full-width comma, the ideographic comma, the half-width ideographic comma.
constexpr std::array<std::string_view, 4> kSplitSeparators{",", "\xEF\xBC\x8C", "\xE3\x80\x81", "\xEF\xBD\xA4"};

constexpr std::string_view kSplitNoParts = "this artist name has no comma-separated parts to split";
constexpr std::string_view kSplitNoArtists = "splitting this artist produced no distinct artists";

struct SplitCredit {
    std::int64_t artist_id = 0;
    std::string role;
};

template <class T, class... Values>
tl::expected<std::vector<T>, DatabaseError> split_column_values(db::SqliteConnection& conn, std::string_view sql,
                                                                const Values&... values) {
    auto stmt = conn.bound(sql, values...);
    if (!stmt) return tl::unexpected(stmt.error());
    std::vector<T> out;
    for (;;) {
        auto more = (*stmt)->step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) return out;
        if constexpr (std::is_same_v<T, std::string>) out.push_back((*stmt)->column_text(0).value_or(""));
        else out.push_back((*stmt)->column_int64(0));
    }
}

template <class... Values>
tl::expected<std::int64_t, DatabaseError> split_count(db::SqliteConnection& conn, std::string_view sql,
                                                      const Values&... values) {
    auto counted = split_column_values<std::int64_t>(conn, sql, values...);
    if (!counted) return tl::unexpected(counted.error());
    return counted->empty() ? 0 : counted->front();
}

// Rewrites one track's credits: each credit of the combined artist becomes one
// credit per new artist with the same role; a repeated (artist, role) pair keeps
// only its first occurrence, so the table's key holds.
tl::expected<void, DatabaseError> relink_track(db::SqliteConnection& conn, std::int64_t track_id,
                                               std::int64_t combined, const std::vector<std::int64_t>& parts) {
    auto stmt = conn.bound("SELECT artist_id, role FROM track_artist WHERE track_id = ? ORDER BY position", track_id);
    if (!stmt) return tl::unexpected(stmt.error());
    std::vector<SplitCredit> old_credits;
    for (;;) {
        auto more = (*stmt)->step();
        if (!more) return tl::unexpected(more.error());
        if (!*more) break;
        old_credits.push_back(SplitCredit{(*stmt)->column_int64(0), (*stmt)->column_text(1).value_or("")});
    }
    std::vector<SplitCredit> credits;
    std::set<std::pair<std::int64_t, std::string>> taken;
    const auto keep = [&](std::int64_t artist, const std::string& role) {
        if (taken.emplace(artist, role).second) credits.push_back(SplitCredit{artist, role});
    };
    for (const auto& credit : old_credits) {
        if (credit.artist_id != combined) keep(credit.artist_id, credit.role);
        else
            for (const auto part : parts) keep(part, credit.role);
    }
    if (auto done = conn.execute("DELETE FROM track_artist WHERE track_id = ?", track_id); !done) return done;
    for (std::size_t position = 0; position < credits.size(); ++position) {
        auto done = conn.execute(
            "INSERT INTO track_artist (track_id, artist_id, role, position)\nVALUES (?, ?, ?, ?)", track_id,
            credits[position].artist_id, credits[position].role, static_cast<std::int64_t>(position));
        if (!done) return done;
    }
    return {};
}

// Whether anything still names the combined artist.
tl::expected<bool, DatabaseError> still_referenced(db::SqliteConnection& conn, std::int64_t artist_id) {
    for (const std::string_view sql : {"SELECT COUNT(*) FROM track_artist WHERE artist_id = ?",
                                       "SELECT COUNT(*) FROM album WHERE artist_id = ?",
                                       "SELECT COUNT(*) FROM track WHERE primary_artist = ?"}) {
        auto count = split_count(conn, sql, artist_id);
        if (!count) return tl::unexpected(count.error());
        if (*count != 0) return true;
    }
    auto similar = split_count(conn, "SELECT COUNT(*) FROM artist_similar_custom WHERE artist_id = ? OR similar_artist_id = ?",
                               artist_id, artist_id);
    if (!similar) return tl::unexpected(similar.error());
    return *similar != 0;
}

tl::expected<SplitArtistResult, AppError> split_in_transaction(db::SqliteConnection& conn, std::int64_t artist_id,
                                                               const std::vector<std::string>& names) {
    std::vector<std::int64_t> parts;
    for (const auto& name : names) {
        auto id = scanner::upserts::upsert_artist(conn, name, std::nullopt);
        if (!id) return tl::unexpected(AppError(std::move(id.error())));
        if (*id && **id != artist_id && std::find(parts.begin(), parts.end(), **id) == parts.end())
            parts.push_back(**id);
    }
    if (parts.empty()) return tl::unexpected(AppError::other(std::string(kSplitNoArtists)));

    SplitArtistResult result;
    auto tracks =
        split_column_values<std::int64_t>(conn, "SELECT DISTINCT track_id FROM track_artist WHERE artist_id = ?", artist_id);
    if (!tracks) return tl::unexpected(AppError(std::move(tracks.error())));
    result.tracks_relinked = tracks->size();
    for (const auto track : *tracks) {
        if (auto done = relink_track(conn, track, artist_id, parts); !done)
            return tl::unexpected(AppError(std::move(done.error())));
    }
    if (auto done = conn.execute("UPDATE track SET primary_artist = ? WHERE primary_artist = ?", parts.front(),
                                 artist_id);
        !done)
        return tl::unexpected(AppError(std::move(done.error())));

    auto referenced = still_referenced(conn, artist_id);
    if (!referenced) return tl::unexpected(AppError(std::move(referenced.error())));
    if (!*referenced) {
        if (auto done = conn.execute("DELETE FROM artist WHERE id = ?", artist_id); !done)
            return tl::unexpected(AppError(std::move(done.error())));
        result.phantom_deleted = true;
    }
    for (const auto part : parts) {
        auto name = split_column_values<std::string>(conn, "SELECT name FROM artist WHERE id = ?", part);
        if (!name) return tl::unexpected(AppError(std::move(name.error())));
        result.artists.push_back(SplitArtistEntry{part, name->empty() ? std::string() : name->front()});
    }
    return result;
}

}  // namespace

std::vector<std::string> split_name(std::string_view name) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    const auto take = [&](std::size_t end) {
        const auto piece = canonical::trim(name.substr(start, end - start));
        if (!piece.empty()) parts.emplace_back(piece);
    };
    for (std::size_t at = 0; at < name.size();) {
        std::size_t matched = 0;
        for (const auto separator : kSplitSeparators)
            if (name.substr(at).starts_with(separator)) matched = separator.size();
        if (matched == 0) {
            ++at;
            continue;
        }
        take(at);
        at += matched;
        start = at;
    }
    take(name.size());
    return parts;
}

tl::expected<SplitArtistResult, AppError> split_artist(const AppState& state, const framework::AppHandle* app,
                                                       std::int64_t artist_id,
                                                       std::optional<std::int64_t> expected_profile_id) {
    auto active = state.profile_pool_for(expected_profile_id);
    if (!active) return tl::unexpected(std::move(active.error()));
    auto& pool = *active->first;

    auto name = pool.with_connection([&](db::SqliteConnection& conn) {
        return split_column_values<std::string>(conn, "SELECT name FROM artist WHERE id = ?", artist_id);
    });
    if (!name) return tl::unexpected(AppError(std::move(name.error())));
    if (name->empty()) return tl::unexpected(AppError::other("artist " + std::to_string(artist_id) + " not found"));
    const auto names = split_name(name->front());
    if (names.size() < 2) return tl::unexpected(AppError::other(std::string(kSplitNoParts)));

    auto txn = state::profile_setting_write_lock(pool);
    if (!txn) return tl::unexpected(std::move(txn.error()));
    auto result = split_in_transaction(**txn, artist_id, names);
    if (!result) return result;  // the dropped transaction rolls back
    if (auto done = txn->commit(); !done) return tl::unexpected(AppError(std::move(done.error())));

    refresh_smart_playlists(pool, app);
    if (app) {
        app->emit(watcher::kLibraryRescannedEvent, "null");
        app->emit("player:queue-changed", "null");
    }
    return result;
}

}  // namespace larkspin::library::artist_split
