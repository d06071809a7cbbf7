#pragma once
// The two profile settings that steer online lookups, written by the interface
// through the generic profile-setting command as JSON arrays of texts: the
// providers the fallback chain leaves out, and the genres whose tracks the
// fetch and the prefetch leave alone. Unreadable values fall back to the
// defaults (with a warning at every read).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/base/error.hpp"
#include "app/preferences/setting_table.hpp"
#include "core/lyrics_search/provider.hpp"

namespace larkspin::db {
class Pool;
}

namespace larkspin::lyrics::lyrics_providers {

inline constexpr std::string_view kDisabledProvidersKey = preferences::setting::lyrics_disabled_providers.key;
inline constexpr std::string_view kExcludedGenresKey = preferences::setting::lyrics_excluded_genres.key;

// The profile setting's text, none without a row. Blocking.
tl::expected<std::optional<std::string>, AppError> read_profile_setting(db::Pool& pool, std::string_view key);

// NetEase, Megalobiz and Genius by their names, in array order; Genius alone
// without a value or for an unreadable one.
std::vector<lyrics_search::Provider> parse_disabled_providers(const std::optional<std::string>& value);

// The stored entries unchanged; "Instrumental", "Lo-fi" without a value or for an
// unreadable one.
std::vector<std::string> parse_excluded_genres(const std::optional<std::string>& value);

// The parsed "lyrics.excluded_genres" of the profile. Blocking.
tl::expected<std::vector<std::string>, AppError> excluded_genres(db::Pool& pool);

// Whether some run of consecutive words of the genre, written together, spells
// the entry (or the entry and "s"), whatever the case and punctuation.
bool genre_matches(std::string_view genre, std::string_view entry);

// The first of the track's genres (as stored) that an entry matches.
std::optional<std::string> first_excluded_genre(const std::vector<std::string>& genres,
                                                const std::vector<std::string>& entries);

// The track's genre names in the database's row order. Blocking.
tl::expected<std::vector<std::string>, AppError> track_genres(db::Pool& pool, std::int64_t track_id);

}  // namespace larkspin::lyrics::lyrics_providers
