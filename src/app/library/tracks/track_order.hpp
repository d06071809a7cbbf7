#pragma once
// The ORDER BY clause of the unified track listings (local and mirrored server
// tracks in one relation). It names result columns, never table columns, so
// every listing that appends it exposes: sort_artist, sort_album, disc_number,
// track_number, title, source, id and the sortable columns of the key table.
// Every order ends with `source` then `id`, so it is total and stable between
// calls.
#include <optional>
#include <string>

namespace larkspin::library::browse {

// The complete clause, beginning "ORDER BY ". The key selects one fixed
// expression (matched exactly, case-sensitively); the direction is recognised
// only as "asc" or "desc" in any ASCII case and otherwise falls back to the
// key's default. An unknown or absent key gives the default clause whatever the
// direction. Pure.
std::string track_order_clause(const std::optional<std::string>& key, const std::optional<std::string>& direction);

}  // namespace larkspin::library::browse
